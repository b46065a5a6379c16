#pragma once

#include <string>

#include "document/stream.h"

// Writes through to another stream and puts a prefix before every field name. A layer
// writes its embedded brush through it, so that the brush's "speed" or "name" does not
// meet the layer's or the slide's fields of the same name where streams show names (the
// dump and scene sources). The bytes are those of the brush's own Write.
class PrefixedNames final : public DS_IOF_Virtual {
 public:
  PrefixedNames(DS_IOF_Virtual& inner, std::string prefix)
      : inner_(inner), prefix_(std::move(prefix)) {}

  void WriteResourceLink(const ResourceLink& v) override { inner_.WriteResourceLink(v); }
  void WriteBlob(const BlobValue& v) override { inner_.WriteBlob(v); }
  void WriteString(const ds_string& v) override { inner_.WriteString(v); }
  void WriteInt64(const int64_t& v) override { inner_.WriteInt64(v); }
  void WriteFloat(const float& v) override { inner_.WriteFloat(v); }
  void WritePoint(const Point& v) override { inner_.WritePoint(v); }
  void WriteLong(const int32_t& v) override { inner_.WriteLong(v); }
  void WriteUInt(const uint32_t& v) override { inner_.WriteUInt(v); }
  void WriteByte(const uint8_t& v) override { inner_.WriteByte(v); }
  void WriteBool(const bool& v) override { inner_.WriteBool(v); }
  void WriteInt(const int32_t& v) override { inner_.WriteInt(v); }

  void ReadResourceLink(ResourceLink& v) override { inner_.ReadResourceLink(v); }
  void ReadBlob(BlobValue& v) override { inner_.ReadBlob(v); }
  void ReadString(ds_string& v) override { inner_.ReadString(v); }
  void ReadInt64(int64_t& v) override { inner_.ReadInt64(v); }
  void ReadFloat(float& v) override { inner_.ReadFloat(v); }
  void ReadPoint(Point& v) override { inner_.ReadPoint(v); }
  void ReadLong(int32_t& v) override { inner_.ReadLong(v); }
  void ReadUInt(uint32_t& v) override { inner_.ReadUInt(v); }
  void ReadByte(uint8_t& v) override { inner_.ReadByte(v); }
  void ReadBool(bool& v) override { inner_.ReadBool(v); }
  void ReadInt(int32_t& v) override { inner_.ReadInt(v); }

  void BeginObject(const ds_string& className, int32_t version) override {
    inner_.BeginObject(className, version);
  }
  void EndObject() override { inner_.EndObject(); }
  void BeginList(const char* name, int32_t count) override { inner_.BeginList(name, count); }
  void EndList() override { inner_.EndList(); }
  void BeginItem() override { inner_.BeginItem(); }
  void EndItem() override { inner_.EndItem(); }
  // The prefixed name lives until the next one, past the write it names.
  void NameNext(const char* name) override {
    name_ = prefix_ + name;
    inner_.NameNext(name_.c_str());
  }
  size_t Offset() const override { return inner_.Offset(); }
  size_t Remaining() const override { return inner_.Remaining(); }

 private:
  DS_IOF_Virtual& inner_;
  std::string prefix_;
  std::string name_;
};
