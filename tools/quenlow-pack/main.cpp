// quenlow-pack: builds a scene document from its JSON form.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format_error.h"
#include "base/log.h"
#include "file_io.h"
#include "json_document.h"

namespace {

constexpr const char* kUsage =
    "usage: quenlow-pack [--verbose] SCENE.json -o FILE\n"
    "       quenlow-pack [--verbose] --library LIST.json [LIST.json ...] -o FILE\n"
    "  Builds the document FILE from the JSON scene source SCENE.json (the form that\n"
    "  quenlow-dump prints), or a resource library from JSON lists of id -> file (a later\n"
    "  list's entry replaces an earlier one of the same type and id). Payload files are\n"
    "  found relative to the JSON file that names them.\n";

int Fail(const std::string& message) {
  std::cerr << "quenlow-pack: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  std::filesystem::path output;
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
    } else if (!arg.empty() && arg[0] != '-') {
      inputs.emplace_back(arg);
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (inputs.empty() || output.empty() || (!library && inputs.size() != 1)) {
    std::cerr << kUsage;
    return 2;
  }

  try {
    std::vector<std::pair<nlohmann::ordered_json, std::filesystem::path>> sources;
    for (const auto& input : inputs) {
      std::ifstream in(input);
      if (!in)
        return Fail("cannot open " + input.string());
      sources.emplace_back(nlohmann::ordered_json::parse(in), input.parent_path());
    }
    const auto bytes = library ? tools::PackLibrary(sources)
                               : tools::PackDocument(sources[0].first, sources[0].second);
    tools::WriteFileBytes(output, bytes);
    return 0;
  } catch (const FormatError& error) {
    return Fail(std::string("the scene does not make a valid document: ") + error.what());
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
