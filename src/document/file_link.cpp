/*
 * Reads and writes file-link parameters in the link value's stream form, either applying the read
 * value with notification or storing it quietly.
 */
#include "document/file_link.h"

void ReadParam(DS_IOF_Virtual& stream, DS_FileLink3& link) {
  FileLinkValue value;
  ReadLinkValue(stream, value);
  SetValue(link, value, nullptr);
}

void ReadParamWithoutNotify(DS_IOF_Virtual& stream, DS_FileLink3& link) {
  FileLinkValue value;
  ReadLinkValue(stream, value);
  StoreWithoutNotify(link, value);
}

void WriteParam(DS_IOF_Virtual& stream, const DS_FileLink3& link) {
  WriteLinkValue(stream, link.value());
}
