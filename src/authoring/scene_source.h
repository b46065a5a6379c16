#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/resource_library.h"
#include "scene/document_loader.h"

// The scene source: a wallpaper written by hand. JSON (comments allowed) with fields by
// name, in any order; an omitted field keeps its class default. docs/authoring.md
// describes it for people:
//
//   {"slides": [{"name": "Lake", "display": 180, "picture": "lake.jpg",
//                "effects": [{"type": "water", "name": "Lake", "mask": "masks/water.png",
//                             "speed": 30}],
//                "sounds": [{"type": "sound", "sound": "birds.wav"}]}],
//    "soundtrack": ["music.mp3"]}
//
// Nothing here is a schema of its own: a class's fields, their kinds and their defaults
// are what a freshly constructed object of the class writes (its Write names every
// field), and its short type name is the one it registered with (document/factory.h).
// Field names are the written names with spaces and dashes as underscores.

namespace tools {

// A source that does not make a document: the message names the file, the line, the
// object and the field ("scene.json:12: slide 2, water "Lake": unknown field "sped"; did
// you mean "speed"?").
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SourceOptions {
  // The built-in library whose resources the source names ("light", "water_bump"); null:
  // no names are known.
  const ResourceLibrary* builtIn = nullptr;
  // Pictures re-encoded as JPEG of this quality (1-100) instead of stored as they are.
  std::optional<int> jpegQuality;
};

struct PackedSource {
  std::vector<uint8_t> document;
  // Every file the source read (itself first), for a watcher.
  std::vector<std::filesystem::path> inputs;
};

// Whether parsed JSON is a scene source (it has "slides") rather than the stored form that
// quenlow-dump prints (it has "show").
bool IsSceneSource(const nlohmann::ordered_json& root);

// Packs the source file into document bytes, written with every class's newest version.
// Raises SourceError; never writes anything.
PackedSource PackSource(const std::filesystem::path& sourceFile, const SourceOptions& options);
// The same for source text that came from `sourceFile` (which names it in messages and
// whose folder resolves the files it names).
PackedSource PackSourceText(std::string_view text, const std::filesystem::path& sourceFile,
                            const SourceOptions& options);

struct SourceDumpOptions {
  // Pictures, masks, sounds and other payloads are written here, named after what they
  // were stored as.
  std::filesystem::path assetDir;
  // The folder the source will be read from: file names are relative to it.
  std::filesystem::path sourceDir;
  const ResourceLibrary* builtIn = nullptr;
};

// A document as a scene source, fields at their defaults left out. What the source cannot
// express (store entries that nothing links to, per-frame values) is left out and listed
// in `notes`.
nlohmann::ordered_json DumpSource(const DocumentContents& contents,
                                  const SourceDumpOptions& options,
                                  std::vector<std::string>* notes = nullptr);

// Prints a source with one field per line.
std::string PrintSource(const nlohmann::ordered_json& source);

// The short type names of every registered class of effect objects, in name order.
std::vector<std::string> EffectTypeNames();

// The built-in library that quenlow-pack names resources from: FILE when given, else
// common_res.qlib in the program's data folder; empty when neither is readable.
std::optional<ResourceLibrary> LoadBuiltInLibrary(const std::optional<std::filesystem::path>& file);

}  // namespace tools
