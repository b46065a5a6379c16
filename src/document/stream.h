#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/ds_string.h"
#include "base/format_error.h"

// The document object stream: little-endian primitives, no overall length, no checksum
// and no per-object length. docs/scene-format.md describes the wire form.

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// A blob record: bytes with the name or source path they came from. Empty data stands
// for "no data".
struct BlobValue {
  ds_string name;
  std::vector<uint8_t> data;
  bool operator==(const BlobValue&) const = default;
};

// A resource-link record. With data it carries its bytes; without data but with a library
// name it stands for resource `id` of that library; without either, for the file `name`.
struct ResourceLink {
  ds_string name;
  std::vector<uint8_t> data;
  uint32_t id = 0;
  ds_string library;
  bool operator==(const ResourceLink&) const = default;
};

// The abstract stream. The write operation of each primitive and its read operation
// mirror each other; items write their fields in exactly the order they read them.
// Writes do nothing here; reads are pure.
class DS_IOF_Virtual {
 public:
  virtual ~DS_IOF_Virtual() = default;

  virtual void WriteResourceLink(const ResourceLink&) {}
  virtual void WriteBlob(const BlobValue&) {}
  virtual void WriteString(const ds_string&) {}
  virtual void WriteInt64(const int64_t&) {}
  virtual void WriteFloat(const float&) {}
  virtual void WritePoint(const Point&) {}
  virtual void WriteLong(const int32_t&) {}
  virtual void WriteUInt(const uint32_t&) {}
  virtual void WriteByte(const uint8_t&) {}
  virtual void WriteBool(const bool&) {}
  virtual void WriteInt(const int32_t&) {}

  virtual void ReadResourceLink(ResourceLink& out) = 0;
  virtual void ReadBlob(BlobValue& out) = 0;
  virtual void ReadString(ds_string& out) = 0;
  virtual void ReadInt64(int64_t& out) = 0;
  virtual void ReadFloat(float& out) = 0;
  virtual void ReadPoint(Point& out) = 0;
  virtual void ReadLong(int32_t& out) = 0;
  virtual void ReadUInt(uint32_t& out) = 0;
  virtual void ReadByte(uint8_t& out) = 0;
  virtual void ReadBool(bool& out) = 0;
  virtual void ReadInt(int32_t& out) = 0;

  // Structure of what is being written, for streams that present a document to a person
  // (the JSON dump). The binary form holds only the header and the count; the rest is not
  // stored. Readers never call these.
  virtual void BeginObject(const ds_string& className, int32_t version) {
    WriteString(className);
    WriteLong(version);
  }
  virtual void EndObject() {}
  virtual void BeginList(const char* /*name*/, int32_t count) { WriteLong(count); }
  virtual void EndList() {}
  // Brackets one entry of a list whose entries are not objects.
  virtual void BeginItem() {}
  virtual void EndItem() {}
  // Names the primitive written next.
  virtual void NameNext(const char* /*name*/) {}

  // Byte offset of the next read or write, for diagnostics.
  virtual size_t Offset() const { return 0; }
  // Bytes left to read; a stream without an end reports SIZE_MAX.
  virtual size_t Remaining() const { return SIZE_MAX; }
};

// A read source over a memory block that it does not own. Every take is checked against
// the end of the block: a read past the end raises FormatError, so a truncated or
// corrupt document can never make a reader leave its bytes.
class ResourceBuffer {
 public:
  ResourceBuffer() = default;
  explicit ResourceBuffer(std::span<const uint8_t> block)
      : begin_(block.data()), cursor_(block.data()), end_(block.data() + block.size()) {}

  // Returns the next `count` bytes and advances past them; `what` names the primitive
  // for the error message.
  const uint8_t* Take(size_t count, const char* what);

  size_t Remaining() const { return static_cast<size_t>(end_ - cursor_); }
  size_t Offset() const { return static_cast<size_t>(cursor_ - begin_); }
  bool AtEnd() const { return cursor_ == end_; }

 private:
  const uint8_t* begin_ = nullptr;
  const uint8_t* cursor_ = nullptr;
  const uint8_t* end_ = nullptr;
};

template <class Buffer>
class DS_IOF_R;

// The reading stream over a memory block. Writes do nothing. A length that exceeds the
// bytes that remain is refused before anything is allocated.
template <>
class DS_IOF_R<ResourceBuffer> final : public DS_IOF_Virtual {
 public:
  explicit DS_IOF_R(ResourceBuffer* buffer) : buffer_(buffer) {}

  void ReadResourceLink(ResourceLink& out) override;
  void ReadBlob(BlobValue& out) override;
  void ReadString(ds_string& out) override;
  void ReadInt64(int64_t& out) override;
  void ReadFloat(float& out) override;
  void ReadPoint(Point& out) override;
  void ReadLong(int32_t& out) override;
  void ReadUInt(uint32_t& out) override;
  void ReadByte(uint8_t& out) override;
  void ReadBool(bool& out) override;
  void ReadInt(int32_t& out) override;

  size_t Offset() const override { return buffer_->Offset(); }
  size_t Remaining() const override { return buffer_->Remaining(); }

 private:
  uint32_t TakeU32(const char* what);
  std::vector<uint8_t> TakeBytes(uint32_t count, const char* what);

  ResourceBuffer* buffer_;
};

// A stream that is only ever written (the document writer, the JSON dump): reading from
// it is a programming error and throws std::logic_error.
class WriteOnlyStream : public DS_IOF_Virtual {
 public:
  void ReadResourceLink(ResourceLink&) override { Refuse(); }
  void ReadBlob(BlobValue&) override { Refuse(); }
  void ReadString(ds_string&) override { Refuse(); }
  void ReadInt64(int64_t&) override { Refuse(); }
  void ReadFloat(float&) override { Refuse(); }
  void ReadPoint(Point&) override { Refuse(); }
  void ReadLong(int32_t&) override { Refuse(); }
  void ReadUInt(uint32_t&) override { Refuse(); }
  void ReadByte(uint8_t&) override { Refuse(); }
  void ReadBool(bool&) override { Refuse(); }
  void ReadInt(int32_t&) override { Refuse(); }

 private:
  [[noreturn]] static void Refuse();
};

// The writing stream over a growing byte buffer; the tools and tests write documents
// with it.
class DS_IOF_W final : public WriteOnlyStream {
 public:
  void WriteResourceLink(const ResourceLink& value) override;
  void WriteBlob(const BlobValue& value) override;
  void WriteString(const ds_string& value) override;
  void WriteInt64(const int64_t& value) override;
  void WriteFloat(const float& value) override;
  void WritePoint(const Point& value) override;
  void WriteLong(const int32_t& value) override;
  void WriteUInt(const uint32_t& value) override;
  void WriteByte(const uint8_t& value) override;
  void WriteBool(const bool& value) override;
  void WriteInt(const int32_t& value) override;

  size_t Offset() const override { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  void AppendU32(uint32_t value);
  void AppendBytes(const std::vector<uint8_t>& data);

  std::vector<uint8_t> bytes_;
};

// Reads a class header (name and version) as every stored object begins.
struct ClassHeader {
  ds_string name;
  int32_t version = 0;
};
ClassHeader ReadClassHeader(DS_IOF_Virtual& stream);

// Writes a class header on construction and closes the object on destruction, so that an
// object's fields and base sections are written inside its scope.
class ObjectSection {
 public:
  ObjectSection(DS_IOF_Virtual& stream, const ds_string& className, int32_t version)
      : stream_(stream) {
    stream_.BeginObject(className, version);
  }
  ~ObjectSection() { stream_.EndObject(); }
  ObjectSection(const ObjectSection&) = delete;
  ObjectSection& operator=(const ObjectSection&) = delete;

 private:
  DS_IOF_Virtual& stream_;
};

// Writes a list count on construction and closes the list on destruction.
class ListSection {
 public:
  ListSection(DS_IOF_Virtual& stream, const char* name, size_t count) : stream_(stream) {
    stream_.BeginList(name, static_cast<int32_t>(count));
  }
  ~ListSection() { stream_.EndList(); }
  ListSection(const ListSection&) = delete;
  ListSection& operator=(const ListSection&) = delete;

 private:
  DS_IOF_Virtual& stream_;
};

// Brackets one entry of a list whose entries are not objects.
class ItemSection {
 public:
  explicit ItemSection(DS_IOF_Virtual& stream) : stream_(stream) { stream_.BeginItem(); }
  ~ItemSection() { stream_.EndItem(); }
  ItemSection(const ItemSection&) = delete;
  ItemSection& operator=(const ItemSection&) = delete;

 private:
  DS_IOF_Virtual& stream_;
};

// Named writes of single fields: the name reaches streams that show structure.
inline void WriteNamedString(DS_IOF_Virtual& s, const char* n, const ds_string& v) {
  s.NameNext(n);
  s.WriteString(v);
}
inline void WriteNamedInt64(DS_IOF_Virtual& s, const char* n, int64_t v) {
  s.NameNext(n);
  s.WriteInt64(v);
}
inline void WriteNamedFloat(DS_IOF_Virtual& s, const char* n, float v) {
  s.NameNext(n);
  s.WriteFloat(v);
}
inline void WriteNamedPoint(DS_IOF_Virtual& s, const char* n, const Point& v) {
  s.NameNext(n);
  s.WritePoint(v);
}
inline void WriteNamedLong(DS_IOF_Virtual& s, const char* n, int32_t v) {
  s.NameNext(n);
  s.WriteLong(v);
}
inline void WriteNamedUInt(DS_IOF_Virtual& s, const char* n, uint32_t v) {
  s.NameNext(n);
  s.WriteUInt(v);
}
inline void WriteNamedByte(DS_IOF_Virtual& s, const char* n, uint8_t v) {
  s.NameNext(n);
  s.WriteByte(v);
}
inline void WriteNamedBool(DS_IOF_Virtual& s, const char* n, bool v) {
  s.NameNext(n);
  s.WriteBool(v);
}
inline void WriteNamedInt(DS_IOF_Virtual& s, const char* n, int32_t v) {
  s.NameNext(n);
  s.WriteInt(v);
}
inline void WriteNamedBlob(DS_IOF_Virtual& s, const char* n, const BlobValue& v) {
  s.NameNext(n);
  s.WriteBlob(v);
}
inline void WriteNamedLink(DS_IOF_Virtual& s, const char* n, const ResourceLink& v) {
  s.NameNext(n);
  s.WriteResourceLink(v);
}

// Reads a list count and refuses a negative one or one that could not fit in the bytes
// that remain at `minimumItemBytes` each, so that no list reserves more than its input.
int32_t ReadListCount(DS_IOF_Virtual& stream, const char* what, size_t minimumItemBytes);
