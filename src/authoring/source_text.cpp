#include "authoring/source_text.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

using json = nlohmann::ordered_json;

namespace tools {
namespace {

// A character iterator that remembers the last character the parser looked at: the SAX
// interface says what was read but not where.
class TrackingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* at, const char** seen) : at_(at), seen_(seen) {}
  reference operator*() const {
    *seen_ = at_;
    return *at_;
  }
  TrackingIterator& operator++() {
    ++at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++at_;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const TrackingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  const char** seen_;
};

// Builds the document like nlohmann's own DOM parser and notes lines on the way.
class LineNotingBuilder final : public nlohmann::json_sax<json> {
 public:
  LineNotingBuilder(std::string_view text, const char** seen, SourceText& out)
      : text_(text), seen_(seen), out_(out) {}

  bool null() override { return Value(nullptr); }
  bool boolean(bool v) override { return Value(v); }
  bool number_integer(number_integer_t v) override { return Value(v); }
  bool number_unsigned(number_unsigned_t v) override { return Value(v); }
  bool number_float(number_float_t v, const string_t&) override { return Value(v); }
  bool string(string_t& v) override { return Value(v); }
  bool binary(binary_t& v) override { return Value(json::binary(v)); }

  bool start_object(std::size_t) override { return Open(json::object()); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& key) override {
    key_ = key;
    Note(NextPointer());
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    SourceSyntaxError failure;
    failure.line = LineAt(std::min(position, text_.size()));
    std::string message = error.what();
    // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..."
    const size_t colon = message.find(": ");
    failure.message = colon == std::string::npos ? message : message.substr(colon + 2);
    throw failure;
  }

 private:
  // The parser only moves forward, so the lines are counted from where the last count
  // stopped; counting from the start each time would take a time that grows with the
  // square of the text.
  int LineAt(size_t offset) {
    offset = std::min(offset, text_.size());
    if (offset < countedTo_) {
      countedTo_ = 0;
      countedLines_ = 1;
    }
    countedLines_ += static_cast<int>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(countedTo_),
                                                 text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    countedTo_ = offset;
    return countedLines_;
  }
  int Line() { return *seen_ ? LineAt(static_cast<size_t>(*seen_ - text_.data())) : 1; }

  // Notes the line of a key or an element. A scene source holds a few hundred values with
  // short names; past many more, or past long names, a message points at the nearest
  // value noted before, and what the notes take stays bounded by the text's size.
  static constexpr size_t kMostNotes = 1 << 16;
  static constexpr size_t kLongestPointer = 512;

  void Note(const std::optional<std::string>& pointer) {
    if (pointer && out_.lines.size() < kMostNotes)
      out_.lines[*pointer] = Line();
  }

  // The pointer of the next value of the open container; none past the longest noted.
  std::optional<std::string> NextPointer() const {
    const std::optional<std::string>& parent = pointers_.back();
    if (!parent)
      return std::nullopt;
    const json& container = *stack_.back();
    std::string pointer = container.is_array() ? PointerTo(*parent, container.size()) : PointerTo(*parent, key_);
    if (pointer.size() > kLongestPointer)
      return std::nullopt;
    return pointer;
  }

  // Places a value in the open container and returns it, with its pointer.
  std::pair<json*, std::optional<std::string>> Place(json value) {
    if (stack_.empty()) {
      out_.root = std::move(value);
      return {&out_.root, ""};
    }
    json& parent = *stack_.back();
    std::optional<std::string> pointer = NextPointer();
    if (parent.is_array()) {
      Note(pointer);
      parent.push_back(std::move(value));
      return {&parent.back(), std::move(pointer)};
    }
    // The fields of an object are kept in order, so each one is found by a search: a bound
    // on their number keeps a text of many fields from taking a time that grows with its
    // square. Real objects have tens.
    constexpr size_t kMostFields = 1024;
    if (parent.size() >= kMostFields && !parent.contains(key_))
      throw SourceSyntaxError{Line(), "an object with more than " + std::to_string(kMostFields) + " fields"};
    json& slot = parent[key_];
    slot = std::move(value);
    return {&slot, std::move(pointer)};
  }

  bool Value(json value) {
    Place(std::move(value));
    return true;
  }
  // Real sources nest a few levels; a bound keeps every walk over the parsed value (copies,
  // messages that print it) from running out of stack.
  bool Open(json container) {
    constexpr size_t kDeepest = 64;
    if (stack_.size() >= kDeepest)
      throw SourceSyntaxError{Line(), "lists and objects nested more than " + std::to_string(kDeepest) + " deep"};
    auto [node, pointer] = Place(std::move(container));
    stack_.push_back(node);
    pointers_.push_back(std::move(pointer));
    return true;
  }
  bool Close() {
    stack_.pop_back();
    pointers_.pop_back();
    return true;
  }

  std::string_view text_;
  const char** seen_;
  SourceText& out_;
  std::vector<json*> stack_;
  std::vector<std::optional<std::string>> pointers_{std::string()};
  std::string key_;
  size_t countedTo_ = 0;
  int countedLines_ = 1;
};

}  // namespace

int SourceText::LineOf(const std::string& pointer) const {
  std::string at = pointer;
  while (!at.empty()) {
    const auto found = lines.find(at);
    if (found != lines.end())
      return found->second;
    at.erase(at.rfind('/'));
  }
  return 1;
}

SourceText ParseSourceText(std::string_view text) {
  SourceText out;
  const char* seen = nullptr;
  LineNotingBuilder builder(text, &seen, out);
  const TrackingIterator begin(text.data(), &seen);
  const TrackingIterator end(text.data() + text.size(), &seen);
  json::sax_parse(begin, end, &builder, nlohmann::detail::input_format_t::json, true,
                  /*ignore_comments=*/true);
  return out;
}

std::string PointerTo(const std::string& parent, std::string_view key) {
  std::string escaped;
  for (char c : key) {
    if (c == '~')
      escaped += "~0";
    else if (c == '/')
      escaped += "~1";
    else
      escaped += c;
  }
  return parent + "/" + escaped;
}

std::string PointerTo(const std::string& parent, size_t index) {
  return parent + "/" + std::to_string(index);
}

}  // namespace tools
