#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One field of a scene source: one or more stored primitives that a class writes under
// one name.
struct SourceField {
  enum class Shape {
    kValue,  // one primitive
    kTuple,  // a named primitive and the unnamed ones after it (a rectangle): an array
    kLink,   // a path string and its "key": a file, a built-in resource or nothing
    kMask,   // a brush's mask GUID: in the source, the mask image
  };
  std::string name;     // as the source spells it: the written name, "_" for " " and "-"
  std::string written;  // as the class's Write names it
  Shape shape = Shape::kValue;
  std::vector<size_t> slots;  // positions in the class's primitive list
  // Further positions that hold the same value: a class that writes one member twice
  // (its own copy of the display name and its base section's) has one field.
  std::vector<size_t> copies;
};

// What a freshly constructed object of a class writes, read as source fields: its
// primitives in stream order (its own, those of objects it holds and those of its base
// sections, all flattened), grouped into fields by the names its Write gives.
struct ClassTable {
  std::string type;       // the short type name it registered with
  std::string className;  // as stored
  nlohmann::ordered_json tree;
  std::vector<SourceField> fields;

  const SourceField* Find(std::string_view name) const;
  std::vector<std::string> FieldNames() const;
};

// The primitive nodes of `tree` in stream order. `flatten`: also those of nested objects
// (their own and their base sections); otherwise only the tree's own. Lists are skipped.
std::vector<nlohmann::ordered_json*> Primitives(nlohmann::ordered_json& tree, bool flatten);
std::vector<const nlohmann::ordered_json*> Primitives(const nlohmann::ordered_json& tree,
                                                      bool flatten);
// The kind of a primitive node ("uint", "string", ...) and its value.
std::string KindOf(const nlohmann::ordered_json& primitive);
const nlohmann::ordered_json& ValueOf(const nlohmann::ordered_json& primitive);
nlohmann::ordered_json& ValueOf(nlohmann::ordered_json& primitive);

// Builds the table from a tree. Raises std::logic_error when the class writes two fields
// under one name or a list (which a source cannot express): a fault of the class.
ClassTable MakeClassTable(std::string type, nlohmann::ordered_json tree, bool flatten);

// Tables of the registered classes, made once.
const std::vector<ClassTable>& EffectTables();  // every constructor class
const std::vector<ClassTable>& LayerTables();   // every image layer class
const ClassTable& SlideTable();                 // the slide's own fields
const ClassTable* FindByType(const std::vector<ClassTable>& tables, std::string_view type);
const ClassTable* FindByClass(const std::vector<ClassTable>& tables, std::string_view className);

// The written name as a source spells it.
std::string SourceName(std::string_view written);

// The candidate nearest to `word` when it is close enough to be a slip of the keyboard.
std::string Nearest(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace tools
