#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/stream.h"
#include "scene/document_loader.h"

// The JSON form of a document that quenlow-dump prints and quenlow-pack reads.
// docs/scene-format.md describes it. Nodes:
//   object     {"class": "DS_SlideContainer", "version": 2, "fields": [nodes]}
//   list       {"list": "slides", "items": [nodes]}       (the count is the item count)
//   entry      [nodes]                                      (one entry of a list)
//   primitive  {"name": "display", "uint": 180}             (the name is optional)
// Primitive kinds: string, int64, float, point [x, y], long, uint, byte, bool, int,
// blob {"path", data}, link {"id", "library", "name", data}. Data is one of
// {"file": path relative to the JSON file}, {"hex": "..."}, or, in a summary,
// {"size": n, "fnv1a": "..."} which cannot be packed.

namespace tools {

struct DumpOptions {
  // When set, payloads are written there and referred to by file; otherwise summarised.
  std::optional<std::filesystem::path> extractDir;
  // The folder the JSON will be read from: file references are written relative to it,
  // so that quenlow-pack finds them (empty: the current directory).
  std::filesystem::path payloadBase;
  // Payloads of at most this many bytes are written inline as hex.
  size_t inlineLimit = 0;
};

nlohmann::ordered_json DumpDocument(const DocumentContents& contents, const DumpOptions& options);

// Raised for a JSON source that does not describe a document.
class SceneSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds document bytes from the JSON form: the nodes are written in order, the result is
// read back through every class's reader and written again through every class's Write,
// so what comes out is a document the player reads. `baseDir` resolves payload files.
std::vector<uint8_t> PackDocument(const nlohmann::ordered_json& source,
                                  const std::filesystem::path& baseDir);

// The nodes that `item` writes, every payload inline as hex: what a class's Write gives,
// field names and all. The scene source reads class tables from it.
nlohmann::ordered_json RecordItem(const DS_IOF_Item& item);
// Writes nodes to `out` as stream primitives. Data may be {"payload": i}, the bytes of
// payloads[i], besides {"hex": ...}.
void WriteNodes(DS_IOF_Virtual& out, const nlohmann::ordered_json& node,
                std::span<const std::vector<uint8_t>> payloads);

// Whether `value` is a float as the JSON form writes it: a number, or {"bits": "7f800000"}
// (at most 8 hex digits) for infinities and NaNs.
bool IsFloatJson(const nlohmann::ordered_json& value);

// Prints the JSON form with one node per line for primitives and entries of primitives,
// so that a dump reads like a listing of fields.
std::string PrettyPrint(const nlohmann::ordered_json& node);

// Builds a resource library from its JSON list:
//   {"resources": [{"id": 76, "type": "RCDATA", "file": "effects/light.fx"}, ...]}
// "type" is "DDS" (images, image sequences, meshes) or "RCDATA" (effects); files are
// relative to `baseDir`; an optional "name" is kept with the bytes (default: the file name).
std::vector<uint8_t> PackLibrary(const nlohmann::ordered_json& source,
                                 const std::filesystem::path& baseDir);
// Several lists in order, each with its own base folder; later entries replace earlier
// ones of the same type and id.
std::vector<uint8_t> PackLibrary(
    const std::vector<std::pair<nlohmann::ordered_json, std::filesystem::path>>& sources);
// The JSON list of a library, payloads summarised or extracted as for documents.
nlohmann::ordered_json DumpLibrary(std::span<const uint8_t> bytes, const DumpOptions& options);

// A short outline: slides, layers, constructors, soundtrack and store sizes.
std::string OutlineDocument(const DocumentContents& contents);

uint64_t Fnv1a(const std::vector<uint8_t>& data);

}  // namespace tools
