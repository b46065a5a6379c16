/*
 * Tests the byte stream format: DS_IOF_W writes bytes, and a Reader wraps them in a ResourceBuffer
 * read through DS_IOF_R, while shared cases take either side as DS_IOF_Virtual. It pins the string
 * form: three tag bytes, a length prefix of 1, 3 or 7 bytes, then UTF-16 units in little-endian
 * order. It also pins the exact wire size and byte order of every primitive. Short, truncated or
 * implausible input must raise FormatError naming its offset, and each round trip must leave the
 * buffer at its end so that no byte goes unread.
 */
#include "document/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each value is cast to uint8_t, so characters such as 'O' go in as their code.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values)
    out.push_back(static_cast<uint8_t>(v));
  return out;
}

// buffer is declared before stream because members initialize in declaration order; stream takes
// &buffer, so reversing them would hand it an unconstructed buffer.
struct Reader {
  explicit Reader(const std::vector<uint8_t>& bytes) : buffer(std::span(bytes)), stream(&buffer) {}
  ResourceBuffer buffer;
  DS_IOF_R<ResourceBuffer> stream;
};

ds_string Repeat(char16_t unit, size_t count) {
  return ds_string(count, unit);
}

TEST(Stream, StringLengthForms) {
  struct Case {
    size_t length;
    std::vector<uint8_t> prefix;  // the bytes after the three tag bytes, before the text
  };
  // Below 255 the length is one byte; 0xFF announces a 16-bit length, and 0xFFFF there announces a
  // 32-bit one. For 65535 that gives FF, FF FF, FF FF 00 00; for 70000 = 0x00011170 it gives FF,
  // FF FF, 70 11 01 00.
  const Case cases[] = {
      {0, Bytes({0x00})},
      {254, Bytes({0xFE})},
      {255, Bytes({0xFF, 0xFF, 0x00})},
      {65534, Bytes({0xFF, 0xFE, 0xFF})},
      {65535, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const ds_string text = Repeat(u'x', c.length);
    DS_IOF_W writer;
    writer.WriteString(text);
    const std::vector<uint8_t>& bytes = writer.bytes();
    // Three tag bytes, the prefix, then two bytes per unit: 70000 units come to 3 + 7 + 140000
    // bytes.
    ASSERT_EQ(bytes.size(), 3 + c.prefix.size() + 2 * c.length);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), Bytes({0xFF, 0xFE, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3, bytes.begin() + 3 + c.prefix.size()),
              c.prefix);
    Reader reader(bytes);
    // Starting non-empty shows ReadString replaces the target, so a zero length must leave it
    // empty.
    ds_string read = u"previous";
    reader.stream.ReadString(read);
    EXPECT_EQ(read, text);
    EXPECT_TRUE(reader.buffer.AtEnd());
  }
}

TEST(Stream, EmptyStringIsFourBytes) {
  DS_IOF_W writer;
  writer.WriteString(u"");
  EXPECT_EQ(writer.bytes(), Bytes({0xFF, 0xFE, 0xFF, 0x00}));
}

TEST(Stream, TagBytesAreNotInterpreted) {
  // Three arbitrary tag bytes, length 2, then 'O' and 'K' as little-endian units.
  const auto bytes = Bytes({0x12, 0x34, 0x56, 0x02, 'O', 0, 'K', 0});
  Reader reader(bytes);
  ds_string text;
  reader.stream.ReadString(text);
  EXPECT_EQ(text, u"OK");
}

TEST(Stream, StringEndsAtItsFirstZeroUnit) {
  // The stored length 3 covers 'a', a zero unit and 'b'. The text stops at the zero, yet all six
  // text bytes are consumed.
  const auto bytes = Bytes({0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 0, 0, 'b', 0, 0x2A});
  Reader reader(bytes);
  ds_string text;
  reader.stream.ReadString(text);
  EXPECT_EQ(text, u"a");
  uint8_t next = 0;
  reader.stream.ReadByte(next);  // the whole stored length was consumed
  EXPECT_EQ(next, 0x2A);
}

TEST(Stream, ZeroSizeBlobAndLinkHaveNoData) {
  DS_IOF_W writer;
  writer.WriteBlob({u"song.mp3", {}});
  writer.WriteResourceLink({u"", {}, 89, u"common_res.dll"});
  Reader reader(writer.bytes());
  // Pre-filled values show a zero-size read clears the old data and overwrites the name.
  BlobValue blob{u"old", {1, 2, 3}};
  reader.stream.ReadBlob(blob);
  EXPECT_TRUE(blob.data.empty());
  EXPECT_EQ(blob.name, u"song.mp3");
  ResourceLink link{u"old", {1}, 0, u""};
  reader.stream.ReadResourceLink(link);
  EXPECT_TRUE(link.data.empty());
  EXPECT_EQ(link.id, 89u);
  EXPECT_EQ(link.library, u"common_res.dll");
  EXPECT_EQ(link.name, u"");
}

// Every primitive written and read back, with its exact wire size.
TEST(Stream, RoundTripOfEveryPrimitive) {
  struct Case {
    const char* name;
    // Typing the callbacks on DS_IOF_Virtual& lets one generic lambda take the writer in write and
    // the reader's stream in readAndCheck.
    std::function<void(DS_IOF_Virtual&)> write;
    std::function<void(DS_IOF_Virtual&)> readAndCheck;
    size_t wireBytes;
  };
  const ResourceLink link{u"name", {1, 2, 3}, 7, u"common_res.dll"};
  const BlobValue blob{u"C:\\music\\song.mp3", {9, 8, 7, 6}};
  // A string under 255 units costs 4 bytes (three tags plus one length byte) and 2 per unit.
  // "common_res.dll" gives 4+28, the blob path's 17 units give 4+34, and the greeting is 8 units
  // because the fish is a surrogate pair, giving 4+16.
  const Case cases[] = {
      {"resource link", [&](auto& s) { s.WriteResourceLink(link); },
       [&](auto& s) {
         ResourceLink v;
         s.ReadResourceLink(v);
         EXPECT_EQ(v, link);
       },
       4 + (4 + 28) + 4 + 3 + (4 + 8)},
      {"blob", [&](auto& s) { s.WriteBlob(blob); },
       [&](auto& s) {
         BlobValue v;
         s.ReadBlob(v);
         EXPECT_EQ(v, blob);
       },
       4 + 4 + (4 + 34)},
      {"string", [](auto& s) { s.WriteString(u"Gr\u00fc\u00dfe \U0001F41F"); },
       [](auto& s) {
         ds_string v;
         s.ReadString(v);
         EXPECT_EQ(v, u"Gr\u00fc\u00dfe \U0001F41F");
       },
       4 + 16},
      {"int64", [](auto& s) { s.WriteInt64(std::numeric_limits<int64_t>::min() + 5); },
       [](auto& s) {
         int64_t v;
         s.ReadInt64(v);
         EXPECT_EQ(v, std::numeric_limits<int64_t>::min() + 5);
       },
       8},
      {"float", [](auto& s) { s.WriteFloat(-1.25f); },
       [](auto& s) {
         float v;
         s.ReadFloat(v);
         EXPECT_EQ(v, -1.25f);
       },
       4},
      {"point",
       [](auto& s) {
         s.WritePoint({-3, 70000});
       },
       [](auto& s) {
         Point v;
         s.ReadPoint(v);
         EXPECT_EQ(v, (Point{-3, 70000}));
       },
       8},
      {"long", [](auto& s) { s.WriteLong(-2); },
       [](auto& s) {
         int32_t v;
         s.ReadLong(v);
         EXPECT_EQ(v, -2);
       },
       4},
      {"uint", [](auto& s) { s.WriteUInt(0xFFFFFFF0u); },
       [](auto& s) {
         uint32_t v;
         s.ReadUInt(v);
         EXPECT_EQ(v, 0xFFFFFFF0u);
       },
       4},
      {"byte", [](auto& s) { s.WriteByte(0xAB); },
       [](auto& s) {
         uint8_t v;
         s.ReadByte(v);
         EXPECT_EQ(v, 0xAB);
       },
       1},
      {"bool", [](auto& s) { s.WriteBool(true); },
       [](auto& s) {
         bool v = false;
         s.ReadBool(v);
         EXPECT_TRUE(v);
       },
       1},
      {"int", [](auto& s) { s.WriteInt(123456789); },
       [](auto& s) {
         int32_t v;
         s.ReadInt(v);
         EXPECT_EQ(v, 123456789);
       },
       4},
  };
  // Each case gets a fresh writer, so its byte count is its own wire size, and a reader over
  // exactly those bytes must finish at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DS_IOF_W writer;
    c.write(writer);
    EXPECT_EQ(writer.bytes().size(), c.wireBytes);
    Reader reader(writer.bytes());
    c.readAndCheck(reader.stream);
    EXPECT_TRUE(reader.buffer.AtEnd());
  }
}

TEST(Stream, LittleEndianWireForm) {
  DS_IOF_W writer;
  writer.WriteLong(0x01020304);
  writer.WriteFloat(1.0f);
  writer.WritePoint({1, -1});
  // 1.0f is the IEEE bit pattern 0x3F800000, stored as 00 00 80 3F. The point's -1 is two's
  // complement, stored as four 0xFF.
  EXPECT_EQ(writer.bytes(), Bytes({0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3F, 0x01, 0x00, 0x00,
                                   0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Stream, ReadPastTheEndIsAFormatError) {
  // Three bytes are too few for each listed read, so each must throw rather than yield a value.
  const auto three = Bytes({1, 2, 3});
  const std::function<void(DS_IOF_Virtual&)> reads[] = {
      [](auto& s) {
        int32_t v;
        s.ReadLong(v);
      },
      [](auto& s) {
        int64_t v;
        s.ReadInt64(v);
      },
      [](auto& s) {
        Point v;
        s.ReadPoint(v);
      },
      [](auto& s) {
        ds_string v;
        s.ReadString(v);
      },
      [](auto& s) {
        BlobValue v;
        s.ReadBlob(v);
      },
      [](auto& s) {
        ResourceLink v;
        s.ReadResourceLink(v);
      },
  };
  for (const auto& read : reads) {
    Reader reader(three);
    EXPECT_THROW(read(reader.stream), FormatError);
  }
  Reader empty({});
  uint8_t byte;
  EXPECT_THROW(empty.stream.ReadByte(byte), FormatError);
}

TEST(Stream, HugeStoredLengthsAreRefusedBeforeAllocating) {
  // A 32-bit string length of 0x7FFFFFFF with almost nothing behind it.
  const auto string = Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0});
  // After the tags, 0xFF then 0xFFFF escalate to a 32-bit length FF FF FF 7F, which is 0x7FFFFFFF
  // units, while only one unit follows.
  Reader stringReader(string);
  ds_string text;
  EXPECT_THROW(stringReader.stream.ReadString(text), FormatError);

  // The four 0xFF bytes give an enormous stored length with only three bytes left.
  const auto blob = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
  Reader blobReader(blob);
  BlobValue value;
  EXPECT_THROW(blobReader.stream.ReadBlob(value), FormatError);

  // Four zero bytes and an empty string are followed by FF FF FF 7F as the next stored length.
  const auto link = Bytes({0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x7F});
  Reader linkReader(link);
  ResourceLink record;
  EXPECT_THROW(linkReader.stream.ReadResourceLink(record), FormatError);
}

TEST(Stream, ListCountMustFitTheRemainingBytes) {
  DS_IOF_W writer;
  writer.WriteLong(3);
  writer.WriteLong(0);
  writer.WriteLong(0);
  writer.WriteLong(0);
  // A count of 3 at 4 bytes per item needs 12 bytes, exactly what follows the count; at 5 per item
  // it needs 15, so it throws.
  Reader fits(writer.bytes());
  EXPECT_EQ(ReadListCount(fits.stream, "test", 4), 3);

  Reader tooMany(writer.bytes());
  EXPECT_THROW(ReadListCount(tooMany.stream, "test", 5), FormatError);

  DS_IOF_W negative;
  negative.WriteLong(-1);
  Reader negativeReader(negative.bytes());
  // -1 is refused even with item size 0, where comparing against the remaining bytes could not
  // catch it.
  EXPECT_THROW(ReadListCount(negativeReader.stream, "test", 0), FormatError);
}

TEST(Stream, ErrorNamesTheOffset) {
  const auto bytes = Bytes({1, 2, 3, 4, 5});
  Reader reader(bytes);
  int32_t value;
  // This read takes bytes 0 to 3. The next read starts at offset 4 with one byte left, and its
  // message must name that start.
  reader.stream.ReadLong(value);
  try {
    reader.stream.ReadLong(value);
    FAIL() << "expected a format error";
  } catch (const FormatError& error) {
    EXPECT_NE(std::string(error.what()).find("at byte 4"), std::string::npos) << error.what();
  }
}

}  // namespace
