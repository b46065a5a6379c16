#pragma once

#include "document/file_link_value.h"
#include "document/media_param.h"

// A parameter whose value is a link: a path (or the library name "common_res.dll") and a
// 64-bit key. Stored as the path string and the key.
class DS_FileLink3 : public MediaParamT<FileLinkValue> {
 public:
  DS_FileLink3() = default;
  DS_FileLink3(ds_string path, int64_t key) : MediaParamT<FileLinkValue>({std::move(path), key}) {}

  const ds_string& path() const { return value().path; }
  int64_t key() const { return value().key; }
};

class DS_ImageFileLink : public DS_FileLink3 {
 public:
  using DS_FileLink3::DS_FileLink3;
};

class DS_HLSLEffectFile : public DS_FileLink3 {
 public:
  using DS_FileLink3::DS_FileLink3;
};

class DS_MeshFile : public DS_FileLink3 {
 public:
  using DS_FileLink3::DS_FileLink3;
};

// Reads a link and applies it with notification, or stores it without.
void ReadParam(DS_IOF_Virtual& stream, DS_FileLink3& link);
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, DS_FileLink3& link);
void WriteParam(DS_IOF_Virtual& stream, const DS_FileLink3& link);
