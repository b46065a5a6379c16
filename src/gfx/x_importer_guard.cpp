#include "gfx/x_importer_guard.h"

#include <cctype>
#include <cstring>

namespace gfx {
namespace {

constexpr std::size_t kHeaderBytes = 16;

// The importer's tokenizer: in text, words split at white space and at ; , { } (which are
// tokens of their own), with // and # comments; in binary, 16-bit token codes, where names
// and strings carry their text, numbers and lists are skipped, and a code it does not know
// reads as the end (an empty token).
class XTokens {
 public:
  XTokens(std::span<const std::uint8_t> body, bool binary, std::size_t floatBytes)
      : body_(body), binary_(binary), floatBytes_(floatBytes) {}

  std::string Next() { return binary_ ? NextBinary() : NextText(); }

  // Whether a token on the way was a string the importer would read past the model's end.
  bool SawHugeString() const { return hugeString_; }
  // Whether a number on the way could make the importer allocate far more than the model.
  bool SawCountTooLarge() const { return countTooLarge_; }

  // A whole number as the importer's integer reader takes it; nothing where it would stop
  // the import.
  std::optional<std::uint32_t> Int() { return binary_ ? BinaryInt() : TextInt(); }

  std::size_t BytesLeft() const { return Left(); }

  // The text form's face indices may end with a second semicolon, taken right where the
  // last separator ended.
  void SkipSemicolonRightHere() {
    if (!binary_ && at_ < body_.size() && body_[at_] == ';') {
      ++at_;
    }
  }

  // The text form starts on the line after the header.
  void SkipHeaderLine() {
    if (!binary_) {
      SkipLine();
    }
  }

 private:
  std::size_t Left() const { return at_ < body_.size() ? body_.size() - at_ : 0; }

  void SkipLine() {
    while (at_ < body_.size()) {
      const std::uint8_t c = body_[at_++];
      if (c == '\n' || c == '\r') {
        return;
      }
    }
  }

  void SkipSpaceAndComments() {
    while (true) {
      while (at_ < body_.size() && std::isspace(body_[at_])) {
        ++at_;
      }
      if (at_ >= body_.size()) {
        return;
      }
      const bool slashes = body_[at_] == '/' && at_ + 1 < body_.size() && body_[at_ + 1] == '/';
      if (!slashes && body_[at_] != '#') {
        return;
      }
      SkipLine();
    }
  }

  std::string NextText() {
    SkipSpaceAndComments();
    std::string token;
    while (at_ < body_.size() && !std::isspace(body_[at_])) {
      const char c = static_cast<char>(body_[at_]);
      if (c == ';' || c == ',' || c == '{' || c == '}') {
        if (token.empty()) {
          token.push_back(c);
          ++at_;
        }
        break;
      }
      token.push_back(c);
      ++at_;
    }
    CheckCount(token);
    return token;
  }

  // The importer sizes its arrays by the counts it reads before reading their items, and
  // a count is a whole number read with wrap-around, negative ones turned unsigned. A
  // number larger than the model (no count can be: each item takes bytes of it) could make
  // it allocate and clear gigabytes for nothing; only negative numbers of small size give
  // counts of 2^31 and more, which no allocation satisfies (it fails at once).
  void CheckCount(std::string_view token) {
    const bool negative = !token.empty() && token.front() == '-';
    const std::string_view digits = negative ? token.substr(1) : token;
    if (digits.empty() || digits.size() > 64) {
      return;
    }
    std::uint32_t number = 0;
    for (const char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) {
        return;
      }
      number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    CheckCount(number, negative);
  }

  void CheckCount(std::uint32_t number, bool negative = false) {
    if (negative ? number > 0x80000000u : number > body_.size()) {
      countTooLarge_ = true;
    }
  }

  bool StartsWith(std::string_view text) const {
    return Left() >= text.size() && std::memcmp(body_.data() + at_, text.data(), text.size()) == 0;
  }

  bool IsDigitAt(std::size_t at) const { return at < body_.size() && std::isdigit(body_[at]); }

  void SkipDigits() {
    while (IsDigitAt(at_)) {
      ++at_;
    }
  }

  bool StartsWithNoCase(std::string_view text) const {
    if (Left() < text.size()) {
      return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (std::tolower(body_[at_ + i]) != text[i]) {
        return false;
      }
    }
    return true;
  }

  // Where the importer's real-number reader stops: "1.#IND00" and "1.#QNAN0" as some
  // exporters write them, then a sign, "nan" or "inf[inity]", or digits, a decimal point
  // (or comma) and digits, and an exponent. False where it would stop the import.
  bool TextReal() {
    SkipSpaceAndComments();
    if (StartsWith("-1.#IND00") || StartsWith("1.#IND00")) {
      Skip(1, 9);
      return true;
    }
    if (StartsWith("1.#QNAN0")) {
      Skip(1, 8);
      return true;
    }
    if (at_ < body_.size() && (body_[at_] == '-' || body_[at_] == '+')) {
      ++at_;
    }
    if (StartsWithNoCase("nan")) {
      Skip(1, 3);
      return true;
    }
    if (StartsWithNoCase("inf")) {
      Skip(1, 3);
      if (StartsWithNoCase("inity")) {
        Skip(1, 5);
      }
      return true;
    }
    const auto point = [&] {
      return at_ < body_.size() && (body_[at_] == '.' || body_[at_] == ',') && IsDigitAt(at_ + 1);
    };
    if (!IsDigitAt(at_) && !point()) {
      return false;
    }
    SkipDigits();
    if (point()) {
      ++at_;
      SkipDigits();
    }
    if (at_ < body_.size() && (body_[at_] == 'e' || body_[at_] == 'E')) {
      ++at_;
      if (at_ < body_.size() && (body_[at_] == '-' || body_[at_] == '+')) {
        ++at_;
      }
      SkipDigits();
    }
    return true;
  }

  std::uint32_t Word() {
    const std::uint32_t value = body_[at_] | body_[at_ + 1] << 8;
    at_ += 2;
    return value;
  }

  std::uint32_t DoubleWord() {
    std::uint32_t value = 0;
    std::memcpy(&value, body_.data() + at_, 4);
    at_ += 4;
    return value;
  }

  // Skips count items of size bytes; past the end means at the end.
  void Skip(std::uint64_t count, std::uint64_t size) {
    const std::uint64_t bytes = count * size;
    at_ = bytes >= Left() ? body_.size() : at_ + static_cast<std::size_t>(bytes);
  }

  std::string NextBinary() {
    if (Left() < 2) {
      return {};
    }
    const std::uint32_t code = Word();
    switch (code) {
      case 1:
      case 2: {  // a name, a string (and its terminating token)
        if (Left() < 4) {
          return {};
        }
        const std::uint32_t length = DoubleWord();
        // The importer bounds a string's length as a signed number: past 2^31 it copies
        // that many bytes from the model.
        if (code == 2 && length > 0x7FFFFFFF) {
          hugeString_ = true;
        }
        if (length > Left() || length > 0x7FFFFFFF) {
          return {};
        }
        std::string text(reinterpret_cast<const char*>(body_.data() + at_), length);
        Skip(1, std::uint64_t{length} + (code == 2 ? 2 : 0));
        return text;
      }
      case 3:
        if (Left() >= 4) {
          CheckCount(DoubleWord());
        } else {
          Skip(1, 4);
        }
        return "<integer>";
      case 5:
        Skip(1, 16);
        return "<guid>";
      case 6:
      case 7: {
        if (Left() < 4) {
          return {};
        }
        const std::uint32_t count = DoubleWord();
        std::uint32_t read = 0;
        for (; code == 6 && read < count && Left() >= 4; ++read) {
          CheckCount(DoubleWord());
        }
        // What is left of an integer list, or a list of floats of the header's size.
        Skip(count - read, code == 6 ? 4 : floatBytes_);
        return code == 6 ? "<int_list>" : "<flt_list>";
      }
      case 0x0a:
        return "{";
      case 0x0b:
        return "}";
      case 0x13:
        return ",";
      case 0x14:
        return ";";
      case 0x1f:
        return "template";
      default:
        // Other punctuation and the template keywords: tokens that name nothing here.
        if ((code >= 0x0c && code <= 0x12) || (code >= 0x28 && code <= 0x34)) {
          return "<keyword>";
        }
        return {};
    }
  }

 public:
  // A vector of three numbers of the text form as the importer reads it: each number as
  // its real-number reader takes it (where a comma before a digit is a decimal point), then
  // a separator; then one more separator if there is one. False where it would stop.
  bool TextVector3() {
    for (int i = 0; i < 3; ++i) {
      if (!TextReal()) {
        return false;
      }
      const std::string separator = NextText();
      if (separator != "," && separator != ";") {
        return false;
      }
    }
    SkipSpaceAndComments();
    if (at_ < body_.size() && (body_[at_] == ';' || body_[at_] == ',')) {
      ++at_;
    }
    return true;
  }

 private:
  std::optional<std::uint32_t> TextInt() {
    SkipSpaceAndComments();
    const bool negative = at_ < body_.size() && body_[at_] == '-';
    if (negative) {
      ++at_;
    }
    if (at_ >= body_.size() || !std::isdigit(body_[at_])) {
      return std::nullopt;
    }
    std::uint32_t number = 0;
    while (at_ < body_.size() && std::isdigit(body_[at_])) {
      number = number * 10 + (body_[at_++] - '0');
    }
    const std::string separator = NextText();
    if (separator != "," && separator != ";") {
      return std::nullopt;
    }
    return negative ? 0u - number : number;
  }

  std::optional<std::uint32_t> BinaryInt() {
    if (count_ == 0 && Left() >= 2) {
      const std::uint32_t code = Word();
      count_ = code == 6 && Left() >= 4 ? DoubleWord() : 1;
    }
    --count_;
    if (Left() < 4) {
      at_ = body_.size();
      return 0;
    }
    return DoubleWord();
  }

  std::span<const std::uint8_t> body_;
  bool binary_ = false;
  std::size_t floatBytes_ = 4;
  bool hugeString_ = false;
  bool countTooLarge_ = false;
  std::size_t at_ = 0;
  std::uint32_t count_ = 0;  // integers left in the list being read
};

// Reads an object's head: an optional name, then "{".
bool OpenObject(XTokens& tokens) {
  std::string token = tokens.Next();
  if (token != "{") {
    token = tokens.Next();
  }
  return token == "{";
}

// The importer skips an object it does not know: up to its "{", then to the matching "}".
bool SkipUnknownObject(XTokens& tokens) {
  std::string token;
  do {
    token = tokens.Next();
    if (token.empty()) {
      return false;
    }
  } while (token != "{");
  for (int depth = 1; depth > 0;) {
    token = tokens.Next();
    if (token.empty()) {
      return false;
    }
    depth += token == "{" ? 1 : token == "}" ? -1 : 0;
  }
  return true;
}

enum class ListIs { kSafe, kWithoutMaterial, kUnreadable };

// Follows one material list after its "MeshMaterialList" word as the importer does: the
// material count, the face index count and that many face indices, then references
// ("{ name }"), materials, semicolons and unknown objects up to the closing "}". The
// importer keeps a reference or a material as soon as it sees one.
ListIs FollowMaterialList(XTokens& tokens) {
  if (!OpenObject(tokens)) {
    return ListIs::kUnreadable;
  }
  const auto materialCount = tokens.Int();
  const auto indexCount = tokens.Int();
  if (!materialCount || !indexCount) {
    return ListIs::kUnreadable;
  }
  for (std::uint32_t i = 0; i < *indexCount; ++i) {
    if (!tokens.Int()) {
      return ListIs::kUnreadable;
    }
  }
  tokens.SkipSemicolonRightHere();
  while (true) {
    const std::string token = tokens.Next();
    if (token.empty()) {
      return ListIs::kUnreadable;
    }
    if (token == "{" || token == "Material") {
      return ListIs::kSafe;
    }
    if (token == "}") {
      return ListIs::kWithoutMaterial;
    }
    if (token != ";" && !SkipUnknownObject(tokens)) {
      return ListIs::kUnreadable;
    }
  }
}

// The text form's arrays: a count, then its items. "Mesh" and "MeshNormals" hold a
// second count, of faces, after their vectors of three numbers. A count of more items
// than bytes left cannot be the model's (negative numbers turn into counts of 2^31 and
// more); it is only an allocation the importer would try.
bool CountsFitTheModel(XTokens& tokens, bool vectorsThenFaces) {
  if (!OpenObject(tokens)) {
    return true;  // the importer stops here by itself
  }
  const auto count = tokens.Int();
  if (!count) {
    return true;
  }
  if (*count > tokens.BytesLeft()) {
    return false;
  }
  if (!vectorsThenFaces) {
    return true;
  }
  for (std::uint32_t i = 0; i < *count; ++i) {
    if (!tokens.TextVector3()) {
      return true;  // the importer stops here by itself
    }
  }
  const auto faces = tokens.Int();
  return !faces || *faces <= tokens.BytesLeft();
}

}  // namespace

std::optional<std::string> UnsafeForImporter(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes) {
    return std::nullopt;  // the importer refuses it by itself
  }
  const std::string_view format(reinterpret_cast<const char*>(bytes.data()) + 8, 4);
  if (format == "tzip" || format == "bzip") {
    return "compressed .x models are not read";
  }
  const bool binary = format == "bin ";
  if (!binary && format != "txt ") {
    return std::nullopt;
  }
  const std::size_t floatBytes = std::memcmp(bytes.data() + 12, "0064", 4) == 0 ? 8 : 4;
  XTokens tokens(bytes.subspan(kHeaderBytes), binary, floatBytes);
  tokens.SkipHeaderLine();
  for (std::string token = tokens.Next(); !token.empty(); token = tokens.Next()) {
    if (token == "template") {
      // A template's declaration names members, not materials; it ends at its first "}".
      while (!token.empty() && token != "}") {
        token = tokens.Next();
      }
      continue;
    }
    if (!binary && (token == "Mesh" || token == "MeshNormals" || token == "MeshTextureCoords" ||
                    token == "MeshVertexColors")) {
      if (!CountsFitTheModel(tokens, token == "Mesh" || token == "MeshNormals")) {
        return "a count larger than the model";
      }
      continue;
    }
    if (token != "MeshMaterialList") {
      continue;
    }
    switch (FollowMaterialList(tokens)) {
      case ListIs::kSafe:
        break;
      case ListIs::kWithoutMaterial:
        return "a material list that names no material";
      case ListIs::kUnreadable:
        return "a material list that cannot be read";
    }
  }
  if (tokens.SawHugeString()) {
    return "a string longer than the model";
  }
  if (tokens.SawCountTooLarge()) {
    return "a number larger than the model";
  }
  return std::nullopt;
}

}  // namespace gfx
