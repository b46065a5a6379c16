// quenlow-pack: builds a scene document from its JSON form.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "base/format_error.h"
#include "base/log.h"
#include "file_io.h"
#include "json_document.h"

namespace {

constexpr const char* kUsage =
    "usage: quenlow-pack [--verbose] [--library] SOURCE.json -o FILE\n"
    "  Builds the document FILE from the JSON scene source SOURCE.json (the form that\n"
    "  quenlow-dump prints). Payload files are found relative to SOURCE.json.\n"
    "  --library builds a resource library from a JSON list of id -> file instead.\n";

int Fail(const std::string& message) {
  std::cerr << "quenlow-pack: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path input, output;
  bool library = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--library") {
      library = true;
    } else if (arg == "--verbose") {
      SetVerbose(true);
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
  if (input.empty() || output.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  try {
    std::ifstream in(input);
    if (!in)
      return Fail("cannot open " + input.string());
    const auto source = nlohmann::ordered_json::parse(in);
    const auto bytes = library ? tools::PackLibrary(source, input.parent_path())
                               : tools::PackDocument(source, input.parent_path());
    tools::WriteFileBytes(output, bytes);
    return 0;
  } catch (const FormatError& error) {
    return Fail(std::string("the scene does not make a valid document: ") + error.what());
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
