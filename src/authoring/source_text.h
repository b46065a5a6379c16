#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tools {

// JSON text read with the line of every key and array element, so that a message about a
// value can say where it is. Comments (// and /* */) are allowed.
struct SourceText {
  nlohmann::ordered_json root;
  // JSON pointer ("/slides/0/effects/1/speed") -> 1-based line.
  std::map<std::string, int> lines;

  // The line of `pointer`, or of its nearest ancestor that has one; 1 for none.
  int LineOf(const std::string& pointer) const;
};

// Raised for text that is not JSON; `line` is where the parser stopped.
struct SourceSyntaxError {
  int line = 1;
  std::string message;
};

// Parses `text`; throws SourceSyntaxError.
SourceText ParseSourceText(std::string_view text);

// Appends a key or an index to a JSON pointer, escaped as RFC 6901 wants.
std::string PointerTo(const std::string& parent, std::string_view key);
std::string PointerTo(const std::string& parent, size_t index);

}  // namespace tools
