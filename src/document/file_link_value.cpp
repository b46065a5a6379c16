/*
 * Reads and writes a link value as its path string, then its 64-bit key; only the key is given a
 * field name on writing.
 */
#include "document/file_link_value.h"

void ReadLinkValue(DS_IOF_Virtual& stream, FileLinkValue& link) {
  stream.ReadString(link.path);
  stream.ReadInt64(link.key);
}

void WriteLinkValue(DS_IOF_Virtual& stream, const FileLinkValue& link) {
  stream.WriteString(link.path);
  stream.NameNext("key");
  stream.WriteInt64(link.key);
}
