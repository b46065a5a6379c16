// quenlow-pack: builds a scene document from its JSON form.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "authoring/file_io.h"
#include "authoring/json_document.h"
#include "authoring/scene_source.h"
#include "base/format_error.h"
#include "base/log.h"

namespace {

constexpr const char* kUsage =
    "usage: quenlow-pack [--verbose] [--builtin LIBRARY] [--jpeg QUALITY] SCENE.json -o FILE\n"
    "       quenlow-pack [--verbose] --library LIST.json [LIST.json ...] -o FILE\n"
    "  Builds the document FILE from SCENE.json: a scene source written by hand (slides,\n"
    "  effects by type, files by path; docs/authoring.md) or the stored form that\n"
    "  quenlow-dump prints. Or builds a resource library from JSON lists of id -> file (a\n"
    "  later list's entry replaces an earlier one of the same type and id). Files are found\n"
    "  relative to the JSON file that names them. A scene source names built-in resources\n"
    "  from LIBRARY (default: common_res.qlib in the program's data folder); --jpeg stores\n"
    "  its pictures re-encoded as JPEG of QUALITY (1-100). Nothing is written on an error.\n";

int Fail(const std::string& message) {
  std::cerr << "quenlow-pack: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  std::filesystem::path output;
  bool library = false;
  std::optional<std::filesystem::path> builtIn;
  std::optional<int> jpegQuality;
  // Every argument not starting with '-' is collected as an input. A repeated -o or --builtin
  // keeps the last value.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--builtin" && i + 1 < argc) {
      builtIn = argv[++i];
    } else if (arg == "--jpeg" && i + 1 < argc) {
      // std::atoi gives 0 for text that is not a number, and 0 fails the 1-100 check, so such
      // input also ends in the usage error.
      jpegQuality = std::atoi(argv[++i]);
      if (*jpegQuality < 1 || *jpegQuality > 100) {
        std::cerr << kUsage;
        return 2;
      }
    } else if (arg == "--library") {
      library = true;
    } else if (arg == "--verbose") {
      SetVerbose(true);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!arg.empty() && arg[0] != '-') {
      inputs.emplace_back(arg);
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  // Output is required. A scene takes exactly one input, while --library takes one or more lists.
  if (inputs.empty() || output.empty() || (!library && inputs.size() != 1)) {
    std::cerr << kUsage;
    return 2;
  }

  try {
    std::vector<std::pair<nlohmann::ordered_json, std::filesystem::path>> sources;
    for (const auto& input : inputs) {
      std::ifstream in(input, std::ios::binary);
      if (!in)
        return Fail("cannot open " + input.string());
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      // Parsed with exceptions off and comments allowed, so malformed text gives a discarded value
      // instead of throwing. That result only serves the scene-source test.
      const auto parsed = nlohmann::ordered_json::parse(text, nullptr, false, true);
      // With --library the scene-source test is skipped. Otherwise this is the only input, so
      // returning here ends the run.
      if (!library && tools::IsSceneSource(parsed)) {
        const std::optional<ResourceLibrary> names = tools::LoadBuiltInLibrary(builtIn);
        // A missing library is only logged; packing goes on without one.
        if (!names)
          LogLine("no built-in library found: built-in resources cannot be named");
        tools::SourceOptions options;
        options.builtIn = names ? &*names : nullptr;
        options.jpegQuality = jpegQuality;
        tools::WriteFileBytes(output, tools::PackSourceText(text, input, options).document);
        return 0;
      }
      // Parsed again with the defaults, which throw on malformed JSON or on comments. The message
      // is reported by the last catch. The folder stored with it is where the files this JSON
      // names are looked up.
      sources.emplace_back(nlohmann::ordered_json::parse(text), input.parent_path());
    }
    // A library merges every list in the order given; a document uses the single stored-form
    // source.
    const auto bytes = library ? tools::PackLibrary(sources)
                               : tools::PackDocument(sources[0].first, sources[0].second);
    tools::WriteFileBytes(output, bytes);
    return 0;
  } catch (const tools::SourceError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  } catch (const FormatError& error) {
    return Fail(std::string("the scene does not make a valid document: ") + error.what());
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
