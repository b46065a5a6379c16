/*
 * Reads an audio entry's name and source blob in stored order, and writes both inside a versioned
 * class section.
 */
#include "scene/audio_file.h"

void DS_AudioFile::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  stream.ReadString(name);
  stream.ReadBlob(source);
}

void DS_AudioFile::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedString(stream, "name", name);
  WriteNamedBlob(stream, "source", source);
}
