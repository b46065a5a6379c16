#include "app/document_file.h"

#include <fstream>
#include <string>
#include <system_error>

#include "base/format_error.h"

std::vector<uint8_t> ReadDocumentFile(const std::filesystem::path& path) {
  const auto refuse = [&path](const std::string& reason) {
    return FormatError(path.string() + ": " + reason, FormatError::kMissingDocument);
  };
  std::error_code error;
  // A device or a pipe could block or never end: only regular files are documents.
  if (!std::filesystem::is_regular_file(path, error))
    throw refuse(error ? error.message() : "not a regular file");
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error)
    throw refuse(error.message());
  if (size > kMaxDocumentFileBytes)
    throw refuse("larger than " + std::to_string(kMaxDocumentFileBytes) + " bytes");

  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw refuse("cannot be read");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The file may have changed between the size and the read: keep what was there.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}
