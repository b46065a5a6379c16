/*
 * Converts GUIDs between the 38-character braced text form and their four fields, and reads one
 * stored as a stream string. Parse checks the length, the braces and the four dash positions
 * before reading any hex group, so malformed text fails without partial work. ToString writes the
 * same layout with upper-case digits, so a parsed GUID written back matches its text except for
 * digit case.
 */
#include "document/guid.h"

#include <string>

#include "base/log.h"
#include "document/stream.h"

namespace {

// Returns the digit's value 0 to 15, or -1 for any other character.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `position`; false if any is not a hex digit.
bool ReadHex(std::u16string_view text, size_t position, size_t digits, uint64_t& value) {
  // Reset first, so a value left from the caller's previous group does not carry into this one; at
  // most 8 digits, so the result stays far below 64 bits.
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = HexValue(text[position + i]);
    if (digit < 0)
      return false;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return true;
}

void AppendHex(ds_string& out, uint64_t value, int digits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  // Emits from the highest nibble down: value 0x2A with 4 digits gives shifts 12, 8, 4, 0 and the
  // text 002A.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::optional<Guid> Guid::Parse(std::u16string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' ||
      text[14] != u'-' || text[19] != u'-' || text[24] != u'-') {
    return std::nullopt;
  }
  Guid guid;
  uint64_t value = 0;
  if (!ReadHex(text, 1, 8, value))
    return std::nullopt;
  guid.data1 = static_cast<uint32_t>(value);
  if (!ReadHex(text, 10, 4, value))
    return std::nullopt;
  guid.data2 = static_cast<uint16_t>(value);
  if (!ReadHex(text, 15, 4, value))
    return std::nullopt;
  guid.data3 = static_cast<uint16_t>(value);
  // Start of each two-digit byte in the last two groups, stepping over the dash at 24.
  static constexpr size_t kByteOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kByteOffsets[i], 2, value))
      return std::nullopt;
    guid.data4[i] = static_cast<uint8_t>(value);
  }
  return guid;
}

ds_string Guid::ToString() const {
  ds_string out = u"{";
  AppendHex(out, data1, 8);
  out += u'-';
  AppendHex(out, data2, 4);
  out += u'-';
  AppendHex(out, data3, 4);
  out += u'-';
  for (size_t i = 0; i < 8; ++i) {
    // The first two bytes of data4 form the fourth group and the other six the fifth.
    if (i == 2)
      out += u'-';
    AppendHex(out, data4[i], 2);
  }
  out += u'}';
  return out;
}

Guid ReadGuidString(DS_IOF_Virtual& stream, const char* what) {
  const size_t offset = stream.Offset();
  ds_string text;
  stream.ReadString(text);
  if (const auto guid = Guid::Parse(text))
    return *guid;
  LogLine(std::string(what) + " \"" + ToUtf8(text) + "\" at byte " + std::to_string(offset) +
          " is not a GUID; the null GUID is used");
  return Guid{};
}
