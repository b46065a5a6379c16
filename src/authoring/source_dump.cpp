// A document printed as a scene source: every object's fields compared with what a fresh
// object of its class writes, payloads written as files a person can open.

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <set>

#include "authoring/class_table.h"
#include "authoring/json_document.h"
#include "authoring/scene_source.h"
#include "scene/audio_file.h"
#include "scene/slide_container.h"
#include "scene/slide_show.h"

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace tools {
namespace {

// Reads the text two characters at a time as hex bytes, so "0aff" gives {0x0A, 0xFF}; a last odd
// character is not read, and std::stoi throws on a pair that is not hex.
std::vector<uint8_t> FromHexText(const std::string& text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// A file name made from a stored path that may come from another system ("C:\a\b.jpg").
std::string BaseName(const std::string& stored) {
  // Both separators count, so "C:\a\b.jpg" gives "b.jpg". Colons and NULs become underscores, and
  // "." or ".." give an empty name, which Export replaces with a payload name.
  const size_t slash = stored.find_last_of("/\\");
  std::string name = slash == std::string::npos ? stored : stored.substr(slash + 1);
  std::replace_if(name.begin(), name.end(), [](char c) { return c == ':' || c == '\0'; }, '_');
  return name == "." || name == ".." ? "" : name;
}

// Lower-cases letters and digits and turns each run of anything else into one dash, with none at
// either end: "Lake  Water!" gives "lake-water". Text without letters or digits gives "".
std::string Slug(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c))
      out += static_cast<char>(std::tolower(c));
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-')
    out.pop_back();
  return out;
}

// Used once per dump: Write walks the slides and soundtrack, and each lookup records which store
// entries, per-frame lists and masks it named. NoteLeftOvers therefore runs last, when those sets
// are complete.
class SourceWriter {
 public:
  SourceWriter(const DocumentContents& contents, const SourceDumpOptions& options, std::vector<std::string>* notes)
      : contents_(contents), options_(options), notes_(notes) {
    // Maps built-in ids to the names the source uses. An id that occurs more than once in the
    // library gets no name and is written as {"builtin": id}. A name is the stem when no other
    // entry shares it, else the whole file name: "light.png" and "light.jpg" are both kept whole.
    if (options.builtIn) {
      std::map<std::string, int> stems;
      for (const auto& entry : options.builtIn->entries())
        ++stems[fs::path(ToUtf8(entry.blob.name)).stem().string()];
      std::map<uint32_t, int> ids;
      for (const auto& entry : options.builtIn->entries())
        ++ids[entry.id];
      for (const auto& entry : options.builtIn->entries()) {
        const std::string name = ToUtf8(entry.blob.name);
        const std::string stem = fs::path(name).stem().string();
        if (ids[entry.id] == 1)
          libraryNames_[entry.id] = stems[stem] == 1 ? stem : name;
      }
    }
  }

  // The signature is written only when it differs from a default-constructed document's, and the
  // soundtrack only when it has tracks.
  json Write() {
    json source = json::object();
    if (contents_.signature != DocumentContents().signature)
      source["signature"] = ToUtf8(contents_.signature);
    json slides = json::array();
    for (const auto& slide : contents_.show->slides)
      slides.push_back(Slide(*slide));
    source["slides"] = std::move(slides);
    json tracks = json::array();
    for (const auto& track : contents_.show->soundtrack)
      tracks.push_back(Track(*track));
    if (!tracks.empty())
      source["soundtrack"] = std::move(tracks);
    NoteLeftOvers();
    return source;
  }

 private:
  // The slide's own fields come unflattened from the slide table. A child with a class is the
  // layer, and its type is written only when it is not "picture", the one the reader assumes. List
  // children become arrays, skipped when empty: "first constructors" goes to "effects" and any
  // other list to "sounds".
  json Slide(const DS_SlideContainer& slide) {
    const json tree = RecordItem(slide);
    json out = json::object();
    Fields(tree, SlideTable(), false, "", out);
    for (const json& child : tree.at("fields")) {
      if (child.contains("class")) {
        const ClassTable* layer = FindByClass(LayerTables(), child.at("class").get<std::string>());
        if (layer->type != "picture")
          out["layer"] = layer->type;
        Fields(child, *layer, true, "", out);
      }
    }
    for (const json& child : tree.at("fields")) {
      const std::string list = child.value("list", "");
      if (list.empty() || child.at("items").empty())
        continue;
      json objects = json::array();
      for (const json& item : child.at("items"))
        objects.push_back(Object(item));
      out[list == "first constructors" ? "effects" : "sounds"] = std::move(objects);
    }
    return out;
  }

  // A string primitive called "name" names the object. That name, or the type when it is empty,
  // becomes the owner that mask file names are made from.
  json Object(const json& tree) {
    const ClassTable* table = FindByClass(EffectTables(), tree.at("class").get<std::string>());
    json out = json{{"type", table->type}};
    std::string name;
    for (const json* primitive : Primitives(tree, true)) {
      if (primitive->value("name", "") == "name" && KindOf(*primitive) == "string")
        name = ValueOf(*primitive).get<std::string>();
    }
    Fields(tree, *table, true, name.empty() ? table->type : name, out);
    // The type and the name say which object this is: they come first.
    if (out.contains("name")) {
      // The ordered json keeps insertion order, so assigning "type" and "name" again in the loop
      // leaves them in first place.
      json ordered{{"type", table->type}, {"name", out.at("name")}};
      for (const auto& [key, value] : out.items())
        ordered[key] = value;
      return ordered;
    }
    return out;
  }

  // The fields of `tree` that differ from the class's defaults.
  void Fields(const json& tree, const ClassTable& table, bool flatten, const std::string& owner, json& out) {
    // The values and the fresh object's values are flattened the same way, so each slot number in
    // the table points at the same primitive in both.
    const auto values = Primitives(tree, flatten);
    const auto defaults = Primitives(table.tree, flatten);
    for (const SourceField& field : table.fields) {
      // A mask is written whenever its data is in the store, whether or not the GUID matches the
      // default.
      if (field.shape == SourceField::Shape::kMask) {
        const std::string guid = ValueOf(*values[field.slots[0]]).get<std::string>();
        if (json mask = Mask(guid, owner); !mask.is_null())
          out["mask"] = std::move(mask);
        continue;
      }
      // A field of several slots (a tuple, a link) is written whole if any one slot differs.
      bool same = true;
      for (size_t slot : field.slots)
        same = same && ValueOf(*values[slot]) == ValueOf(*defaults[slot]);
      if (same)
        continue;
      switch (field.shape) {
        case SourceField::Shape::kValue:
          out[field.name] = Scalar(*values[field.slots[0]]);
          break;
        case SourceField::Shape::kTuple: {
          json list = json::array();
          for (size_t slot : field.slots)
            list.push_back(Scalar(*values[slot]));
          out[field.name] = std::move(list);
          break;
        }
        // Slot 0 holds the path text and slot 1 the integer key.
        case SourceField::Shape::kLink:
          out[field.name] = LinkPair({FromUtf8(ValueOf(*values[field.slots[0]]).get<std::string>()),
                                      ValueOf(*values[field.slots[1]]).get<int64_t>()});
          break;
        case SourceField::Shape::kMask:
          break;
      }
    }
  }

  // Link records go through LinkRecord and floats are shortened. Anything else, including a float
  // that is not a number, is returned as stored.
  json Scalar(const json& primitive) {
    if (KindOf(primitive) == "link")
      return LinkRecord(ValueOf(primitive));
    if (KindOf(primitive) == "float" && ValueOf(primitive).is_number())
      return ShortestFloat(ValueOf(primitive).get<float>());
    return ValueOf(primitive);
  }

  // The shortest decimal that reads back as the same float ("0.05", not 0.0500000007).
  static json ShortestFloat(float value) {
    // std::to_chars without a precision gives the shortest text that reads back as the same float,
    // so 0.05f becomes "0.05" and then the double 0.05.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::stod(std::string(text, result.ptr));
  }

  // Cases in order: an empty record gives "". A built-in reference with no hex and no name gives
  // the library name. Inline hex with no library or id is exported, and is a plain path when the
  // file keeps the stored name. Anything else is kept as it is.
  json LinkRecord(const json& record) {
    const std::string library = record.value("library", "");
    const std::string name = record.value("name", "");
    const std::string hex = record.value("hex", "");
    const uint32_t id = record.value("id", 0u);
    if (library.empty() && name.empty() && hex.empty() && id == 0)
      return "";
    if (hex.empty() && IsBuiltInLibraryName(FromUtf8(library)) && name.empty())
      return BuiltIn(id);
    if (!hex.empty() && library.empty() && id == 0) {
      const std::string file = Export(FromHexText(hex), BaseName(name));
      if (fs::path(file).filename().string() == name)
        return file;
      return json{{"file", file}, {"name", name}};
    }
    return json{{"id", id}, {"library", library}, {"name", name}};
  }

  // Falls back to {"builtin": id} for ids left out of libraryNames_ (absent, or shared in the
  // library).
  json BuiltIn(uint32_t id) const {
    const auto found = libraryNames_.find(id);
    if (found != libraryNames_.end())
      return found->second;
    return json{{"builtin", id}};
  }

  // Tried in order: an empty link, a built-in key in uint32 range, an image of several frames,
  // then a store entry of exactly one inline record named after the link path. Anything else is
  // left as path and key. Key 1 is left out as the usual one: {"lake.jpg", 1} stored as "lake.jpg"
  // becomes just "assets/lake.jpg".
  json LinkPair(const FileLinkValue& link) {
    if (link.path.empty() && link.key == 0)
      return "";
    if (IsBuiltInLibraryName(link.path) && link.key >= 0 && link.key <= UINT32_MAX)
      return BuiltIn(static_cast<uint32_t>(link.key));
    const StoredResources& stored = contents_.store->stored();
    if (json frames = Frames(link); !frames.is_null())
      return frames;
    for (const auto* section : {&stored.images, &stored.effects}) {
      for (const auto& [entryLink, records] : *section) {
        if (entryLink != link || records.size() != 1 || records[0].data.empty() ||
            !records[0].library.empty() || records[0].id != 0 || records[0].name != link.path)
          continue;
        // Marked so that NoteLeftOvers does not report this entry.
        usedLinks_.insert(link);
        const std::string path = ToUtf8(link.path);
        const std::string file = Export(records[0].data, BaseName(path));
        if (link.key == 1 && fs::path(file).filename().string() == path)
          return file;
        json out{{"file", file}};
        if (link.key != 1)
          out["key"] = link.key;
        if (fs::path(file).filename().string() != path)
          out["path"] = path;
        return out;
      }
    }
    return json{{"path", ToUtf8(link.path)}, {"key", link.key}};
  }

  // An image of several frames, each a file, with its per-frame values when it has them.
  json Frames(const FileLinkValue& link) {
    // Only entries with two or more records count. One record that is not inline data returns null
    // for the whole image; LinkPair's single-record check then fails too, so the link ends as path
    // and key.
    const StoredResources& stored = contents_.store->stored();
    for (const auto& [entryLink, records] : stored.images) {
      if (entryLink != link || records.size() < 2)
        continue;
      json files = json::array();
      for (const ResourceLink& record : records) {
        if (record.data.empty() || !record.library.empty() || record.id != 0)
          return nullptr;
        files.push_back(Export(record.data, BaseName(ToUtf8(record.name))));
      }
      usedLinks_.insert(link);
      json out{{"frames", std::move(files)}, {"path", ToUtf8(link.path)}};
      if (link.key != 1)
        out["key"] = link.key;
      // Per-frame values are matched by the same link and marked used, so they are not reported as
      // left over.
      for (const auto& [valuesLink, values] : stored.frameLists) {
        if (valuesLink == link) {
          usedFrameLists_.insert(link);
          json list = json::array();
          for (float value : values)
            list.push_back(ShortestFloat(value));
          out["values"] = std::move(list);
        }
      }
      return out;
    }
    return nullptr;
  }

  // The file is named after the owner: owner "Lake" gives "lake-mask.dds", an empty slug gives
  // "brush-mask.dds". A second mask with the same owner gets "-2" from Export.
  json Mask(const std::string& guidText, const std::string& owner) {
    for (const MaskEntry& mask : contents_.store->stored().masks) {
      if (ToUtf8(mask.guid.ToString()) != guidText || mask.blob.data.empty())
        continue;
      usedMasks_.insert(guidText);
      const std::string slug = Slug(owner);
      return Export(mask.blob.data, (slug.empty() ? "brush" : slug) + "-mask.dds");
    }
    return nullptr;
  }

  // The file is named after the stored source name, or the track name when that gives nothing. The
  // result is a plain path only when the name and the stored path both equal the file's base name,
  // and "path" is added only when the stored name differs.
  json Track(const DS_AudioFile& track) {
    const std::string stored = ToUtf8(track.source.name);
    const std::string name = ToUtf8(track.name);
    const std::string file = Export(track.source.data, BaseName(stored).empty() ? BaseName(name) : BaseName(stored));
    const std::string base = fs::path(file).filename().string();
    if (name == base && stored == base)
      return file;
    json out{{"file", file}, {"name", name}};
    if (stored != base)
      out["path"] = stored;
    return out;
  }

  // Writes bytes under `name` in the asset folder (another name when a different file of
  // this dump already has it) and returns the path the source names it by.
  std::string Export(const std::vector<uint8_t>& bytes, std::string name) {
    // An unnamed payload gets the low 32 bits of its FNV-1a hash as a name:
    // "payload-<number>.bin".
    if (name.empty())
      name = "payload-" + std::to_string(Fnv1a(bytes) & 0xFFFFFFFF) + ".bin";
    const fs::path stem = fs::path(name).stem();
    const std::string ext = fs::path(name).extension().string();
    // The same name with the same bytes reuses the file. Different bytes try "stem-2.ext",
    // "stem-3.ext" and so on, so two different "a.jpg" become "a.jpg" and "a-2.jpg".
    for (int n = 2;; ++n) {
      const auto written = written_.find(name);
      if (written == written_.end() || written->second == bytes)
        break;
      name = stem.string() + "-" + std::to_string(n) + ext;
    }
    // written_ only knows this dump's files, so a file already in the asset folder under that name
    // is truncated and replaced. A failed write throws std::runtime_error, not SourceError.
    if (!written_.count(name)) {
      fs::create_directories(options_.assetDir);
      const fs::path path = options_.assetDir / name;
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out)
        throw std::runtime_error("cannot write " + path.string());
      written_.emplace(name, bytes);
    }
    // The path is made relative to the source folder, or to the working folder when none is given,
    // and uses forward slashes so the source reads the same on any system.
    const fs::path base = options_.sourceDir.empty() ? fs::current_path() : options_.sourceDir;
    return fs::proximate(fs::absolute(options_.assetDir / name), fs::absolute(base)).generic_string();
  }

  void Note(const std::string& text) {
    if (notes_)
      notes_->push_back(text);
  }

  void NoteLeftOvers() {
    const StoredResources& stored = contents_.store->stored();
    for (const auto* section : {&stored.images, &stored.effects}) {
      for (const auto& [link, records] : *section) {
        // Built-in library entries are never reported: a source names them by name, not by file.
        if (!usedLinks_.count(link) && !IsBuiltInLibraryName(link.path))
          Note("the store entry " + ToUtf8(link.path) + " (key " + std::to_string(link.key) + ") is left out: no field names it as a single file");
      }
    }
    for (const auto& [link, values] : stored.frameLists) {
      if (!usedFrameLists_.count(link))
        Note("the per-frame values of " + ToUtf8(link.path) + " are left out: no image of several frames has them");
    }
    for (const MaskEntry& mask : stored.masks) {
      if (!usedMasks_.count(ToUtf8(mask.guid.ToString())))
        Note("the mask " + ToUtf8(mask.guid.ToString()) + " is left out: no brush uses it");
    }
  }

  const DocumentContents& contents_;
  const SourceDumpOptions& options_;
  std::vector<std::string>* notes_;
  // Built-in id to the short name a source uses for it.
  std::map<uint32_t, std::string> libraryNames_;
  // Exported file name to its bytes, so Export can reuse a name for equal bytes and pick another
  // for different ones.
  std::map<std::string, std::vector<uint8_t>> written_;
  std::set<FileLinkValue> usedLinks_;
  std::set<FileLinkValue> usedFrameLists_;
  std::set<std::string> usedMasks_;
};

// Scalars, and containers with no non-empty structured child, print on one line through dump, so a
// tuple like [1, 2, 3] stays flat. Objects of at most three scalars without "type" also stay flat
// ({"file": "a.jpg", "key": 2}). Everything else gets one member per line, indented two spaces per
// depth, so each effect is spread out.
void PrintValue(const json& value, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
  const bool nested = (value.is_object() && !value.empty()) ||
                      (value.is_array() && std::any_of(value.begin(), value.end(), [](const json& v) {
                         return v.is_structured() && !v.empty();
                       }));
  if (!nested) {
    out += value.dump();
    return;
  }
  const bool object = value.is_object();
  // Small objects of scalars (a file with its key) stay on one line.
  if (object && value.size() <= 3 &&
      std::none_of(value.begin(), value.end(), [](const json& v) { return v.is_structured(); }) &&
      !value.contains("type")) {
    out += value.dump();
    return;
  }
  out += object ? "{\n" : "[\n";
  size_t i = 0;
  for (const auto& [key, child] : value.items()) {
    out += indent;
    if (object)
      out += json(key).dump() + ": ";
    PrintValue(child, depth + 1, out);
    out += ++i < value.size() ? ",\n" : "\n";
  }
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + (object ? "}" : "]");
}

}  // namespace

// A fresh writer per call, so exported names are kept apart only within one dump.
json DumpSource(const DocumentContents& contents, const SourceDumpOptions& options, std::vector<std::string>* notes) {
  return SourceWriter(contents, options, notes).Write();
}

// A newline ends the text, after the closing bracket.
std::string PrintSource(const json& source) {
  std::string out;
  PrintValue(source, 0, out);
  out += "\n";
  return out;
}

}  // namespace tools
