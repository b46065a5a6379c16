// quenlow-dump: prints a scene document as JSON (or as a short outline).

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/file_io.h"
#include "authoring/json_document.h"
#include "authoring/scene_source.h"
#include "base/format_error.h"
#include "base/log.h"

namespace {

constexpr const char* kUsage =
    "usage: quenlow-dump [--outline | --library | --source] [--extract DIR] [--inline BYTES]\n"
    "                    [--builtin LIBRARY] [-o OUT] [--verbose] FILE\n"
    "  Prints the document FILE (or the document inside a wallpaper executable) as JSON,\n"
    "  to standard output or to OUT. Payloads (pictures, masks, effects, sounds) are\n"
    "  summarised by size and hash, or written to DIR with --extract so that quenlow-pack\n"
    "  can rebuild the document: their paths are relative to OUT's folder, or to the\n"
    "  current directory when printing. Payloads of at most BYTES bytes are written inline\n"
    "  as hex. --outline prints a short outline instead of JSON; --library reads FILE as a\n"
    "  resource library and prints its list of resources. --source prints the document as\n"
    "  a scene source to edit and pack again (docs/authoring.md): fields at their defaults\n"
    "  left out, pictures, masks and sounds written as files to DIR (default: \"assets\"\n"
    "  beside OUT, or in the current directory), built-in resources named from LIBRARY.\n";

// Writes the message to standard error under the tool's name and returns 1, so a failed read or
// write exits with 1 and stays apart from the 2 used for a wrong command line.
int Fail(const std::string& message) {
  std::cerr << "quenlow-dump: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  tools::DumpOptions options;
  bool outline = false;
  bool library = false;
  bool source = false;
  std::optional<std::filesystem::path> builtIn;
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;
  // Options that take a value match only when another argument follows; otherwise they fall
  // through to the usage error. A repeated option overwrites the earlier value. Only the first
  // argument not starting with '-' becomes FILE, and a second one is a usage error.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--outline") {
      outline = true;
    } else if (arg == "--source") {
      source = true;
    } else if (arg == "--builtin" && i + 1 < argc) {
      builtIn = argv[++i];
    } else if (arg == "--library") {
      library = true;
    } else if (arg == "--verbose") {
      SetVerbose(true);
    } else if (arg == "--extract" && i + 1 < argc) {
      options.extractDir = argv[++i];
    } else if (arg == "--inline" && i + 1 < argc) {
      // Read as an unsigned decimal count of bytes.
      options.inlineLimit = std::stoul(argv[++i]);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
      input = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (input.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  try {
    const auto bytes = tools::ReadFileBytes(input);
    // The extract folder is made before any dumping, so payload files can be written into it;
    // folders that already exist are left as they are.
    if (options.extractDir)
      std::filesystem::create_directories(*options.extractDir);
    // When printing to standard output, payloadBase stays unset, and payload paths are left
    // relative to the current directory.
    if (output)
      options.payloadBase = std::filesystem::absolute(*output).parent_path();
    std::string text;
    // The modes do not exclude each other: --source wins over --library, which wins over
    // --outline.
    if (source) {
      const DocumentContents contents = ReadDocument(bytes);
      const std::optional<ResourceLibrary> names = tools::LoadBuiltInLibrary(builtIn);
      tools::SourceDumpOptions sourceOptions;
      // The same folder as payloadBase above, or the current directory when printing. Pictures go
      // to --extract if given, else to "assets" inside it.
      sourceOptions.sourceDir = output ? std::filesystem::absolute(*output).parent_path()
                                       : std::filesystem::current_path();
      sourceOptions.assetDir = options.extractDir.value_or(sourceOptions.sourceDir / "assets");
      // Points into `names`, which lives to the end of this block and so outlasts the DumpSource
      // call.
      sourceOptions.builtIn = names ? &*names : nullptr;
      std::vector<std::string> notes;
      // Notes are gathered during the dump and only printed afterwards, to standard error, so they
      // never mix into the text on standard output.
      text = tools::PrintSource(tools::DumpSource(contents, sourceOptions, &notes));
      for (const std::string& note : notes)
        std::cerr << "quenlow-dump: " << note << "\n";
    } else if (library) {
      text = tools::PrettyPrint(tools::DumpLibrary(bytes, options));
    } else {
      const DocumentContents contents = ReadDocument(bytes);
      text = outline ? tools::OutlineDocument(contents)
                     : tools::PrettyPrint(tools::DumpDocument(contents, options));
    }
    if (!output) {
      std::cout << text;
      return 0;
    }
    tools::WriteFileBytes(*output, std::vector<uint8_t>(text.begin(), text.end()));
    return 0;
  } catch (const FormatError& error) {
    // The detail goes to LogLine, while the user is shown only the fixed
    // FormatError::kUserMessage; the hint about --verbose is added only when verbose output is
    // off.
    LogLine(error.what());
    return Fail(std::string(FormatError::kUserMessage) +
                (IsVerbose() ? "" : " (--verbose says why)"));
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
