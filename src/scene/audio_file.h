#pragma once

#include <cstdint>

#include "document/item.h"
#include "document/stream.h"

// One soundtrack entry: an embedded audio file (MP3, OGG or WAV) and the path it was
// taken from.
class DS_AudioFile : public DS_IOF_Item {
 public:
  static constexpr char16_t kClassName[] = u"DS_AudioFile";
  static constexpr int32_t kVersion = 1;

  // Reads the fields that follow the class header (the version is not checked).
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  ds_string name;    // display name of the track
  BlobValue source;  // the file's bytes and its source path
};
