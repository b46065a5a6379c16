#include "gfx/effect_source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "gfx/effect.h"
#include "gfx/fixed_function.h"

namespace gfx {

// Only the first four bytes are compared, and input shorter than the signature never counts as
// compiled.
bool IsCompiledDirect3DEffect(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 4> kSignature = {0x01, 0x09, 0xFF, 0xFE};
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

}  // namespace gfx

namespace gfx::detail {
namespace {

bool IsIdentifier(std::string_view text) {
  // A name must start with a letter or underscore and hold only letters, digits and underscores:
  // "tex_0" passes, while "0tex", "tex-0" and an empty word fail.
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Names with these prefixes belong to the generated code and the device.
bool IsReservedName(std::string_view name) {
  // So a sampler named "u_tex" or a pixel function named "o_main" is refused, and ReadUniforms
  // records no uniform with these prefixes.
  return name.starts_with("u_") || name.starts_with("a_") || name.starts_with("v_") ||
         name.starts_with("o_");
}

std::string_view TrimLeft(std::string_view text) {
  // Only spaces and tabs are trimmed; other whitespace stays.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  return text;
}

// Runs of any whitespace separate words, and no empty words come out: " a  b " gives {"a", "b"}.
// The views point into `text` and last only as long as it does.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
    }
    if (i > start) {
      words.push_back(text.substr(start, i - start));
    }
  }
  return words;
}

// The words after "#pragma" when the line is a pragma, else nothing. Preprocessor
// spacing ("#  pragma") is allowed.
std::optional<std::vector<std::string_view>> PragmaWords(std::string_view line) {
  line = TrimLeft(line);
  if (!line.starts_with('#')) {
    return std::nullopt;
  }
  line = TrimLeft(line.substr(1));
  if (!line.starts_with("pragma") ||
      (line.size() > 6 && !std::isspace(static_cast<unsigned char>(line[6])))) {
    return std::nullopt;
  }
  return SplitWords(line.substr(6));
}

bool IsVersionDirective(std::string_view line) {
  line = TrimLeft(line);
  // Only the start of the directive is checked, with spaces or tabs allowed after the '#'.
  return line.starts_with('#') && TrimLeft(line.substr(1)).starts_with("version");
}

template <std::size_t N>
std::optional<std::uint32_t> Lookup(
    std::string_view word, const std::array<std::pair<std::string_view, std::uint32_t>, N>& table) {
  // Linear, exact and case-sensitive search, so "Linear" is unknown and yields nothing.
  for (const auto& [name, value] : table) {
    if (name == word) {
      return value;
    }
  }
  return std::nullopt;
}

// Word-to-value tables for the header's key=value settings. Their words are all lowercase, and
// lookups match exactly.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 10> kBlendFactors = {{
    {"zero", BLEND_ZERO},
    {"one", BLEND_ONE},
    {"srccolor", BLEND_SRCCOLOR},
    {"invsrccolor", BLEND_INVSRCCOLOR},
    {"srcalpha", BLEND_SRCALPHA},
    {"invsrcalpha", BLEND_INVSRCALPHA},
    {"destalpha", BLEND_DESTALPHA},
    {"invdestalpha", BLEND_INVDESTALPHA},
    {"destcolor", BLEND_DESTCOLOR},
    {"invdestcolor", BLEND_INVDESTCOLOR},
}};
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 5> kBlendOps = {{
    {"add", BLENDOP_ADD},
    {"subtract", BLENDOP_SUBTRACT},
    {"revsubtract", BLENDOP_REVSUBTRACT},
    {"min", BLENDOP_MIN},
    {"max", BLENDOP_MAX},
}};
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 3> kCullModes = {{
    {"none", CULL_NONE},
    {"cw", CULL_CW},
    {"ccw", CULL_CCW},
}};
// Switch settings accept either on/off or true/false and store 1 or 0.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> kSwitches = {{
    {"on", 1},
    {"off", 0},
    {"true", 1},
    {"false", 0},
}};
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 2> kFilters = {{
    {"point", TEXF_POINT},
    {"linear", TEXF_LINEAR},
}};
// Unlike the min and mag filters, the mip filter also accepts "none".
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 3> kMipFilters = {{
    {"none", TEXF_NONE},
    {"point", TEXF_POINT},
    {"linear", TEXF_LINEAR},
}};
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 3> kAddressModes = {{
    {"wrap", TADDRESS_WRAP},
    {"clamp", TADDRESS_CLAMP},
    {"mirror", TADDRESS_MIRROR},
}};

// Reads the header lines; fills everything but the constants.
class HeaderReader {
 public:
  // The reader keeps references, so the source and the error string must outlive it.
  HeaderReader(EffectSource& source, std::string& error) : source_(source), error_(error) {}

  bool ReadLine(std::string_view line, int number) {
    number_ = number;
    if (IsVersionDirective(line)) {
      return Fail("the effect must not have a #version line (passes are GLSL 3.30)");
    }
    const auto words = PragmaWords(line);
    if (!words || words->empty()) {
      source_.body.append(line).push_back('\n');
      return true;
    }
    const std::string_view keyword = words->front();
    // The arguments are the words after the keyword and may be empty.
    const std::span<const std::string_view> args(words->data() + 1, words->size() - 1);
    bool ok = true;
    if (keyword == "sampler") {
      ok = ReadSampler(args);
    } else if (keyword == "technique") {
      ok = ReadTechnique(args);
    } else if (keyword == "pass") {
      ok = ReadPass(args);
    } else {
      source_.body.append(line).push_back('\n');  // a GLSL pragma, for the compiler
      return true;
    }
    source_.body.push_back('\n');  // keeps the compiler's line numbers those of the text
    return ok;
  }

  bool Finish() {
    if (source_.techniques.empty()) {
      // The line number is cleared so that these whole-text errors carry no "line N:" prefix.
      number_ = 0;
      return Fail("no technique is declared (#pragma technique NAME)");
    }
    for (const EffectTechnique& technique : source_.techniques) {
      if (technique.passes.empty()) {
        number_ = 0;
        return Fail("technique " + technique.name + " has no pass");
      }
    }
    return true;
  }

 private:
  bool Fail(const std::string& message) {
    error_ = number_ > 0 ? "line " + std::to_string(number_) + ": " + message : message;
    return false;
  }

  static bool SplitSetting(std::string_view arg, std::string_view* key, std::string_view* value) {
    const std::size_t equals = arg.find('=');
    // Refuses a word with no '=', an empty key ("=x") or an empty value ("x="). The split is at
    // the first '=', so "a=b=c" gives the key "a" and the value "b=c".
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == arg.size()) {
      return false;
    }
    *key = arg.substr(0, equals);
    *value = arg.substr(equals + 1);
    return true;
  }

  template <std::size_t N>
  bool ReadValue(std::string_view key, std::string_view value,
                 const std::array<std::pair<std::string_view, std::uint32_t>, N>& table,
                 std::uint32_t* out) {
    const auto found = Lookup(value, table);
    if (!found) {
      return Fail("unknown value '" + std::string(value) + "' for " + std::string(key));
    }
    *out = *found;
    return true;
  }

  bool ReadSampler(std::span<const std::string_view> args) {
    // The first argument names the uniform, and the texture name defaults to it. Settings then
    // apply left to right, and a repeated key keeps its last value.
    if (args.empty() || !IsIdentifier(args[0]) || IsReservedName(args[0])) {
      return Fail("#pragma sampler needs the name of a sampler2D uniform");
    }
    EffectSampler sampler;
    sampler.uniform = args[0];
    sampler.texture = args[0];
    for (const EffectSampler& other : source_.samplers) {
      if (other.uniform == sampler.uniform) {
        return Fail("sampler " + sampler.uniform + " is declared twice");
      }
    }
    // Units are given out in declaration order, so a sampler beyond kMaxSamplers is refused before
    // its settings are read.
    if (source_.samplers.size() == kMaxSamplers) {
      return Fail("more than " + std::to_string(kMaxSamplers) + " samplers");
    }
    for (std::string_view arg : args.subspan(1)) {
      std::string_view key, value;
      if (!SplitSetting(arg, &key, &value)) {
        return Fail("expected key=value, found '" + std::string(arg) + "'");
      }
      bool ok = true;
      if (key == "texture") {
        if (!IsIdentifier(value)) {
          return Fail("texture name '" + std::string(value) + "' is not a name");
        }
        sampler.texture = value;
      } else if (key == "filter") {
        // "filter" sets min and mag together, and a later "min=" or "mag=" overrides one of them.
        // For example, "filter=linear mag=point" leaves min linear and mag point.
        ok = ReadValue(key, value, kFilters, &sampler.minFilter);
        sampler.magFilter = sampler.minFilter;
      } else if (key == "min") {
        ok = ReadValue(key, value, kFilters, &sampler.minFilter);
      } else if (key == "mag") {
        ok = ReadValue(key, value, kFilters, &sampler.magFilter);
      } else if (key == "mip") {
        ok = ReadValue(key, value, kMipFilters, &sampler.mipFilter);
      } else if (key == "address") {
        // "address" sets both axes, and "addressu=" or "addressv=" can then override one.
        ok = ReadValue(key, value, kAddressModes, &sampler.addressU);
        sampler.addressV = sampler.addressU;
      } else if (key == "addressu") {
        ok = ReadValue(key, value, kAddressModes, &sampler.addressU);
      } else if (key == "addressv") {
        ok = ReadValue(key, value, kAddressModes, &sampler.addressV);
      } else {
        return Fail("unknown sampler setting '" + std::string(key) + "'");
      }
      if (!ok) {
        return false;
      }
    }
    source_.samplers.push_back(std::move(sampler));
    return true;
  }

  bool ReadTechnique(std::span<const std::string_view> args) {
    if (args.size() != 1 || !IsIdentifier(args[0])) {
      return Fail("#pragma technique needs exactly one name");
    }
    for (const EffectTechnique& technique : source_.techniques) {
      if (technique.name == args[0]) {
        return Fail("technique " + technique.name + " is declared twice");
      }
    }
    source_.techniques.push_back({std::string(args[0]), {}});
    return true;
  }

  bool ReadBlend(std::string_view value, EffectPass& pass) {
    // "off" adds one state that disables blending. Otherwise "srcalpha,invsrcalpha" adds three
    // states: enable, then the source factor, then the destination factor.
    if (value == "off") {
      pass.renderStates.emplace_back(RS_ALPHABLENDENABLE, 0);
      return true;
    }
    const std::size_t comma = value.find(',');
    const auto source = Lookup(value.substr(0, comma), kBlendFactors);
    // With no comma, the source lookup sees the whole value and dest is empty, so the line fails.
    // With extra commas, as in "one,zero,one", dest looks up "zero,one", which also fails.
    const auto dest = comma == std::string_view::npos
                          ? std::nullopt
                          : Lookup(value.substr(comma + 1), kBlendFactors);
    if (!source || !dest) {
      return Fail("blend needs 'off' or two factors as SOURCE,DEST, found '" + std::string(value) +
                  "'");
    }
    pass.renderStates.emplace_back(RS_ALPHABLENDENABLE, 1);
    pass.renderStates.emplace_back(RS_SRCBLEND, *source);
    pass.renderStates.emplace_back(RS_DESTBLEND, *dest);
    return true;
  }

  bool ReadPass(std::span<const std::string_view> args) {
    // Passes belong to the most recently declared technique, so one must come first.
    if (source_.techniques.empty()) {
      return Fail("#pragma pass before any #pragma technique");
    }
    EffectPass pass;
    for (std::string_view arg : args) {
      std::string_view key, value;
      if (!SplitSetting(arg, &key, &value)) {
        return Fail("expected key=value, found '" + std::string(arg) + "'");
      }
      // On an unknown value, number stays 0 and a state is still pushed, but the false result ends
      // the whole parse.
      std::uint32_t number = 0;
      bool ok = true;
      if (key == "pixel" || key == "vertex") {
        if (!IsIdentifier(value) || IsReservedName(value)) {
          return Fail(std::string(key) + " function '" + std::string(value) + "' is not a name");
        }
        (key == "pixel" ? pass.pixelFunction : pass.vertexFunction) = value;
      } else if (key == "blend") {
        ok = ReadBlend(value, pass);
      } else if (key == "blendop") {
        ok = ReadValue(key, value, kBlendOps, &number);
        // States are appended in argument order, so a repeated key adds a second entry after the
        // first.
        pass.renderStates.emplace_back(RS_BLENDOP, number);
      } else if (key == "cull") {
        ok = ReadValue(key, value, kCullModes, &number);
        pass.renderStates.emplace_back(RS_CULLMODE, number);
      } else if (key == "zenable") {
        ok = ReadValue(key, value, kSwitches, &number);
        pass.renderStates.emplace_back(RS_ZENABLE, number);
      } else if (key == "zwrite") {
        ok = ReadValue(key, value, kSwitches, &number);
        pass.renderStates.emplace_back(RS_ZWRITEENABLE, number);
      } else {
        return Fail("unknown pass setting '" + std::string(key) + "'");
      }
      if (!ok) {
        return false;
      }
    }
    // Only the pixel function is mandatory.
    if (pass.pixelFunction.empty()) {
      return Fail("a pass needs pixel=FUNCTION");
    }
    source_.techniques.back().passes.push_back(std::move(pass));
    return true;
  }

  EffectSource& source_;
  std::string& error_;
  int number_ = 0;
};

// The body with comments and preprocessor lines turned into spaces, newlines kept.
std::string CodeOnly(std::string_view body) {
  // Characters are blanked in place, so the copy has the body's length and its line breaks. A '#'
  // counts only as the first non-space character of a line.
  std::string code(body);
  std::size_t i = 0;
  bool lineStart = true;
  while (i < code.size()) {
    // A line comment stops at its '\n', which the final branch then reads, marking the next line
    // start.
    if (code.compare(i, 2, "//") == 0 || (lineStart && code[i] == '#')) {
      while (i < code.size() && code[i] != '\n') {
        code[i++] = ' ';
      }
    } else if (code.compare(i, 2, "/*") == 0) {
      const std::size_t end = code.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? code.size() : end + 2;
      for (; i < stop; ++i) {
        if (code[i] != '\n') {
          code[i] = ' ';
        }
      }
    } else {
      if (code[i] == '\n') {
        lineStart = true;
      } else if (!std::isspace(static_cast<unsigned char>(code[i]))) {
        lineStart = false;
      }
      ++i;
    }
  }
  return code;
}

// An unbroken run of letters, digits and underscores is one token, so "3.0" gives "3", ".", "0".
// Every other non-space character is a token of its own. The views point into `code`, which must
// outlive them.
std::vector<std::string_view> Tokens(std::string_view code) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < code.size()) {
    const unsigned char c = static_cast<unsigned char>(code[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (std::isalnum(c) || c == '_') {
      const std::size_t start = i;
      while (i < code.size() &&
             (std::isalnum(static_cast<unsigned char>(code[i])) || code[i] == '_')) {
        ++i;
      }
      tokens.push_back(code.substr(start, i - start));
    } else {
      tokens.push_back(code.substr(i++, 1));
    }
  }
  return tokens;
}

// Only these five types become settable constants. Others such as int, bool or mat3 give nothing
// and are left out.
std::optional<ConstantType> ConstantTypeNamed(std::string_view type) {
  if (type == "float") {
    return ConstantType::kFloat;
  }
  if (type == "vec2") {
    return ConstantType::kVec2;
  }
  if (type == "vec3") {
    return ConstantType::kVec3;
  }
  if (type == "vec4") {
    return ConstantType::kVec4;
  }
  if (type == "mat4") {
    return ConstantType::kMat4;
  }
  return std::nullopt;
}

constexpr std::uint32_t kMaxArraySize = 1024;

// Finds `uniform TYPE NAME[N], NAME2;` declarations: settable constants and sampler2Ds.
bool ReadUniforms(EffectSource& source, std::string& error) {
  // The code string is a local that outlives `tokens`, whose views point into it. As an example,
  // "uniform highp vec4 a[4], b;" records the constants a (vec4, 4) and b (vec4, 1).
  const std::string code = CodeOnly(source.body);
  const std::vector<std::string_view> tokens = Tokens(code);
  std::vector<std::string> samplerUniforms;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] != "uniform") {
      continue;
    }
    std::size_t t = i + 1;
    if (t < tokens.size() &&
        (tokens[t] == "lowp" || tokens[t] == "mediump" || tokens[t] == "highp")) {
      ++t;
    }
    // A "uniform" with nothing after it ends the scan.
    if (t >= tokens.size()) {
      break;
    }
    const std::string_view type = tokens[t++];
    const auto constantType = ConstantTypeNamed(type);
    // Declarators are read while the next token is a name, so the loop stops at ';' or any other
    // symbol.
    while (t < tokens.size() && IsIdentifier(tokens[t])) {
      const std::string name(tokens[t++]);
      std::uint32_t arraySize = 1;
      // Only a single token between brackets is taken as a size. "[2*2]" does not match, so the
      // loop stops at '[' and the uniform counts as one element.
      if (t + 2 < tokens.size() && tokens[t] == "[" && tokens[t + 2] == "]") {
        const std::string_view count = tokens[t + 1];
        arraySize = 0;
        for (char c : count) {
          // Digits accumulate until the value passes the limit or a non-digit appears, and it then
          // stays at kMaxArraySize + 1. For example, "16" gives 16, "2000" gives 2000, and "20000"
          // or "N" give 1025. All of these except 16 then fail. Multiplying only values up to 1024
          // keeps it far from overflow.
          arraySize = std::isdigit(static_cast<unsigned char>(c)) && arraySize <= kMaxArraySize
                          ? arraySize * 10 + static_cast<std::uint32_t>(c - '0')
                          : kMaxArraySize + 1;
        }
        if (arraySize == 0 || arraySize > kMaxArraySize) {
          error = "uniform " + name + ": the array size must be a number from 1 to " +
                  std::to_string(kMaxArraySize);
          return false;
        }
        t += 3;
      }
      // Reserved names are skipped both as samplers and as constants. A type that is neither
      // sampler2D nor one of the five constant types is dropped.
      if (!IsReservedName(name)) {
        if (type == "sampler2D") {
          samplerUniforms.push_back(name);
        } else if (constantType) {
          source.constants.push_back({name, *constantType, arraySize});
        }
      }
      if (t < tokens.size() && tokens[t] == ",") {
        ++t;
      }
    }
    // The outer loop's increment then steps past the token that ended the declaration, normally
    // ';'.
    i = t;
  }
  for (const std::string& uniform : samplerUniforms) {
    const bool declared = std::any_of(source.samplers.begin(), source.samplers.end(),
                                      [&](const EffectSampler& s) { return s.uniform == uniform; });
    if (!declared) {
      error = "sampler2D " + uniform + " has no #pragma sampler line";
      return false;
    }
  }
  for (const EffectSampler& sampler : source.samplers) {
    if (std::find(samplerUniforms.begin(), samplerUniforms.end(), sampler.uniform) ==
        samplerUniforms.end()) {
      error = "#pragma sampler " + sampler.uniform + " names no 'uniform sampler2D'";
      return false;
    }
  }
  return true;
}

// Declarations every stage of every pass shares with the effect's own code.
constexpr const char* kInterfaceTypes =
    "struct VertexInput { vec4 position; vec3 normal; vec4 diffuse; vec2 texCoord0;"
    " vec2 texCoord1; };\n"
    "struct VertexOutput { vec4 position; vec4 diffuse; vec2 texCoord0; vec2 texCoord1; };\n"
    "struct PixelInput { vec4 diffuse; vec2 texCoord0; vec2 texCoord1; vec2 pixel; };\n";

// Because the body holds exactly one line per text line, compiler messages can be matched to the
// effect text.
void AppendBody(std::string& out, const EffectSource& source) {
  // The compiler then reports the effect text's own line numbers.
  out += "#line 1\n";
  out += source.body;
}

}  // namespace

bool ParseEffectSource(std::span<const std::uint8_t> bytes, EffectSource* source,
                       std::string* error) {
  *source = {};
  if (IsCompiledDirect3DEffect(bytes)) {
    *error =
        "compiled Direct3D effect bytes (01 09 FF FE) are not supported; an effect must be "
        "GLSL text with a #pragma header";
    return false;
  }
  if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end()) {
    *error = "not an effect text (the bytes hold a zero byte)";
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  HeaderReader reader(*source, *error);
  int number = 0;
  // A last line without '\n' is still read, and a trailing '\n' adds no extra empty line. "a\nb"
  // and "a\nb\n" both give two lines.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    // Lines ending in a carriage return and line feed lose the carriage return, so keywords and
    // values match as they do with plain '\n' endings.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (!reader.ReadLine(line, ++number)) {
      return false;
    }
    start = end + 1;
  }
  // Uniforms are scanned only after the header has passed its whole-text checks.
  return reader.Finish() && ReadUniforms(*source, *error);
}

std::string EffectVertexSource(const EffectSource& source, const EffectPass& pass) {
  // Without a vertex function, the pass uses the shared fixed-function program, and the effect
  // body is not included.
  if (pass.vertexFunction.empty()) {
    return EffectFixedFunctionVertexSource();
  }
  // Attribute locations 0 to 4 are fixed. The effect's vertex function receives them packed as a
  // VertexInput.
  std::string out =
      "#version 330 core\n"
      "#define QUENLOW_VERTEX_STAGE 1\n"
      "layout(location = 0) in vec4 a_position;\n"
      "layout(location = 1) in vec3 a_normal;\n"
      "layout(location = 2) in vec4 a_diffuse;\n"
      "layout(location = 3) in vec2 a_texCoord0;\n"
      "layout(location = 4) in vec2 a_texCoord1;\n"
      "uniform float u_pointSize;\n"
      "out vec4 v_diffuse;\n"
      "out vec2 v_texCoord0;\n"
      "out vec2 v_texCoord1;\n";
  out += kInterfaceTypes;
  AppendBody(out, source);
  // The function's position is in the device's clip space (depth 0..w); mirrored like
  // every fixed-function position, since targets are stored top row first.
  out += "void main() {\n  VertexOutput o = " + pass.vertexFunction +
         "(VertexInput(a_position, a_normal, a_diffuse, a_texCoord0, a_texCoord1));\n"
         "  gl_Position = vec4(o.position.x, -o.position.y, o.position.z * 2.0 - o.position.w,"
         " o.position.w);\n"
         "  v_diffuse = o.diffuse;\n"
         "  v_texCoord0 = o.texCoord0;\n"
         "  v_texCoord1 = o.texCoord1;\n"
         "  gl_PointSize = u_pointSize;\n"
         "}\n";
  return out;
}

// The pixel function receives the interpolated outputs plus gl_FragCoord.xy, and its vec4 result
// becomes o_color.
std::string EffectFragmentSource(const EffectSource& source, const EffectPass& pass) {
  std::string out =
      "#version 330 core\n"
      "#define QUENLOW_PIXEL_STAGE 1\n"
      "in vec4 v_diffuse;\n"
      "in vec2 v_texCoord0;\n"
      "in vec2 v_texCoord1;\n"
      "out vec4 o_color;\n";
  out += kInterfaceTypes;
  AppendBody(out, source);
  // Targets are stored top row first, so window coordinates are picture pixels from the
  // top-left corner.
  out += "void main() {\n  o_color = " + pass.pixelFunction +
         "(PixelInput(v_diffuse, v_texCoord0, v_texCoord1, gl_FragCoord.xy));\n}\n";
  return out;
}

}  // namespace gfx::detail
