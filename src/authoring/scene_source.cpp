// Packs a scene source into a document: each object's fields go into the nodes its class
// writes when freshly constructed, files become store entries, and the whole is read
// back through every class's reader.

#include "authoring/scene_source.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "authoring/class_table.h"
#include "authoring/json_document.h"
#include "authoring/mask_image.h"
#include "authoring/source_text.h"
#include "base/data_dir.h"
#include "base/format_error.h"
#include "document/guid.h"
#include "document/resource_store.h"
#include "gfx/image.h"
#include "scene/audio_file.h"
#include "scene/slide_show.h"

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace tools {
namespace {

// No escaping is done inside the text; used only to build messages.
std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// {"a", "b"} gives "a", "b" with each word quoted and separated by a comma and space.
std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words)
    out += (out.empty() ? "" : ", ") + Quoted(word);
  return out;
}

// Judged by the extension alone, lower-cased, so "Lake.PNG" counts; this decides whether a file
// goes under images or effects and whether it may be re-encoded.
bool IsPictureFile(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::set<std::string> kPictures = {".jpg", ".jpeg", ".png", ".bmp", ".tga",
                                                  ".gif", ".ppm", ".pgm", ".dds"};
  return kPictures.count(ext) != 0;
}

// The names of the built-in library's resources: the file name ("light.fx") and, where no
// other resource shares it, the name without extension ("light").
class LibraryNames {
 public:
  // Two passes are needed because a stem may be offered only once every entry's stem has been
  // counted: with "light.fx" and "light.dds" both present, "light" is used by two and so only the
  // full names find them. A null library leaves both maps empty, so Find never finds anything. A
  // full name used twice keeps the id of the later entry.
  explicit LibraryNames(const ResourceLibrary* library) {
    if (!library)
      return;
    std::map<std::string, int> stems;
    for (const auto& entry : library->entries()) {
      const std::string name = ToUtf8(entry.blob.name);
      ids_[name] = entry.id;
      ++stems[fs::path(name).stem().string()];
    }
    for (const auto& entry : library->entries()) {
      const std::string name = ToUtf8(entry.blob.name);
      const std::string stem = fs::path(name).stem().string();
      if (stems[stem] == 1)
        ids_[stem] = entry.id;
      names_.emplace(entry.id, stems[stem] == 1 ? stem : name);
    }
  }
  // Looks up full names and the stems that only one resource has.
  std::optional<uint32_t> Find(const std::string& name) const {
    const auto found = ids_.find(name);
    return found == ids_.end() ? std::nullopt : std::optional<uint32_t>(found->second);
  }
  // The name a source uses for `id`; empty when no resource or several have it.
  std::string NameOf(uint32_t id) const {
    // An id with several entries has several names in names_, so it counts as having none.
    if (names_.count(id) != 1)
      return "";
    return names_.find(id)->second;
  }
  // In map order, sorted by name; used as the candidates for Nearest suggestions.
  std::vector<std::string> All() const {
    std::vector<std::string> out;
    for (const auto& [name, id] : ids_)
      out.push_back(name);
    return out;
  }

 private:
  // Name or unique stem to id.
  std::map<std::string, uint32_t> ids_;
  // Id to the name a source would write for it, one element per library entry.
  std::multimap<uint32_t, std::string> names_;
};

// Where a message points: the object and the JSON pointer of what is wrong.
struct Place {
  std::string what;     // "slide 2, water "Lake""
  std::string pointer;  // of the object
};

// Turns the parsed source into nodes while gathering what the document stores beside them: store_
// collects image, effect, mask and frame-list entries, payloads_ holds bytes that nodes refer to
// by index, and inputs_ the files read. Pack moves store_ and inputs_ out, so a Packer serves one
// Pack call. The source text and options are held by reference and must outlive it.
class Packer {
 public:
  // folder_ is computed once here and bounds every file name later checked by Locate; library_ is
  // empty when options.builtIn is null.
  Packer(const SourceText& text, const fs::path& sourceFile, const SourceOptions& options)
      : text_(text), sourceFile_(sourceFile), dir_(sourceFile.parent_path()),
        folder_(ResolvedFolder(dir_)), options_(options), library_(options.builtIn) {}

  // Slides and the soundtrack are turned into nodes first, because doing so fills store_ and
  // payloads_, which are written only after the nodes. Everything else in the show keeps the
  // defaults of a freshly constructed show.
  PackedSource Pack() {
    const json& root = text_.root;
    const Place top{"", ""};
    if (!root.is_object())
      Fail(top, "", "a scene source is a JSON object with \"slides\"");
    CheckKeys(root, top, {"signature", "slides", "soundtrack"});
    const json* slides = Member(root, "slides");
    if (!slides || !slides->is_array() || slides->empty())
      Fail(top, "slides", "\"slides\" must list at least one slide");

    json show = RecordItem(DS_SlideShow_Light());
    json slideNodes = json::array();
    for (size_t i = 0; i < slides->size(); ++i)
      slideNodes.push_back(SlideNode((*slides)[i], i));
    json trackNodes = json::array();
    if (const json* tracks = Member(root, "soundtrack")) {
      if (!tracks->is_array())
        Fail(top, "soundtrack", "\"soundtrack\" must be a list of sound files");
      for (size_t i = 0; i < tracks->size(); ++i)
        trackNodes.push_back(TrackNode((*tracks)[i], PointerTo("/soundtrack", i)));
    }
    // Only the lists named "slides" and "soundtrack" are replaced; the show's other fields are
    // left as RecordItem gave them.
    for (json& child : show.at("fields")) {
      if (child.value("list", "") == "slides")
        child["items"] = std::move(slideNodes);
      else if (child.value("list", "") == "soundtrack")
        child["items"] = std::move(trackNodes);
    }

    // Without a "signature" the document gets the one a default DocumentContents carries.
    std::string signature = ToUtf8(DocumentContents().signature);
    if (const json* given = Member(root, "signature")) {
      if (!given->is_string())
        Fail(top, "signature", "\"signature\" must be a string");
      signature = given->get<std::string>();
    }
    // The order is signature, show nodes, then the store, matching how the bytes are read back.
    DS_IOF_W writer;
    writer.WriteString(FromUtf8(signature));
    WriteNodes(writer, show, payloads_);
    DS_DocResManager store;
    store.stored() = std::move(store_);
    store.Write(writer);
    PackedSource packed;
    try {
      // Reading back and writing again runs every class's reader over the result, so a source
      // whose values no class accepts is reported here rather than in the player.
      packed.document = WriteDocument(ReadDocument(writer.bytes()));
    } catch (const FormatError& error) {
      throw SourceError(sourceFile_.string() + ": the scene does not make a valid document: " +
                        error.what());
    }
    packed.inputs = std::move(inputs_);
    return packed;
  }

 private:
  // ---- messages

  [[noreturn]] void Fail(const Place& place, std::string_view key, const std::string& message) const {
    // The line comes from the JSON pointer of the offending key, or of the object itself when no
    // key is given; the message reads "file:line: what: message".
    const std::string pointer = key.empty() ? place.pointer : PointerTo(place.pointer, key);
    std::string text = sourceFile_.string() + ":" + std::to_string(text_.LineOf(pointer)) + ": ";
    if (!place.what.empty())
      text += place.what + ": ";
    throw SourceError(text + message);
  }

  static const json* Member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
  }

  // Member `name` of an object that gives field `key` (a file, a link), which is a text.
  std::optional<std::string> TextMember(const json& object, const char* name, const Place& place,
                                        std::string_view key) const {
    // Absent gives none; present but not a string fails, naming both the member and the field it
    // belongs to.
    const json* member = Member(object, name);
    if (!member)
      return std::nullopt;
    if (!member->is_string()) {
      Fail(place, key, Quoted(name) + " of " + Quoted(std::string(key)) + " takes a text in quotes, not " +
                           member->dump());
    }
    return member->get<std::string>();
  }

  // Keys are checked in source order and the first unknown one fails; a close match is suggested,
  // otherwise every allowed field is listed.
  void CheckKeys(const json& object, const Place& place, const std::vector<std::string>& allowed) const {
    for (const auto& [key, value] : object.items()) {
      if (std::find(allowed.begin(), allowed.end(), key) != allowed.end())
        continue;
      std::string message = "unknown field " + Quoted(key);
      const std::string nearest = Nearest(key, allowed);
      if (!nearest.empty())
        message += "; did you mean " + Quoted(nearest) + "?";
      else
        message += "; the fields are " + Joined(allowed);
      Fail(place, key, message);
    }
  }

  // ---- files

  // The source's folder with links followed, which every file it names must lie in.
  static fs::path ResolvedFolder(const fs::path& dir) {
    // An empty dir stands for the current directory. If resolving links fails, the absolute path
    // tidied by spelling is used instead.
    std::error_code error;
    const fs::path absolute = fs::absolute(dir.empty() ? fs::path(".") : dir, error);
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
  }

  // Three outcomes: a path (found inside), no path with outside false (not found), or no path with
  // outside true.
  struct Located {
    std::optional<fs::path> path;  // resolved, inside the folder; none when not found there
    bool outside = false;          // the name leads out of the folder
  };

  // Where file `name` is, links followed. A name is relative to the source's folder and
  // may not lead out of it, by "..", by a root or by a link: a scene passed on to others
  // packs and plays with only the files that came with it, never with their own.
  Located Locate(const std::string& name) const {
    // A name cut short at a NUL by the system would be another file than the one checked.
    if (name.empty() || name.find('\0') != std::string::npos)
      return {};
    const fs::path relative(name);
    // A name with a root, such as "/x", counts as outside without looking at the disk.
    if (relative.has_root_path())
      return {std::nullopt, true};
    // Resolved in full: a path resolved only as far as it exists and then tidied by its
    // spelling ("missing/../link/file") could still pass through a link out of the folder.
    std::error_code error;
    const fs::path resolved = fs::canonical(folder_ / relative, error);
    if (error)  // no such file; its spelling alone tells whether it leads out
      return {std::nullopt, !InFolder((folder_ / relative).lexically_normal())};
    if (!InFolder(resolved))
      return {std::nullopt, true};
    return {resolved, false};
  }

  // Compares whole path elements, not characters: with folder /a/b, /a/b/c is inside, /a/bc is
  // not, and /a/b itself is not, since something must follow the folder.
  bool InFolder(const fs::path& path) const {
    const auto [folderEnd, inside] = std::mismatch(folder_.begin(), folder_.end(), path.begin(), path.end());
    return folderEnd == folder_.end() && inside != path.end();
  }

  [[noreturn]] void FailOutside(const Place& place, std::string_view key, const std::string& name) const {
    Fail(place, key, Quoted(name) + " lies outside the source's folder " + Quoted(folder_.string()) +
                         "; a scene names only files in its folder and below it");
  }

  // The error_code form turns any failure into false instead of throwing.
  static bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
  }

  // The outside check comes first so such a name is reported as outside rather than unreadable.
  // inputs_ records the name as spelled, joined to the source's folder, once per read, so a file
  // read twice appears twice.
  std::vector<uint8_t> ReadInput(const Place& place, std::string_view key, const std::string& name) {
    const Located found = Locate(name);
    if (found.outside)
      FailOutside(place, key, name);
    // Only regular files: a pipe or a device would block the reader or never end.
    std::ifstream in;
    if (found.path && IsRegularFile(*found.path))
      in.open(*found.path, std::ios::binary);
    if (!in.is_open())
      Fail(place, key, "cannot read file " + Quoted(name) + " (relative to " + Quoted(dir_.empty() ? "." : dir_.string()) + ")");
    inputs_.push_back(dir_ / name);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // A name outside the folder counts as missing here; callers then go through FailUnknownFile,
  // which reports it as outside.
  bool FileExists(const std::string& name) const {
    const std::optional<fs::path> path = Locate(name).path;
    return path && IsRegularFile(*path);
  }

  // A link to file `name` entered in the store: pictures under images, other files
  // (sounds, effects) under effects. The stored path is the file's name; the key tells
  // apart different files of one name.
  FileLinkValue FileLink(const Place& place, std::string_view key, const std::string& name,
                         std::optional<int64_t> wantedKey, std::optional<std::string> storedAs) {
    // With jpegQuality set, every picture but a .dds is stored re-encoded, and the duplicate check
    // below compares the re-encoded bytes.
    std::vector<uint8_t> bytes = ReadInput(place, key, name);
    const bool picture = IsPictureFile(name);
    if (picture && options_.jpegQuality && fs::path(name).extension() != ".dds") {
      std::vector<uint8_t> jpeg = ReencodeJpeg(bytes, *options_.jpegQuality);
      if (jpeg.empty())
        Fail(place, key, Quoted(name) + " is not a picture the player reads");
      bytes = std::move(jpeg);
    }
    // The stored path defaults to the bare file name and the key to 1.
    FileLinkValue link{FromUtf8(storedAs.value_or(fs::path(name).filename().string())), wantedKey.value_or(1)};
    // Identical bytes under a taken path and key reuse that entry. Different bytes fail when the
    // key was asked for, otherwise the key moves on: two different files both named x.png get keys
    // 1 and 2.
    for (;;) {
      const auto known = linked_.find(link);
      if (known == linked_.end())
        break;
      if (known->second == bytes)
        return link;
      if (wantedKey)
        Fail(place, key, "another file is stored as " + Quoted(ToUtf8(link.path)) + " with key " + std::to_string(link.key));
      ++link.key;
    }
    linked_.emplace(link, bytes);
    ResourceLink record{link.path, std::move(bytes), 0, u""};
    (picture ? store_.images : store_.effects).push_back({link, {std::move(record)}});
    return link;
  }

  // An image of several frames: one record per file, and its per-frame values.
  FileLinkValue FramesLink(const Place& place, std::string_view key, const json& frames, const json& value,
                           std::optional<int64_t> wantedKey, std::optional<std::string> storedAs) {
    // Every frame must be a file name; each is read and stored under its bare file name, in the
    // order given.
    if (!frames.is_array() || frames.empty() ||
        !std::all_of(frames.begin(), frames.end(), [](const json& f) { return f.is_string(); }))
      Fail(place, key, "\"frames\" lists the picture files of the frames");
    std::vector<ResourceLink> records;
    for (const json& frame : frames) {
      const std::string name = frame.get<std::string>();
      records.push_back({FromUtf8(fs::path(name).filename().string()), ReadInput(place, key, name), 0, u""});
    }
    // The link is named after the first frame unless "path" gives another name.
    FileLinkValue link{FromUtf8(storedAs.value_or(ToUtf8(records.front().name))), wantedKey.value_or(1)};
    // Frame sets are never shared: any taken path and key makes the key move on, or fails when the
    // key was asked for.
    while (linked_.count(link)) {
      if (wantedKey)
        Fail(place, key, "another file is stored as " + Quoted(ToUtf8(link.path)) + " with key " + std::to_string(link.key));
      ++link.key;
    }
    // Empty bytes mark the pair as taken in linked_.
    linked_.emplace(link, std::vector<uint8_t>());
    store_.images.push_back({link, std::move(records)});
    // Optional per-frame numbers, stored in frameLists under the same link.
    if (const json* values = Member(value, "values")) {
      if (!values->is_array() || !std::all_of(values->begin(), values->end(), [](const json& v) { return v.is_number(); }))
        Fail(place, key, "\"values\" lists one number per frame");
      std::vector<float> list;
      for (const json& v : *values)
        list.push_back(v.get<float>());
      store_.frameLists.push_back({link, std::move(list)});
    }
    return link;
  }

  // ---- values

  static bool IsInteger(const json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

  void SetScalar(json& primitive, const json& value, const Place& place, std::string_view key) {
    // The kind of the default primitive in the class tree decides which values are accepted and
    // how they are checked.
    const std::string kind = KindOf(primitive);
    json& slot = ValueOf(primitive);
    auto integer = [&](long long low, long long high) {
      json v = value;
      // For byte and int, true and false are taken as 1 and 0.
      if (v.is_boolean() && (kind == "byte" || kind == "int"))
        v = v.get<bool>() ? 1 : 0;
      if (!IsInteger(v))
        Fail(place, key, Quoted(std::string(key)) + " takes a whole number, not " + value.dump());
      // Negative values are compared as int64 against low, others as uint64 against high: -1 for a
      // uint fails on 0, and 4294967296 fails on 4294967295.
      const bool negative = v.is_number_integer() && v.get<int64_t>() < 0;
      const bool fits = negative ? v.get<int64_t>() >= low
                                 : v.get<uint64_t>() <= static_cast<uint64_t>(high);
      if (!fits) {
        Fail(place, key, value.dump() + " is out of range for " + Quoted(std::string(key)) + " (" +
                             std::to_string(low) + " to " + std::to_string(high) + ")");
      }
      slot = v;
    };
    if (kind == "uint")
      integer(0, std::numeric_limits<uint32_t>::max());
    else if (kind == "int" || kind == "long")
      integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    else if (kind == "byte")
      integer(0, 255);
    else if (kind == "int64")
      integer(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    else if (kind == "float") {
      if (!IsFloatJson(value))
        Fail(place, key, Quoted(std::string(key)) + " takes a number, not " + value.dump());
      slot = value;
    } else if (kind == "bool") {
      if (value.is_boolean())
        slot = value;
      else if (IsInteger(value) && value.get<int64_t>() >= 0 && value.get<int64_t>() <= 1)
        slot = value.get<int64_t>() == 1;
      else
        Fail(place, key, Quoted(std::string(key)) + " takes true or false, not " + value.dump());
    } else if (kind == "string") {
      if (!value.is_string())
        Fail(place, key, Quoted(std::string(key)) + " takes a text in quotes, not " + value.dump());
      slot = value;
    } else if (kind == "point") {
      if (!value.is_array() || value.size() != 2 || !IsInteger(value[0]) || !IsInteger(value[1]))
        Fail(place, key, Quoted(std::string(key)) + " takes two whole numbers [x, y]");
      slot = value;
    } else if (kind == "link") {
      // Links become whole records, possibly adding a payload.
      slot = LinkRecord(value, place, key);
    } else {
      // Kinds such as blob fall here, since a source cannot supply their data.
      Fail(place, key, Quoted(std::string(key)) + " holds " + kind + " data, which a source cannot give");
    }
  }

  // A resource-link record: a file (its bytes), a built-in resource, or nothing.
  json LinkRecord(const json& value, const Place& place, std::string_view key) {
    // A built-in link carries the library's name and an id, with no name or bytes.
    auto builtIn = [&](uint32_t id) {
      return json{{"id", id}, {"library", ToUtf8(kBuiltInLibraryName)}, {"name", ""}, {"hex", ""}};
    };
    // The bytes go to payloads_ and the record refers to them by index, which WriteNodes resolves;
    // the name defaults to the bare file name.
    auto file = [&](const std::string& name, std::optional<std::string> storedAs) {
      payloads_.push_back(ReadInput(place, key, name));
      return json{{"id", 0}, {"library", ""},
                  {"name", storedAs.value_or(fs::path(name).filename().string())},
                  {"payload", payloads_.size() - 1}};
    };
    if (value.is_string()) {
      const std::string name = value.get<std::string>();
      // An empty string is an empty link record.
      if (name.empty())
        return json{{"id", 0}, {"library", ""}, {"name", ""}, {"hex", ""}};
      // A file in the folder wins over a built-in resource of the same name.
      if (FileExists(name))
        return file(name, std::nullopt);
      if (const auto id = library_.Find(name))
        return builtIn(*id);
      FailUnknownFile(place, key, name);
    }
    // Object forms are tried in order: "builtin", then "file" with an optional "name", then "id"
    // with optional "library" and "name"; an object with none of them fails below.
    if (value.is_object()) {
      if (const json* id = Member(value, "builtin"))
        return builtIn(BuiltInId(*id, place, key));
      if (const std::optional<std::string> name = TextMember(value, "file", place, key))
        return file(*name, TextMember(value, "name", place, key));
      if (const json* id = Member(value, "id")) {
        if (!IsInteger(*id) || id->get<int64_t>() < 0 || id->get<int64_t>() > UINT32_MAX)
          Fail(place, key, "the id of " + Quoted(std::string(key)) + " is a whole number from 0 to " + std::to_string(UINT32_MAX));
        return json{{"id", id->get<uint32_t>()}, {"library", TextMember(value, "library", place, key).value_or("")},
                    {"name", TextMember(value, "name", place, key).value_or("")}, {"hex", ""}};
      }
    }
    Fail(place, key, Quoted(std::string(key)) + " takes a file name or a built-in resource name");
  }

  uint32_t BuiltInId(const json& value, const Place& place, std::string_view key) const {
    // A number within 0 to UINT32_MAX is taken as an id as it stands, without looking it up in the
    // library.
    if (IsInteger(value) && value.get<int64_t>() >= 0 && value.get<int64_t>() <= UINT32_MAX)
      return value.get<uint32_t>();
    if (value.is_string()) {
      if (const auto id = library_.Find(value.get<std::string>()))
        return *id;
    }
    std::string message = "no built-in resource is named " + value.dump();
    if (value.is_string()) {
      const std::string nearest = Nearest(value.get<std::string>(), library_.All());
      if (!nearest.empty())
        message += "; did you mean " + Quoted(nearest) + "?";
    }
    Fail(place, key, message);
  }

  [[noreturn]] void FailUnknownFile(const Place& place, std::string_view key, const std::string& name) const {
    // Checked first, so a name leading out of the folder is reported as such rather than as
    // missing.
    if (Locate(name).outside)
      FailOutside(place, key, name);
    std::string message = "no file " + Quoted(name) + " (relative to " +
                          Quoted(dir_.empty() ? "." : dir_.string()) + ") and no built-in resource of that name";
    const std::string nearest = Nearest(name, library_.All());
    if (!nearest.empty())
      message += "; did you mean " + Quoted(nearest) + "?";
    Fail(place, key, message);
  }

  // A path and key: a file, a built-in resource, or nothing.
  FileLinkValue LinkPair(const json& value, const Place& place, std::string_view key) {
    if (value.is_null() || (value.is_string() && value.get<std::string>().empty()))
      return {};
    if (value.is_string()) {
      const std::string name = value.get<std::string>();
      if (FileExists(name))
        return FileLink(place, key, name, std::nullopt, std::nullopt);
      if (const auto id = library_.Find(name))
        return {kBuiltInLibraryName, *id};
      FailUnknownFile(place, key, name);
    }
    if (value.is_object()) {
      if (const json* id = Member(value, "builtin"))
        return {kBuiltInLibraryName, BuiltInId(*id, place, key)};
      std::optional<int64_t> wantedKey;
      if (const json* k = Member(value, "key")) {
        if (!IsInteger(*k))
          Fail(place, key, "the key of " + Quoted(std::string(key)) + " is a whole number");
        wantedKey = k->get<int64_t>();
      }
      const std::optional<std::string> storedAs = TextMember(value, "path", place, key);
      if (const std::optional<std::string> file = TextMember(value, "file", place, key))
        return FileLink(place, key, *file, wantedKey, storedAs);
      if (const json* frames = Member(value, "frames"))
        return FramesLink(place, key, *frames, value, wantedKey, storedAs);
      if (storedAs)
        return {FromUtf8(*storedAs), wantedKey.value_or(0)};
    }
    Fail(place, key, Quoted(std::string(key)) + " takes a file name or a built-in resource name");
  }

  // Sets the fields of an object given in the source on a copy of its class's tree.
  // Returns the primitives, so that the caller can finish special fields.
  std::vector<json*> Fill(json& tree, const ClassTable& table, const json& source,
                          const Place& place, const std::set<std::string>& ownKeys, bool flatten) {
    // The pointers point into tree, which must not be restructured while they are used; each
    // field's slots index into them.
    std::vector<json*> primitives = Primitives(tree, flatten);
    // ownKeys are keys the caller handles itself or that belong elsewhere, so CheckKeys must not
    // reject them.
    std::vector<std::string> allowed(ownKeys.begin(), ownKeys.end());
    for (const std::string& name : table.FieldNames())
      allowed.push_back(name);
    CheckKeys(source, place, allowed);
    for (const SourceField& field : table.fields) {
      const json* value = Member(source, field.name.c_str());
      // Absent fields keep their defaults; masks are finished by SetMask once the other fields are
      // set.
      if (!value || field.shape == SourceField::Shape::kMask)
        continue;
      switch (field.shape) {
        case SourceField::Shape::kValue:
          SetScalar(*primitives[field.slots[0]], *value, place, field.name);
          // A field written at several places gets the same value at each of its copies.
          for (size_t copy : field.copies)
            *primitives[copy] = *primitives[field.slots[0]];
          break;
        case SourceField::Shape::kTuple:
          if (!value->is_array() || value->size() != field.slots.size()) {
            Fail(place, field.name, Quoted(field.name) + " takes a list of " +
                                        std::to_string(field.slots.size()) + " values");
          }
          for (size_t i = 0; i < field.slots.size(); ++i)
            SetScalar(*primitives[field.slots[i]], (*value)[i], place, field.name);
          break;
        case SourceField::Shape::kLink: {
          const FileLinkValue link = LinkPair(*value, place, field.name);
          // A link field fills two primitives, path then key.
          ValueOf(*primitives[field.slots[0]]) = ToUtf8(link.path);
          ValueOf(*primitives[field.slots[1]]) = link.key;
          break;
        }
        case SourceField::Shape::kMask:
          break;
      }
    }
    return primitives;
  }

  // ---- slides and objects

  json SlideNode(const json& source, size_t index) {
    const std::string pointer = PointerTo("/slides", index);
    Place place{"slide " + std::to_string(index + 1), pointer};
    if (!source.is_object())
      Fail(place, "", "a slide is an object with fields such as \"picture\"");
    if (const json* name = Member(source, "name"); name && name->is_string())
      place.what += " " + Quoted(name->get<std::string>());

    // A slide without "layer" gets a picture layer.
    const ClassTable* layer = FindByType(LayerTables(), "picture");
    if (const json* type = Member(source, "layer")) {
      std::vector<std::string> types;
      for (const ClassTable& table : LayerTables())
        types.push_back(table.type);
      layer = type->is_string() ? FindByType(LayerTables(), type->get<std::string>()) : nullptr;
      if (!layer)
        Fail(place, "layer", "unknown layer type " + type->dump() + "; the types are " + Joined(types));
    }
    // The slide's own fields and its layer's share the slide object of the source.
    json slide = SlideTable().tree;
    json layerTree = layer->tree;
    json own = json::object(), ofLayer = json::object();
    // A key the layer knows goes to the layer, even if the slide's table has it too; "effects",
    // "sounds" and "layer" are handled below.
    for (const auto& [key, value] : source.items()) {
      if (layer->Find(key))
        ofLayer[key] = value;
      else if (key != "effects" && key != "sounds" && key != "layer")
        own[key] = value;
    }
    // The layer's field names are allowed on the slide's Fill, so they are not reported as unknown
    // there.
    std::set<std::string> keys = {"effects", "sounds", "layer"};
    for (const std::string& name : layer->FieldNames())
      keys.insert(name);
    Fill(slide, SlideTable(), own, place, keys, false);
    std::vector<json*> layerPrimitives = Fill(layerTree, *layer, ofLayer, place, {}, true);
    // Without "picture" the layer keeps its default one, the built-in lake, as every
    // omitted field keeps its default (a dumped source leaves it out for that reason).
    const json* picture = Member(source, "picture");
    // Must come after the layer's Fill, which put the picture file into store_ where PictureSize
    // finds it; kept for checking the masks of this slide.
    picture_ = picture && picture->is_string() ? PictureSize(picture->get<std::string>()) : std::nullopt;

    // Set before any SetMask or ObjectList: the index seeds brush GUIDs and the label starts every
    // message about this slide's objects.
    slideIndex_ = index;
    slideLabel_ = "slide " + std::to_string(index + 1);
    // A special layer may key a texture of the store by its GUID as brushes key masks (the
    // lake's bump map); it counts as list 2 of the slide.
    for (const SourceField& field : layer->fields) {
      if (field.shape == SourceField::Shape::kMask)
        SetMask(*layer, field, layerPrimitives, ofLayer, place, 2, 0);
    }
    // Object names need be unique only within a slide, across its effects and sounds together.
    names_.clear();
    for (json& child : slide.at("fields")) {
      if (child.contains("class")) {
        // The slide's tree holds its layer as a child object; it is replaced whole by the filled
        // layer tree.
        child = layerTree;
      } else if (child.value("list", "") == "first constructors") {
        child["items"] = ObjectList(source, "effects", place, 0);
      } else if (child.value("list", "") == "second constructors") {
        child["items"] = ObjectList(source, "sounds", place, 1);
      }
    }
    return slide;
  }

  // The size of the slide's picture file, for checking masks; none for a built-in one.
  std::optional<std::pair<uint32_t, uint32_t>> PictureSize(const std::string& name) const {
    if (!FileExists(name))
      return std::nullopt;
    // The first image stored under the file's bare name; decoding the stored bytes gives the size
    // even when they were re-encoded.
    const auto found = std::find_if(store_.images.begin(), store_.images.end(), [&](const auto& entry) {
      return ToUtf8(entry.first.path) == fs::path(name).filename().string();
    });
    if (found == store_.images.end() || found->second.empty())
      return std::nullopt;
    const gfx::DecodedTexture decoded = gfx::DecodeImageFile(found->second.front().data);
    if (decoded.Empty())
      return std::nullopt;
    return std::pair(decoded.width, decoded.height);
  }

  // Absent gives an empty list; each object's pointer is the slide's, then the key, then its
  // position, such as /slides/0/effects/2.
  json ObjectList(const json& slide, const char* key, const Place& slidePlace, int list) {
    json items = json::array();
    const json* objects = Member(slide, key);
    if (!objects)
      return items;
    if (!objects->is_array())
      Fail(slidePlace, key, Quoted(key) + " must be a list of objects with a \"type\"");
    for (size_t i = 0; i < objects->size(); ++i)
      items.push_back(ObjectNode((*objects)[i], PointerTo(PointerTo(slidePlace.pointer, key), i), list, i));
    return items;
  }

  json ObjectNode(const json& source, const std::string& pointer, int list, size_t index) {
    Place place{slideLabel_ + ", " + (list == 0 ? "effect " : "sound ") + std::to_string(index + 1),
                pointer};
    // Both effects and sounds take their types from the effect tables.
    if (!source.is_object() || !source.contains("type"))
      Fail(place, "", "an object needs a \"type\"; the types are " + Joined(EffectTypeNames()));
    const json& type = source.at("type");
    const ClassTable* table = type.is_string() ? FindByType(EffectTables(), type.get<std::string>()) : nullptr;
    if (!table) {
      std::string message = "unknown type " + type.dump();
      const std::string nearest = type.is_string() ? Nearest(type.get<std::string>(), EffectTypeNames()) : "";
      message += nearest.empty() ? "; the types are " + Joined(EffectTypeNames())
                                 : "; did you mean " + Quoted(nearest) + "?";
      Fail(place, "type", message);
    }
    // Once the type is known, messages name it instead of the list, followed by the object's name
    // or position.
    place.what = slideLabel_ + ", " + table->type;
    if (const json* name = Member(source, "name"); name && name->is_string()) {
      place.what += " " + Quoted(name->get<std::string>());
      if (!names_.insert(name->get<std::string>()).second)
        Fail(place, "name", "another object of this slide is named " + Quoted(name->get<std::string>()));
    } else {
      place.what += " " + std::to_string(index + 1);
    }
    json tree = table->tree;
    std::vector<json*> primitives = Fill(tree, *table, source, place, {"type"}, true);
    for (const SourceField& field : table->fields) {
      if (field.shape == SourceField::Shape::kMask)
        SetMask(*table, field, primitives, source, place, list, index);
    }
    return tree;
  }

  // Every brush gets a GUID of its own, the same for the same source; a mask given in the
  // source becomes its store entry.
  void SetMask(const ClassTable& table, const SourceField& field, std::vector<json*>& primitives,
               const json& source, const Place& place, int list, size_t index) {
    const std::string fileName = sourceFile_.filename().string();
    std::vector<uint8_t> seed(fileName.begin(), fileName.end());
    for (uint64_t part : {uint64_t{slideIndex_}, uint64_t(list), uint64_t{index}}) {
      for (int i = 0; i < 8; ++i)
        seed.push_back(static_cast<uint8_t>(part >> (8 * i)));
    }
    const json* value = Member(source, "mask");
    std::vector<uint8_t> dds;
    // An empty string means no mask, as if the key were absent.
    if (value && !(value->is_string() && value->get<std::string>().empty())) {
      if (!value->is_string())
        Fail(place, "mask", "\"mask\" takes the file name of a greyscale or alpha picture");
      const std::string name = value->get<std::string>();
      const std::vector<uint8_t> bytes = ReadInput(place, "mask", name);
      dds = MaskBytes(bytes, name, place);
      seed.insert(seed.end(), dds.begin(), dds.end());
    }
    const Guid guid = GuidFrom(seed);
    // The GUID is written even without a mask, so every brush has one.
    ValueOf(*primitives[field.slots[0]]) = ToUtf8(guid.ToString());
    if (dds.empty())
      return;
    MaskEntry entry;
    entry.guid = guid;
    entry.blob.data = std::move(dds);
    // Name and flag come from the already filled primitives, so they carry the source's values.
    for (const SourceField& other : table.fields) {
      if (other.written == "mask name")
        entry.name = FromUtf8(ValueOf(*primitives[other.slots[0]]).get<std::string>());
      else if (other.written == "mask flag")
        entry.flag = ValueOf(*primitives[other.slots[0]]).get<bool>();
    }
    store_.masks.push_back(std::move(entry));
  }

  // A DDS file is stored as it is; any other picture is converted. A painted mask must
  // have its picture's proportions, or it would be stretched over the wrong places.
  std::vector<uint8_t> MaskBytes(const std::vector<uint8_t>& bytes, const std::string& name, const Place& place) const {
    // Recognised by the magic bytes rather than the extension, and kept as is once it decodes; no
    // proportion check applies to it.
    const bool dds = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "DDS ");
    if (dds) {
      if (gfx::DecodeDds(bytes).Empty())
        Fail(place, "mask", Quoted(name) + " is not a DDS texture the player reads");
      return bytes;
    }
    MaskImage mask = MakeMask(bytes);
    if (!mask.error.empty())
      Fail(place, "mask", Quoted(name) + " " + mask.error);
    // Only when the slide's picture is a file whose size is known; a built-in picture skips the
    // check.
    if (picture_) {
      const auto [width, height] = *picture_;
      // Proportions equal within a pixel of rounding either way.
      const uint64_t a = uint64_t{mask.width} * height, b = uint64_t{mask.height} * width;
      const uint64_t slack = std::max<uint64_t>(width, height);
      if ((a > b ? a - b : b - a) > slack) {
        Fail(place, "mask", "the mask " + Quoted(name) + " is " + std::to_string(mask.width) + "x" +
                                std::to_string(mask.height) + " but the picture is " + std::to_string(width) + "x" +
                                std::to_string(height) + "; paint it over the picture at its size");
      }
    }
    return std::move(mask.dds);
  }

  // Two FNV-1a hashes, of the seed and of the seed plus one more byte, give 128 bits: the first
  // fills data1 to data3, the second data4. data3's high nibble is set to 4 and data4[0]'s top two
  // bits to 10, the layout of a version-4 GUID.
  static Guid GuidFrom(const std::vector<uint8_t>& seed) {
    const uint64_t a = Fnv1a(seed);
    std::vector<uint8_t> salted = seed;
    salted.push_back(0x5A);
    const uint64_t b = Fnv1a(salted);
    Guid guid;
    guid.data1 = static_cast<uint32_t>(a >> 32);
    guid.data2 = static_cast<uint16_t>(a >> 16);
    guid.data3 = static_cast<uint16_t>((a & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
      guid.data4[static_cast<size_t>(i)] = static_cast<uint8_t>(b >> (8 * i));
    guid.data4[0] = static_cast<uint8_t>((guid.data4[0] & 0x3F) | 0x80);
    return guid;
  }

  // A string names only the file. An object may also give "name" (used even when empty) and
  // "path", the name the bytes are stored under; both default to the bare file name.
  json TrackNode(const json& source, const std::string& pointer) {
    const Place place{"soundtrack", pointer};
    std::string file, name, storedAs;
    if (source.is_string()) {
      file = source.get<std::string>();
    } else if (source.is_object() && source.contains("file")) {
      CheckKeys(source, place, {"file", "name", "path"});
      file = *TextMember(source, "file", place, "soundtrack");
      name = TextMember(source, "name", place, "soundtrack").value_or("");
      storedAs = TextMember(source, "path", place, "soundtrack").value_or("");
    } else {
      Fail(place, "", "a soundtrack entry is a file name or {\"file\": ..., \"name\": ...}");
    }
    payloads_.push_back(ReadInput(place, "", file));
    const std::string base = fs::path(file).filename().string();
    DS_AudioFile track;
    json node = RecordItem(track);
    // Every string primitive of a fresh audio file receives the name, and every blob primitive the
    // stored path and payload index.
    for (json* primitive : Primitives(node, false)) {
      if (KindOf(*primitive) == "string")
        ValueOf(*primitive) = source.is_object() && source.contains("name") ? name : base;
      else if (KindOf(*primitive) == "blob")
        ValueOf(*primitive) = json{{"path", storedAs.empty() ? base : storedAs}, {"payload", payloads_.size() - 1}};
    }
    return node;
  }

  const SourceText& text_;
  fs::path sourceFile_;
  fs::path dir_;
  fs::path folder_;
  const SourceOptions& options_;
  LibraryNames library_;
  StoredResources store_;
  // Each stored link with its bytes, so the same file is stored once and different files get
  // distinct keys.
  std::map<FileLinkValue, std::vector<uint8_t>> linked_;
  // Indexed by the {"payload": i} records in the nodes.
  std::vector<std::vector<uint8_t>> payloads_;
  std::vector<fs::path> inputs_;
  // Width and height of the current slide's picture file, used by MaskBytes.
  std::optional<std::pair<uint32_t, uint32_t>> picture_;
  size_t slideIndex_ = 0;
  std::string slideLabel_;
  std::set<std::string> names_;
};

}  // namespace

// An object with "slides" and without "show" counts as a scene source; one with "show" does not.
bool IsSceneSource(const json& root) {
  return root.is_object() && root.contains("slides") && !root.contains("show");
}

PackedSource PackSourceText(std::string_view text, const fs::path& sourceFile, const SourceOptions& options) {
  SourceText parsed;
  try {
    parsed = ParseSourceText(text);
  } catch (const SourceSyntaxError& error) {
    // Syntax errors carry their own line, reported in the same "file:line: " form as Packer's
    // messages.
    throw SourceError(sourceFile.string() + ":" + std::to_string(error.line) + ": " + error.message);
  }
  PackedSource packed = Packer(parsed, sourceFile, options).Pack();
  // The source file comes first in inputs, ahead of the files it names.
  packed.inputs.insert(packed.inputs.begin(), sourceFile);
  return packed;
}

PackedSource PackSource(const fs::path& sourceFile, const SourceOptions& options) {
  std::ifstream in(sourceFile, std::ios::binary);
  if (!in)
    throw SourceError("cannot read " + sourceFile.string());
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return PackSourceText(text, sourceFile, options);
}

std::vector<std::string> EffectTypeNames() {
  std::vector<std::string> names;
  for (const ClassTable& table : EffectTables())
    names.push_back(table.type);
  return names;
}

// An explicit file wins; otherwise "common_res.qlib" is looked up among the data files. A file
// that cannot be found, opened or parsed gives none instead of an exception.
std::optional<ResourceLibrary> LoadBuiltInLibrary(const std::optional<fs::path>& file) {
  const std::optional<fs::path> path = file ? file : FindDataFile("common_res.qlib");
  if (!path)
    return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in)
    return std::nullopt;
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  try {
    return ResourceLibrary::Parse(bytes);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

}  // namespace tools
