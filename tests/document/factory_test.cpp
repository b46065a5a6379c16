/*
 * Tests that a constructor written to a stream can be read back through a class registry, which
 * picks the reader by the stored class name, and tests how SharedRef counts its holders. Written
 * serializes an item with DS_IOF_W, and ReadBack hands those bytes to ReadConstructor and checks
 * that every byte was used. Name lookup is case sensitive, an unknown name throws FormatError, and
 * registering one name twice leaves a single entry that makes the later class. The SharedRef tests
 * cover copies, self-assignment, and releasing the old object on assignment.
 */
#include "document/factory.h"

#include <gtest/gtest.h>

#include <string>

#include "document/shared_ref.h"

namespace {

// A constructor with one field of its own before the "DS_ABObj_Constructor" section.
class TestConstructor : public DS_ABObj_Constructor {
 public:
  // Reads its own int before the base section, in the same order Write writes them. If the two
  // steps were swapped, `value` would take bytes that belong to the base section.
  void Read(DS_IOF_Virtual& stream, int32_t version) {
    readVersion = version;
    stream.ReadInt(value);
    ReadSection(stream);
  }
  void Write(DS_IOF_Virtual& stream) const override {
    // The version 1 given here is what the reader later passes in as `version`, which the first
    // test checks through readVersion.
    ObjectSection section(stream, u"TestConstructor", 1);
    WriteNamedInt(stream, "value", value);
    WriteSection(stream);
  }
  // These tests only read and write constructors and never ask one to build an object, so
  // returning nullptr is enough.
  std::unique_ptr<DS_ABObj> CreateObject() const override { return nullptr; }

  int32_t value = 0;
  int32_t readVersion = 0;
};

// Reads and writes exactly as TestConstructor does, so only its dynamic type shows which of two
// registrations under one name made the object.
class OtherConstructor : public TestConstructor {};

// Registers in the global constructor registry under the exact name Write stores, which is how
// ReadConstructor finds TestConstructor::Read.
const RegisterClass<TestConstructor, DS_ABObj_Constructor> kRegistration(GetConstructorRegistry(),
                                                                         u"TestConstructor", "test");

std::vector<uint8_t> Written(const DS_IOF_Item& item) {
  DS_IOF_W writer;
  item.Write(writer);
  return writer.bytes();
}

std::unique_ptr<DS_ABObj_Constructor> ReadBack(const std::vector<uint8_t>& bytes) {
  // The AtEnd check in ReadBack proves the reader used exactly as many bytes as the writer
  // produced.
  ResourceBuffer buffer{std::span(bytes)};
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  auto constructor = ReadConstructor(stream);
  EXPECT_TRUE(buffer.AtEnd());
  return constructor;
}

TEST(Factory, ReadsARegisteredConstructorWithItsBaseSection) {
  TestConstructor original;
  original.value = -7;
  original.name = u"Blinking brush";
  // A negative value and a name with a space both have to survive the round trip.
  const auto read = ReadBack(Written(original));
  auto* constructor = dynamic_cast<TestConstructor*>(read.get());
  ASSERT_NE(constructor, nullptr);
  EXPECT_EQ(constructor->value, -7);
  EXPECT_EQ(constructor->name, u"Blinking brush");
  EXPECT_EQ(constructor->readVersion, 1);
  EXPECT_EQ(constructor->flag, 1);
}

TEST(Factory, NamesAreCaseSensitiveAndUnknownNamesFailTheRead) {
  // The three names differ from the registered one by case, by a trailing space, and entirely.
  // Each of them must make the read throw.
  for (const char16_t* name : {u"testconstructor", u"TestConstructor ", u"NoSuchClass"}) {
    DS_IOF_W writer;
    writer.BeginObject(name, 1);
    writer.WriteInt(0);
    const auto bytes = writer.bytes();
    ResourceBuffer buffer{std::span(bytes)};
    DS_IOF_R<ResourceBuffer> stream(&buffer);
    EXPECT_THROW(ReadConstructor(stream), FormatError) << ToUtf8(name);
  }
}

TEST(Factory, ReRegistrationKeepsTheLaterReader) {
  // A local registry keeps this double registration out of the global one that the other tests
  // use.
  ClassRegistry<DS_ABObj_Constructor> registry;
  RegisterClass<TestConstructor, DS_ABObj_Constructor>(registry, u"Name", "name");
  RegisterClass<OtherConstructor, DS_ABObj_Constructor>(registry, u"Name", "name");
  TestConstructor original;
  // Rename the stored class to "Name" by writing it again under that header.
  DS_IOF_W writer;
  writer.BeginObject(u"Name", 1);
  writer.WriteInt(3);
  // Adds the base section after the int 3, so the body has the layout TestConstructor::Read
  // expects, now under the header "Name".
  original.WriteSection(writer);
  ResourceBuffer buffer{std::span(writer.bytes())};
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  const auto read = ReadFromRegistry(registry, stream, "test");
  // The object has OtherConstructor's type, so the second registration's reader is the one used.
  EXPECT_NE(dynamic_cast<OtherConstructor*>(read.get()), nullptr);
  // The registry still has one entry, so the second registration replaced the first and did not
  // add a second.
  EXPECT_EQ(registry.size(), 1u);
}

TEST(Factory, ErrorInsideAnObjectNamesItsClass) {
  TestConstructor original;
  auto bytes = Written(original);
  bytes.resize(bytes.size() - 2);  // cut into the display name
  try {
    // The read fails inside the object body, and the error text must include the class name from
    // the header.
    ReadBack(bytes);
    FAIL() << "expected a format error";
  } catch (const FormatError& error) {
    EXPECT_NE(std::string(error.what()).find("TestConstructor"), std::string::npos) << error.what();
  }
}

struct Counted {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  // Counts destructions through a pointer to a counter owned by the test, so the count is still
  // readable after the object is gone.
  virtual ~Counted() { ++*deaths_; }
  int* deaths_;
};

TEST(SharedRef, CountsCopiesAndDestroysWithTheLast) {
  int deaths = 0;
  {
    SharedRef<Counted> first(new Counted(&deaths));
    EXPECT_EQ(first.use_count(), 1);
    {
      SharedRef<Counted> second = first;
      EXPECT_EQ(first.use_count(), 2);
      // Both copies point at one object, not at two.
      EXPECT_EQ(second.get(), first.get());
    }
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(deaths, 0);
  }
  // The object is destroyed only when the last reference goes out of scope.
  EXPECT_EQ(deaths, 1);
}

TEST(SharedRef, EmptyReferenceHasItsOwnBlock) {
  SharedRef<Counted> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.get(), nullptr);
  // With no object, use_count is still 1, because the empty reference has its own count block.
  EXPECT_EQ(empty.use_count(), 1);
}

TEST(SharedRef, SelfAssignmentKeepsTheCount) {
  int deaths = 0;
  SharedRef<Counted> ref(new Counted(&deaths));
  SharedRef<Counted> copy = ref;
  ref = copy;  // the same block
  // Assigning a reference to itself, directly or through a copy of the same block, must not drop
  // the count and destroy the object.
  ref = ref;
  EXPECT_EQ(ref.use_count(), 2);
  EXPECT_EQ(deaths, 0);
}

TEST(SharedRef, AssignmentReleasesTheOldBlockFirst) {
  int deaths = 0;
  SharedRef<Counted> a(new Counted(&deaths));
  SharedRef<Counted> b(new Counted(&deaths));
  // a's first object dies here, at the assignment, before the end of scope. b's block then has two
  // holders.
  a = b;
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(b.use_count(), 2);
}

}  // namespace
