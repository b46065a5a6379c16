/*
 * Reads what a freshly constructed registered object writes, recorded as a JSON tree, as named
 * source fields. Collect gathers the tree's primitive nodes in stream order, and MakeClassTable
 * groups their positions into value, tuple, link and mask fields and folds repeated writes of one
 * value into copies. It rejects a class that writes a list when flattened, or two fields under one
 * source name. The per-registry tables are built once, on first use, and sorted by type; Nearest
 * picks a close field name by edit distance.
 */
#include "authoring/class_table.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "authoring/json_document.h"
#include "document/factory.h"
#include "scene/image_layer.h"
#include "scene/slide_container.h"

using json = nlohmann::ordered_json;

namespace tools {
namespace {

// A primitive is any object node with neither a "class" nor a "list" key. Only the top object's
// own fields are walked unless `flatten` is set, in which case nested objects are entered too.
template <class Json, class Out>
void Collect(Json& node, bool flatten, bool top, std::vector<Out>& out) {
  if (node.is_array()) {
    return;  // an entry of a list
  }
  // Lists and everything under them are left out; MakeClassTable rejects them beforehand when
  // flattening.
  if (node.contains("list"))
    return;
  if (node.contains("class")) {
    if (!top && !flatten)
      return;
    for (auto& child : node.at("fields"))
      Collect(child, flatten, false, out);
    return;
  }
  out.push_back(&node);
}

// Each reader's default object is recorded and flattened, so one class that writes a list makes
// the whole call throw. The result is ordered by type name, not by registry key.
template <class Reader>
std::vector<ClassTable> TablesOf(const std::map<ds_string, const Reader*>& registry) {
  std::vector<ClassTable> tables;
  for (const auto& [name, reader] : registry) {
    const auto object = reader->CreateDefault();
    tables.push_back(MakeClassTable(reader->typeName(), RecordItem(*object), true));
  }
  std::sort(tables.begin(), tables.end(),
            [](const ClassTable& a, const ClassTable& b) { return a.type < b.type; });
  return tables;
}

bool HasList(const json& node) {
  if (!node.is_object())
    return false;
  if (node.contains("list"))
    return true;
  if (node.contains("class")) {
    return std::any_of(node.at("fields").begin(), node.at("fields").end(),
                       [](const json& child) { return HasList(child); });
  }
  return false;
}

// Levenshtein distance kept in one row: row[j] is the distance between the first i characters of a
// and the first j of b, and diagonal carries the previous row's row[j - 1]. Example: "fade" and
// "face" give 1.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<json*> Primitives(json& tree, bool flatten) {
  std::vector<json*> out;
  Collect(tree, flatten, true, out);
  return out;
}

std::vector<const json*> Primitives(const json& tree, bool flatten) {
  std::vector<const json*> out;
  Collect(tree, flatten, true, out);
  return out;
}

// The first key other than "name"; the recorder writes one such key per primitive. Gives "" for a
// node with no other key, for which ValueOf's at() then throws.
std::string KindOf(const json& primitive) {
  for (const auto& [key, value] : primitive.items()) {
    if (key != "name")
      return key;
  }
  return "";
}

const json& ValueOf(const json& primitive) {
  return primitive.at(KindOf(primitive));
}

json& ValueOf(json& primitive) {
  return primitive.at(KindOf(primitive));
}

std::string SourceName(std::string_view written) {
  std::string name(written);
  std::replace(name.begin(), name.end(), ' ', '_');
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

ClassTable MakeClassTable(std::string type, json tree, bool flatten) {
  ClassTable table;
  table.type = std::move(type);
  table.className = tree.at("class").get<std::string>();
  // Checked first because Primitives silently skips lists.
  if (flatten && HasList(tree))
    throw std::logic_error(table.className + " writes a list, which a scene source cannot hold");
  const auto primitives = Primitives(tree, flatten);
  for (size_t i = 0; i < primitives.size(); ++i) {
    const json& node = *primitives[i];
    const std::string kind = KindOf(node);
    const std::string written = node.value("name", "");
    // An unnamed primitive extends the field before it into a tuple: a named int followed by three
    // unnamed ones gives one kTuple field with four slots.
    if (written.empty()) {
      if (table.fields.empty())
        throw std::logic_error(table.className + " writes an unnamed first field");
      table.fields.back().slots.push_back(i);
      table.fields.back().shape = SourceField::Shape::kTuple;
      continue;
    }
    SourceField* previous = table.fields.empty() ? nullptr : &table.fields.back();
    // An int64 named "key" directly after a lone string value field makes that field a two-slot
    // kLink and gets no field of its own.
    if (written == "key" && kind == "int64" && previous &&
        previous->shape == SourceField::Shape::kValue && previous->slots.size() == 1 &&
        KindOf(*primitives[previous->slots[0]]) == "string") {
      previous->shape = SourceField::Shape::kLink;
      previous->slots.push_back(i);
      continue;
    }
    const auto same = std::find_if(table.fields.begin(), table.fields.end(), [&](const SourceField& f) {
      return f.written == written && f.shape == SourceField::Shape::kValue && f.slots.size() == 1 &&
             KindOf(*primitives[f.slots[0]]) == kind;
    });
    // A repeat of a lone value field with the same written name and kind becomes a copy. The
    // exception is when the next primitive is unnamed: then it begins a tuple, becomes a new
    // field, and the name check below rejects it.
    if (same != table.fields.end() && !(i + 1 < primitives.size() && !primitives[i + 1]->contains("name"))) {
      same->copies.push_back(i);
      continue;
    }
    SourceField field;
    field.written = written;
    field.slots.push_back(i);
    if (written == "mask id" && kind == "string") {
      field.shape = SourceField::Shape::kMask;
      field.name = "mask";
    } else {
      field.name = SourceName(written);
    }
    table.fields.push_back(std::move(field));
  }
  // Names are compared after SourceName, so "a b" and "a_b" collide.
  std::set<std::string> names;
  for (const SourceField& field : table.fields) {
    if (!names.insert(field.name).second) {
      throw std::logic_error(table.className + " writes two fields named \"" + field.written +
                             "\"");
    }
  }
  table.tree = std::move(tree);
  return table;
}

const SourceField* ClassTable::Find(std::string_view name) const {
  for (const SourceField& field : fields) {
    if (field.name == name)
      return &field;
  }
  return nullptr;
}

std::vector<std::string> ClassTable::FieldNames() const {
  std::vector<std::string> names;
  for (const SourceField& field : fields)
    names.push_back(field.name);
  return names;
}

const std::vector<ClassTable>& EffectTables() {
  // A function-local static, built on first call; if MakeClassTable throws, the exception
  // propagates and the next call tries again.
  static const std::vector<ClassTable> tables = TablesOf(GetConstructorRegistry());
  return tables;
}

const std::vector<ClassTable>& LayerTables() {
  static const std::vector<ClassTable> tables = TablesOf(GetLayerRegistry());
  return tables;
}

// A default slide gets a default "DS_2D_Light" layer before recording. The walk is not flattened,
// so only the slide's own primitives become fields and its lists are allowed.
const ClassTable& SlideTable() {
  static const ClassTable table = [] {
    const auto& [name, reader] = *GetSlideRegistry().find(u"DS_SlideContainer");
    auto slide = reader->CreateDefault();
    const auto& [layerName, layerReader] = *GetLayerRegistry().find(u"DS_2D_Light");
    slide->layer.Reset(layerReader->CreateDefault().release());
    return MakeClassTable(reader->typeName(), RecordItem(*slide), false);
  }();
  return table;
}

const ClassTable* FindByType(const std::vector<ClassTable>& tables, std::string_view type) {
  for (const ClassTable& table : tables) {
    if (table.type == type)
      return &table;
  }
  return nullptr;
}

const ClassTable* FindByClass(const std::vector<ClassTable>& tables, std::string_view className) {
  for (const ClassTable& table : tables) {
    if (table.className == className)
      return &table;
  }
  return nullptr;
}

std::string Nearest(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  // Accepts a distance of at most max(2, size / 3): 2 for a 4-letter word, 4 for a 12-letter one.
  // Ties keep the earliest candidate; the result is "" when none is close enough.
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& candidate : candidates) {
    const size_t distance = EditDistance(word, candidate);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  return best;
}

}  // namespace tools
