/*
 * Converts documents and resource libraries between their binary form and a JSON scene source.
 * JsonRecorder is a write-only stream that turns each object, list, entry and primitive written to
 * it into a JSON node, and Replayer walks such nodes back into writes on a stream. Dumping records
 * a document's show and store, or each library entry's blob. Packing replays a source and passes
 * the bytes through ReadDocument and WriteDocument, or builds a ResourceLibrary from listed files.
 * Byte payloads appear as inline hex, as a size and hash summary, or as extracted files.
 */
#include "authoring/json_document.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/format_error.h"
#include "document/resource_library.h"

using json = nlohmann::ordered_json;

namespace tools {
namespace {

// Lowercase, high nibble first: {0x0A, 0xFF} gives "0aff".
std::string Hex(const std::vector<uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t byte : data) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

// Each pair must be consumed whole by strtol, so a non-hex character in it is rejected.
std::vector<uint8_t> FromHex(const std::string& text) {
  if (text.size() % 2 != 0)
    throw SceneSourceError("hex data has an odd number of digits");
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::string pair = text.substr(i, 2);
    char* end = nullptr;
    const long value = std::strtol(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2)
      throw SceneSourceError("bad hex digits \"" + pair + "\"");
    out.push_back(static_cast<uint8_t>(value));
  }
  return out;
}

std::string HashText(uint64_t hash) {
  char text[17];
  // Always 16 zero-padded digits; the buffer leaves room for the terminator.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// A file extension for an extracted payload, from its first bytes, so that a person can
// open it.
std::string GuessExtension(const std::vector<uint8_t>& data) {
  auto startsWith = [&](std::initializer_list<uint8_t> magic) {
    return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
  };
  if (startsWith({0xFF, 0xD8, 0xFF}))
    return ".jpg";
  if (startsWith({0x89, 'P', 'N', 'G'}))
    return ".png";
  if (startsWith({'D', 'D', 'S', ' '}))
    return ".dds";
  if (startsWith({'I', 'D', '3'}) || startsWith({0xFF, 0xFB}))
    return ".mp3";
  if (startsWith({'O', 'g', 'g', 'S'}))
    return ".ogg";
  if (startsWith({'R', 'I', 'F', 'F'}))
    return ".wav";
  if (startsWith({'x', 'o', 'f', ' '}))
    return ".x";
  return ".bin";
}

// NaN and infinities cannot be JSON numbers, so they keep their raw bits. The 32-bit pattern
// printed as 16 digits has eight leading zeros, which substr(8) drops, so +infinity is stored as
// {"bits": "7f800000"}.
json FloatJson(float value) {
  if (std::isfinite(value))
    return value;
  return json{{"bits", HashText(std::bit_cast<uint32_t>(value)).substr(8)}};
}

float FloatFromJson(const json& value) {
  if (value.is_number())
    return value.get<float>();
  if (!IsFloatJson(value))
    throw SceneSourceError("a float is a number or {\"bits\": up to 8 hex digits}, not " + value.dump());
  // IsFloatJson has limited the digits to 8, so the parsed value fits in 32 bits.
  return std::bit_cast<float>(static_cast<uint32_t>(std::stoul(value.at("bits").get<std::string>(), nullptr, 16)));
}

// Collects the writes of a document into JSON nodes.
class JsonRecorder final : public WriteOnlyStream {
 public:
  // The bottom of stack_ is an array that collects every top-level write; keys_ has one entry per
  // node above it.
  explicit JsonRecorder(const DumpOptions& options) : options_(options) {
    stack_.push_back(json::array());
  }

  // Meant for use once every Begin has been matched by its End; it moves the root out.
  json TakeRoot() { return std::move(stack_.front()); }

  void BeginObject(const ds_string& className, int32_t version) override {
    // An object's children go under "fields" and a list's under "items"; an entry is itself the
    // array of its children.
    Open(json{{"class", ToUtf8(className)}, {"version", version}}, "fields");
  }
  void EndObject() override { Close(); }
  // The count is not kept; Replayer recounts the items.
  void BeginList(const char* name, int32_t /*count*/) override {
    Open(json{{"list", name}}, "items");
  }
  void EndList() override { Close(); }
  void BeginItem() override { Open(json(), ""); }
  void EndItem() override { Close(); }
  // Applies to the next primitive only; Add clears it.
  void NameNext(const char* name) override { nextName_ = name; }

  void WriteResourceLink(const ResourceLink& v) override {
    json link{{"id", v.id}, {"library", ToUtf8(v.library)}, {"name", ToUtf8(v.name)}};
    link.update(Payload(v.data));
    Add("link", std::move(link));
  }
  void WriteBlob(const BlobValue& v) override {
    json blob{{"path", ToUtf8(v.name)}};
    blob.update(Payload(v.data));
    Add("blob", std::move(blob));
  }
  void WriteString(const ds_string& v) override { Add("string", ToUtf8(v)); }
  void WriteInt64(const int64_t& v) override { Add("int64", v); }
  void WriteFloat(const float& v) override { Add("float", FloatJson(v)); }
  void WritePoint(const Point& v) override { Add("point", json::array({v.x, v.y})); }
  void WriteLong(const int32_t& v) override { Add("long", v); }
  void WriteUInt(const uint32_t& v) override { Add("uint", v); }
  void WriteByte(const uint8_t& v) override { Add("byte", v); }
  void WriteBool(const bool& v) override { Add("bool", v); }
  void WriteInt(const int32_t& v) override { Add("int", v); }

 private:
  // An open node and the key that holds its children ("" for an entry, which is an array).
  void Open(json node, const char* childrenKey) {
    // An entry passes "", so its node starts as a null json that becomes an array with its first
    // child.
    if (*childrenKey)
      node[childrenKey] = json::array();
    stack_.push_back(std::move(node));
    keys_.push_back(childrenKey);
  }

  void Close() {
    // Moves the finished node into its parent's children, so every Open needs a matching Close.
    json node = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    Children().push_back(std::move(node));
  }

  json& Children() {
    json& top = stack_.back();
    // With nothing open this is the root array; an entry's node is its own children array.
    return keys_.empty() || keys_.back().empty() ? top : top[keys_.back()];
  }

  void Add(const char* kind, json value) {
    // Each primitive is an object with an optional "name" followed by one key naming its kind,
    // which KindOf relies on.
    json node;
    if (!nextName_.empty())
      node["name"] = nextName_;
    node[kind] = std::move(value);
    nextName_.clear();
    Children().push_back(std::move(node));
  }

  json Payload(const std::vector<uint8_t>& data) {
    // The limit is inclusive, and empty data is always inline.
    if (data.size() <= options_.inlineLimit)
      return json{{"hex", Hex(data)}};
    const std::string hash = HashText(Fnv1a(data));
    // Without an extraction directory the bytes are only summarised, and Replayer refuses to pack
    // such a payload.
    if (!options_.extractDir)
      return json{{"size", data.size()}, {"fnv1a", hash}};
    // The file is named by hash and guessed extension. An existing file of that name is not
    // rewritten, so identical payloads are stored once.
    const std::string fileName = hash + GuessExtension(data);
    const std::filesystem::path path = *options_.extractDir / fileName;
    if (!std::filesystem::exists(path)) {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(data.data()),
                static_cast<std::streamsize>(data.size()));
      if (!out)
        throw std::runtime_error("cannot write " + path.string());
    }
    // The stored path is relative to payloadBase, or to the working directory when that is empty,
    // in forward-slash form.
    const std::filesystem::path base = options_.payloadBase.empty()
                                           ? std::filesystem::current_path()
                                           : options_.payloadBase;
    return json{{"file", std::filesystem::proximate(path, base).generic_string()}};
  }

  // Held by reference: the options must outlive the recorder.
  const DumpOptions& options_;
  std::vector<json> stack_;
  std::vector<std::string> keys_;
  std::string nextName_;
};

// Writes JSON nodes back as stream primitives.
class Replayer {
 public:
  // baseDir_ is a reference, so the path given must outlive the replayer.
  Replayer(DS_IOF_Virtual& out, const std::filesystem::path& baseDir,
           std::span<const std::vector<uint8_t>> payloads = {})
      : out_(out), baseDir_(baseDir), payloads_(payloads) {}

  void Node(const json& node) {
    // An array is a list entry; objects dispatch on "class", then "list"; any other object is a
    // primitive.
    if (node.is_array()) {
      out_.BeginItem();
      for (const json& child : node)
        Node(child);
      out_.EndItem();
    } else if (!node.is_object()) {
      throw SceneSourceError("unexpected JSON value " + node.dump());
    } else if (node.contains("class")) {
      out_.BeginObject(FromUtf8(node.at("class").get<std::string>()),
                       node.at("version").get<int32_t>());
      for (const json& child : node.at("fields"))
        Node(child);
      out_.EndObject();
    } else if (node.contains("list")) {
      const json& items = node.at("items");
      // The list's name is not replayed; the count comes from the items present.
      out_.BeginList("", static_cast<int32_t>(items.size()));
      for (const json& child : items)
        Node(child);
      out_.EndList();
    } else {
      Primitive(node);
    }
  }

 private:
  // Keys are tried in a fixed order and the first one present wins; a node's "name" is not written
  // back.
  void Primitive(const json& node) {
    if (const auto* v = Find(node, "string"))
      return out_.WriteString(FromUtf8(v->get<std::string>()));
    if (const auto* v = Find(node, "int64"))
      return out_.WriteInt64(v->get<int64_t>());
    if (const auto* v = Find(node, "float"))
      return out_.WriteFloat(FloatFromJson(*v));
    if (const auto* v = Find(node, "point"))
      return out_.WritePoint({v->at(0).get<int32_t>(), v->at(1).get<int32_t>()});
    if (const auto* v = Find(node, "long"))
      return out_.WriteLong(v->get<int32_t>());
    if (const auto* v = Find(node, "uint"))
      return out_.WriteUInt(v->get<uint32_t>());
    if (const auto* v = Find(node, "byte"))
      return out_.WriteByte(v->get<uint8_t>());
    if (const auto* v = Find(node, "bool"))
      return out_.WriteBool(v->get<bool>());
    if (const auto* v = Find(node, "int"))
      return out_.WriteInt(v->get<int32_t>());
    if (const auto* v = Find(node, "blob")) {
      return out_.WriteBlob({FromUtf8(v->at("path").get<std::string>()), Data(*v)});
    }
    if (const auto* v = Find(node, "link")) {
      return out_.WriteResourceLink({FromUtf8(v->value("name", "")), Data(*v),
                                     v->at("id").get<uint32_t>(),
                                     FromUtf8(v->value("library", ""))});
    }
    throw SceneSourceError("unknown node " + node.dump());
  }

  static const json* Find(const json& node, const char* key) {
    const auto found = node.find(key);
    return found == node.end() ? nullptr : &*found;
  }

  // Precedence: inline hex, then an index into the payloads given to WriteNodes, then a file
  // relative to baseDir_. A summary alone is an error, and no payload key at all means empty data.
  std::vector<uint8_t> Data(const json& payload) const {
    if (const auto* hex = Find(payload, "hex"))
      return FromHex(hex->get<std::string>());
    if (const auto* index = Find(payload, "payload")) {
      const size_t i = index->get<size_t>();
      if (i >= payloads_.size())
        throw SceneSourceError("payload " + std::to_string(i) + " is not given");
      return payloads_[i];
    }
    if (const auto* file = Find(payload, "file")) {
      const std::filesystem::path path = baseDir_ / file->get<std::string>();
      std::ifstream in(path, std::ios::binary);
      if (!in)
        throw SceneSourceError("cannot read payload file " + path.string());
      return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    if (Find(payload, "fnv1a")) {
      throw SceneSourceError("a payload is only summarised; dump with --extract to pack it");
    }
    return {};
  }

  DS_IOF_Virtual& out_;
  const std::filesystem::path& baseDir_;
  std::span<const std::vector<uint8_t>> payloads_;
};

}  // namespace

namespace {
void AddToLibrary(ResourceLibrary& library, const json& source,
                  const std::filesystem::path& baseDir);
}  // namespace

// A number, or an object whose "bits" string has 1 to 8 hex digits.
bool IsFloatJson(const json& value) {
  if (value.is_number())
    return true;
  if (!value.is_object() || !value.contains("bits") || !value.at("bits").is_string())
    return false;
  const std::string& bits = value.at("bits").get_ref<const std::string&>();
  return !bits.empty() && bits.size() <= 8 &&
         std::all_of(bits.begin(), bits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// 64-bit FNV-1a with the standard offset basis and prime; empty data gives the offset basis.
uint64_t Fnv1a(const std::vector<uint8_t>& data) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : data) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Show and store go into one recorder, so the show's node is root element 0 and the store's is
// element 1, provided each Write emits a single top-level node. The signature comes from the
// contents and is not recorded.
json DumpDocument(const DocumentContents& contents, const DumpOptions& options) {
  JsonRecorder recorder(options);
  contents.show->Write(recorder);
  contents.store->Write(recorder);
  json root = recorder.TakeRoot();
  return json{
      {"signature", ToUtf8(contents.signature)}, {"show", root.at(0)}, {"store", root.at(1)}};
}

json RecordItem(const DS_IOF_Item& item) {
  DumpOptions options;
  // Every payload is kept inline as hex and no file is ever extracted.
  options.inlineLimit = SIZE_MAX;
  JsonRecorder recorder(options);
  item.Write(recorder);
  return recorder.TakeRoot().at(0);
}

void WriteNodes(DS_IOF_Virtual& out, const json& node, std::span<const std::vector<uint8_t>> payloads) {
  // An empty base, so "file" payloads resolve against the working directory.
  const std::filesystem::path noBase;
  try {
    Replayer(out, noBase, payloads).Node(node);
  } catch (const json::exception& error) {
    throw SceneSourceError(std::string("malformed node: ") + error.what());
  }
}

std::vector<uint8_t> PackDocument(const json& source, const std::filesystem::path& baseDir) {
  DS_IOF_W writer;
  try {
    // The signature string precedes show and store in the raw stream.
    writer.WriteString(FromUtf8(source.at("signature").get<std::string>()));
    Replayer replayer(writer, baseDir);
    replayer.Node(source.at("show"));
    replayer.Node(source.at("store"));
  } catch (const json::exception& error) {
    throw SceneSourceError(std::string("malformed scene source: ") + error.what());
  }
  // The replayed bytes are parsed and written again, so the output is what WriteDocument makes of
  // what ReadDocument reads from them.
  const DocumentContents contents = ReadDocument(writer.bytes());
  return WriteDocument(contents);
}

namespace {

// An array is structural when any element is; an object is when it holds "fields", "items" or
// "show". Anything else prints compactly on one line.
bool IsStructure(const json& node) {
  if (node.is_array()) {
    return std::any_of(node.begin(), node.end(),
                       [](const json& child) { return IsStructure(child); });
  }
  return node.is_object() &&
         (node.contains("fields") || node.contains("items") || node.contains("show"));
}

void Print(const json& node, int depth, std::string& out);

// Each element goes on its own line, indented two spaces deeper than the closing bracket.
void PrintArray(const json& node, int depth, std::string& out) {
  if (node.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (size_t i = 0; i < node.size(); ++i) {
    out += std::string(static_cast<size_t>(depth + 1) * 2, ' ');
    Print(node[i], depth + 1, out);
    out += i + 1 < node.size() ? ",\n" : "\n";
  }
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + "]";
}

// An object's keys stay on one line and only array values are broken up, at the object's own
// depth. Arrays of primitive nodes are expanded, while plain arrays such as a point's [x, y] stay
// inline.
void Print(const json& node, int depth, std::string& out) {
  if (!IsStructure(node)) {
    out += node.dump();
  } else if (node.is_array()) {
    PrintArray(node, depth, out);
  } else {
    out += "{";
    bool first = true;
    for (const auto& [key, value] : node.items()) {
      out += first ? "" : ", ";
      first = false;
      out += json(key).dump() + ": ";
      if (value.is_array() && IsStructure(value)) {
        PrintArray(value, depth, out);
      } else if (value.is_array() && !value.empty() && value.front().is_object()) {
        PrintArray(value, depth, out);  // a list of primitives: one per line
      } else {
        Print(value, depth, out);
      }
    }
    out += "}";
  }
}

}  // namespace

std::string PrettyPrint(const json& node) {
  std::string out;
  Print(node, 0, out);
  out += "\n";
  return out;
}

std::vector<uint8_t> PackLibrary(const json& source, const std::filesystem::path& baseDir) {
  return PackLibrary({{source, baseDir}});
}

// All sources go into one library, so the duplicate check in AddToLibrary spans every source
// given.
std::vector<uint8_t> PackLibrary(
    const std::vector<std::pair<json, std::filesystem::path>>& sources) {
  ResourceLibrary library;
  for (const auto& [source, baseDir] : sources)
    AddToLibrary(library, source, baseDir);
  return library.Write();
}

namespace {

void AddToLibrary(ResourceLibrary& library, const json& source,
                  const std::filesystem::path& baseDir) {
  try {
    // Each resource needs "type" (DDS or RCDATA), "file" relative to baseDir and "id"; "name"
    // defaults to the file's own name.
    for (const json& resource : source.at("resources")) {
      const std::string type = resource.at("type").get<std::string>();
      if (type != "DDS" && type != "RCDATA") {
        throw SceneSourceError("resource type \"" + type + "\" is neither DDS nor RCDATA");
      }
      const std::string file = resource.at("file").get<std::string>();
      std::ifstream in(baseDir / file, std::ios::binary);
      if (!in)
        throw SceneSourceError("cannot read resource file " + (baseDir / file).string());
      ResourceLibrary::Entry entry;
      entry.id = resource.at("id").get<uint32_t>();
      entry.type = FromUtf8(type);
      entry.blob.name =
          FromUtf8(resource.value("name", std::filesystem::path(file).filename().string()));
      entry.blob.data.assign(std::istreambuf_iterator<char>(in), {});
      // Lookups go by type and id, so a second entry would silently shadow the first.
      for (const ResourceLibrary::Entry& earlier : library.entries()) {
        if (earlier.type == entry.type && earlier.id == entry.id) {
          throw SceneSourceError(type + " resource " + std::to_string(entry.id) +
                                 " is listed twice (" + file + " and " +
                                 ToUtf8(earlier.blob.name) + ")");
        }
      }
      library.Add(std::move(entry));
    }
  } catch (const json::exception& error) {
    throw SceneSourceError(std::string("malformed library source: ") + error.what());
  }
}

}  // namespace

// Each entry's blob is encoded through a fresh recorder, so it gets the same payload form as a
// document. Its "path" is renamed "name", and the payload keys follow id, type and name.
json DumpLibrary(std::span<const uint8_t> bytes, const DumpOptions& options) {
  const ResourceLibrary library = ResourceLibrary::Parse(bytes);
  json resources = json::array();
  for (const auto& entry : library.entries()) {
    JsonRecorder recorder(options);
    recorder.WriteBlob(entry.blob);
    // WriteBlob outside any object lands in the root array, and back() is that one node.
    json blob = recorder.TakeRoot().back().at("blob");
    json resource{{"id", entry.id}, {"type", ToUtf8(entry.type)}, {"name", blob.at("path")}};
    blob.erase("path");
    resource.update(blob);
    resources.push_back(std::move(resource));
  }
  return json{{"resources", resources}};
}

// A readable summary: the signature, then each slide numbered from 0 with its timings, layer
// picture and the constructor names from both lists. It ends with the soundtrack entries and their
// sizes and the resource store's counts.
std::string OutlineDocument(const DocumentContents& contents) {
  std::ostringstream out;
  out << "signature \"" << ToUtf8(contents.signature) << "\"\n";
  out << contents.show->slides.size() << " slides\n";
  for (size_t i = 0; i < contents.show->slides.size(); ++i) {
    const DS_SlideContainer& slide = *contents.show->slides[i];
    out << "  slide " << i << " \"" << ToUtf8(slide.name.value()) << "\": fade-in "
        << slide.fadeIn.value() << " s, display " << slide.display.value() << " s, fade-out "
        << slide.fadeOut.value() << " s\n";
    out << "    layer: picture \"" << ToUtf8(slide.layer->picture.path()) << "\" key "
        << slide.layer->picture.key() << "\n";
    for (const auto* list : {&slide.firstConstructors, &slide.secondConstructors}) {
      for (const auto& constructor : *list) {
        out << "    " << (list == &slide.firstConstructors ? "first" : "second") << ": \""
            << ToUtf8(constructor->name) << "\"\n";
      }
    }
  }
  out << contents.show->soundtrack.size() << " soundtrack entries\n";
  for (const auto& track : contents.show->soundtrack) {
    out << "  \"" << ToUtf8(track->name) << "\" (" << track->source.data.size() << " bytes)\n";
  }
  const StoredResources& stored = contents.store->stored();
  out << "resource store: " << stored.images.size() << " images, " << stored.frameLists.size()
      << " frame lists, " << stored.effects.size() << " effects, " << stored.masks.size()
      << " masks\n";
  return out.str();
}

}  // namespace tools
