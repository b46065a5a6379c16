/*
 * Reads and writes the document's little-endian primitives. DS_IOF_R takes each value out of a
 * ResourceBuffer, which checks every take against the block's end and throws FormatError past it,
 * and DS_IOF_W appends the same encodings to a growing vector. Blobs and resource links are built
 * from these primitives in a fixed field order, so each Write must mirror its Read.
 * ReadClassHeader and ReadListCount read the framing that the default BeginObject and BeginList
 * write.
 */
#include "document/stream.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

// LoadLittle and the memcpy-based writes copy bytes in host order, so they give the little-endian
// wire form only on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "the stream code assumes a little-endian host");

namespace {

// WriteString writes these three bytes before every string, and ReadString skips them without
// comparing them.
constexpr uint8_t kStringTag[3] = {0xFF, 0xFE, 0xFF};

template <class T>
T LoadLittle(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

[[noreturn]] void ThrowPastEnd(size_t offset, size_t count, size_t remaining, const char* what) {
  throw FormatError("read of " + std::string(what) + " at byte " + std::to_string(offset) +
                    " needs " + std::to_string(count) + " bytes, " + std::to_string(remaining) +
                    " remain");
}

}  // namespace

// The bound is checked before the cursor moves, so a failed take throws and leaves the position
// unchanged.
const uint8_t* ResourceBuffer::Take(size_t count, const char* what) {
  if (count > Remaining())
    ThrowPastEnd(Offset(), count, Remaining(), what);
  const uint8_t* bytes = cursor_;
  cursor_ += count;
  return bytes;
}

uint32_t DS_IOF_R<ResourceBuffer>::TakeU32(const char* what) {
  return LoadLittle<uint32_t>(buffer_->Take(4, what));
}

// A zero count returns an empty vector without touching the buffer.
std::vector<uint8_t> DS_IOF_R<ResourceBuffer>::TakeBytes(uint32_t count, const char* what) {
  if (count == 0)
    return {};
  const uint8_t* bytes = buffer_->Take(count, what);  // checked before allocating
  return std::vector<uint8_t>(bytes, bytes + count);
}

void DS_IOF_R<ResourceBuffer>::ReadString(ds_string& out) {
  buffer_->Take(3, "string tag");  // the tag bytes are not interpreted
  uint32_t length = *buffer_->Take(1, "string length");
  // The length widens in steps: a first byte of 0xFF means a 16-bit length follows, and 0xFFFF
  // there means a 32-bit length follows. For example, 300 is stored as 0xFF, 0x2C, 0x01.
  if (length == 0xFF) {
    length = LoadLittle<uint16_t>(buffer_->Take(2, "string length"));
    if (length == 0xFFFF)
      length = TakeU32("string length");
  }
  if (length == 0) {
    out.clear();
    return;
  }
  // Lengths count UTF-16 code units of two bytes each. The product is formed and compared in 64
  // bits, so it cannot wrap before the narrowing cast passed to Take.
  const uint64_t byteCount = uint64_t{length} * 2;
  if (byteCount > buffer_->Remaining()) {
    ThrowPastEnd(buffer_->Offset(), byteCount, buffer_->Remaining(), "string text");
  }
  const uint8_t* units = buffer_->Take(static_cast<size_t>(byteCount), "string text");
  ds_string text(length, u'\0');
  std::memcpy(text.data(), units, static_cast<size_t>(byteCount));
  // The stored text ends at its first zero code unit, if it holds one.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  out = std::move(text);
}

// The field order (size, data, name) must match WriteBlob.
void DS_IOF_R<ResourceBuffer>::ReadBlob(BlobValue& out) {
  const uint32_t size = TakeU32("blob size");
  out.data = TakeBytes(size, "blob data");
  ReadString(out.name);
}

// The field order (id, library, size, data, name) must match WriteResourceLink.
void DS_IOF_R<ResourceBuffer>::ReadResourceLink(ResourceLink& out) {
  out.id = TakeU32("resource id");
  ReadString(out.library);
  const uint32_t size = TakeU32("resource size");
  out.data = TakeBytes(size, "resource data");
  ReadString(out.name);
}

void DS_IOF_R<ResourceBuffer>::ReadInt64(int64_t& out) {
  out = LoadLittle<int64_t>(buffer_->Take(8, "64-bit integer"));
}

void DS_IOF_R<ResourceBuffer>::ReadFloat(float& out) {
  out = LoadLittle<float>(buffer_->Take(4, "float"));
}

void DS_IOF_R<ResourceBuffer>::ReadPoint(Point& out) {
  const uint8_t* bytes = buffer_->Take(8, "point");
  out.x = LoadLittle<int32_t>(bytes);
  out.y = LoadLittle<int32_t>(bytes + 4);
}

void DS_IOF_R<ResourceBuffer>::ReadLong(int32_t& out) {
  out = LoadLittle<int32_t>(buffer_->Take(4, "long"));
}

void DS_IOF_R<ResourceBuffer>::ReadUInt(uint32_t& out) {
  out = TakeU32("unsigned");
}

void DS_IOF_R<ResourceBuffer>::ReadByte(uint8_t& out) {
  out = *buffer_->Take(1, "byte");
}

void DS_IOF_R<ResourceBuffer>::ReadBool(bool& out) {
  // Any non-zero byte reads as true, while WriteBool writes only 0 or 1.
  out = *buffer_->Take(1, "boolean") != 0;
}

void DS_IOF_R<ResourceBuffer>::ReadInt(int32_t& out) {
  out = LoadLittle<int32_t>(buffer_->Take(4, "int"));
}

void WriteOnlyStream::Refuse() {
  throw std::logic_error("a write-only stream cannot be read");
}

void DS_IOF_W::AppendU32(uint32_t value) {
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  bytes_.insert(bytes_.end(), bytes, bytes + 4);
}

void DS_IOF_W::AppendBytes(const std::vector<uint8_t>& data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void DS_IOF_W::WriteString(const ds_string& value) {
  bytes_.insert(bytes_.end(), kStringTag, kStringTag + 3);
  const size_t length = value.size();
  // This mirrors ReadString's steps. A length of exactly 255 already takes the 16-bit form, and a
  // length of 65535 or more writes 0xFFFF followed by the full 32-bit length. For example, 70000
  // becomes 0xFF, 0xFF, 0xFF and then 70000 as four bytes.
  if (length < 0xFF) {
    bytes_.push_back(static_cast<uint8_t>(length));
  } else {
    bytes_.push_back(0xFF);
    const uint16_t shortLength = length < 0xFFFF ? static_cast<uint16_t>(length) : 0xFFFF;
    bytes_.push_back(static_cast<uint8_t>(shortLength & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(shortLength >> 8));
    if (shortLength == 0xFFFF)
      AppendU32(static_cast<uint32_t>(length));
  }
  const auto* units = reinterpret_cast<const uint8_t*>(value.data());
  bytes_.insert(bytes_.end(), units, units + length * 2);
}

void DS_IOF_W::WriteBlob(const BlobValue& value) {
  AppendU32(static_cast<uint32_t>(value.data.size()));
  AppendBytes(value.data);
  WriteString(value.name);
}

void DS_IOF_W::WriteResourceLink(const ResourceLink& value) {
  AppendU32(value.id);
  WriteString(value.library);
  AppendU32(static_cast<uint32_t>(value.data.size()));
  AppendBytes(value.data);
  WriteString(value.name);
}

void DS_IOF_W::WriteInt64(const int64_t& value) {
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  bytes_.insert(bytes_.end(), bytes, bytes + 8);
}

void DS_IOF_W::WriteFloat(const float& value) {
  AppendU32(std::bit_cast<uint32_t>(value));
}

void DS_IOF_W::WritePoint(const Point& value) {
  AppendU32(static_cast<uint32_t>(value.x));
  AppendU32(static_cast<uint32_t>(value.y));
}

void DS_IOF_W::WriteLong(const int32_t& value) {
  AppendU32(static_cast<uint32_t>(value));
}
void DS_IOF_W::WriteUInt(const uint32_t& value) {
  AppendU32(value);
}
void DS_IOF_W::WriteByte(const uint8_t& value) {
  bytes_.push_back(value);
}
void DS_IOF_W::WriteBool(const bool& value) {
  bytes_.push_back(value ? 1 : 0);
}
void DS_IOF_W::WriteInt(const int32_t& value) {
  AppendU32(static_cast<uint32_t>(value));
}

// Reads the name and then the version, the order in which the default BeginObject writes them.
ClassHeader ReadClassHeader(DS_IOF_Virtual& stream) {
  ClassHeader header;
  stream.ReadString(header.name);
  stream.ReadLong(header.version);
  return header;
}

int32_t ReadListCount(DS_IOF_Virtual& stream, const char* what, size_t minimumItemBytes) {
  const size_t offset = stream.Offset();
  int32_t count = 0;
  stream.ReadLong(count);
  const size_t remaining = stream.Remaining();
  // Dividing the remaining bytes by the item size avoids overflowing a product. For example, a
  // count of 10 with 30 bytes left at 4 bytes per item gives 30 / 4 = 7, so it throws. A
  // minimumItemBytes of zero rejects only negative counts.
  if (count < 0 ||
      (minimumItemBytes > 0 && static_cast<size_t>(count) > remaining / minimumItemBytes)) {
    throw FormatError(std::string(what) + " count " + std::to_string(count) + " at byte " +
                      std::to_string(offset) + " cannot fit in the " + std::to_string(remaining) +
                      " bytes that remain");
  }
  return count;
}
