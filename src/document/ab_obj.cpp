#include "document/ab_obj.h"

void DS_ABObj_Constructor::ReadSection(DS_IOF_Virtual& stream) {
  ReadClassHeader(stream);  // name and version are not compared with anything
  stream.ReadString(name);
}

void DS_ABObj_Constructor::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedString(stream, "name", name);
}
