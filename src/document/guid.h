#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>

#include "base/ds_string.h"

class DS_IOF_Virtual;

// A GUID as documents store it: the braced registry form
// "{B5CA2CA6-36C6-4DA9-9302-FC1738AD5066}".
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4 = {};

  auto operator<=>(const Guid&) const = default;
  bool operator==(const Guid&) const = default;

  // Parses the braced form, hex digits in either case; anything else yields nothing.
  static std::optional<Guid> Parse(std::u16string_view text);
  // The braced form with upper-case digits.
  ds_string ToString() const;
};

// Reads a GUID stored as a string. Text that does not parse gives the null GUID (and a
// verbose line naming `what` and the byte offset), as the original's parser did: such a
// brush has no mask, and the document still loads.
Guid ReadGuidString(DS_IOF_Virtual& stream, const char* what);
