#include "document/wallpaper_executable.h"

#include "base/format_error.h"
#include "base/log.h"

namespace {

constexpr uint32_t kDocumentResourceId = 107;
constexpr char16_t kDocumentResourceType[] = u"DDS";

// Offsets of the PE format (all little-endian).
constexpr size_t kDosHeaderBytes = 0x40;
constexpr size_t kNewHeaderOffsetField = 0x3C;
constexpr size_t kFileHeaderBytes = 20;
constexpr size_t kSectionCountField = 2;   // in the file header
constexpr size_t kOptionalSizeField = 16;  // in the file header
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr size_t kPe32DirectoryCountField = 92;  // in the optional header
constexpr size_t kPe32PlusDirectoryCountField = 108;
constexpr size_t kResourceDirectoryIndex = 2;
constexpr size_t kDataDirectoryBytes = 8;
constexpr size_t kSectionHeaderBytes = 40;
constexpr size_t kSectionVirtualSizeField = 8;
constexpr size_t kSectionAddressField = 12;
constexpr size_t kSectionRawSizeField = 16;
constexpr size_t kSectionRawOffsetField = 20;
// The resource tree: a directory header, then its named entries, then its id entries.
constexpr size_t kDirectoryHeaderBytes = 16;
constexpr size_t kNamedCountField = 12;
constexpr size_t kIdCountField = 14;
constexpr size_t kDirectoryEntryBytes = 8;
constexpr size_t kDataEntryBytes = 16;
constexpr uint32_t kHighBit = 0x80000000u;

// Little-endian reads that fail instead of reading past the end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::optional<uint16_t> U16(size_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < 2)
      return std::nullopt;
    return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  std::optional<uint32_t> U32(size_t offset) const {
    const auto low = U16(offset);
    const auto high = offset <= SIZE_MAX - 2 ? U16(offset + 2) : std::nullopt;
    if (!low || !high)
      return std::nullopt;
    return static_cast<uint32_t>(*low) | (static_cast<uint32_t>(*high) << 16);
  }
  bool Holds(size_t offset, size_t size) const {
    return offset <= bytes_.size() && bytes_.size() - offset >= size;
  }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const uint8_t> bytes_;
};

// The headers that locate things in the file.
struct PeLayout {
  size_t sectionTable = 0;
  uint16_t sectionCount = 0;
  uint32_t resourceRva = 0;
};

std::optional<PeLayout> ReadLayout(const Reader& file) {
  if (!LooksLikeWindowsExecutable(file.bytes()) || !file.Holds(0, kDosHeaderBytes))
    return std::nullopt;
  const auto newHeader = file.U32(kNewHeaderOffsetField);
  if (!newHeader || !file.Holds(*newHeader, 4 + kFileHeaderBytes))
    return std::nullopt;
  const auto signature = file.bytes().subspan(*newHeader, 4);
  if (signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 || signature[3] != 0)
    return std::nullopt;
  const size_t fileHeader = *newHeader + 4;
  const size_t optional = fileHeader + kFileHeaderBytes;
  const auto sectionCount = file.U16(fileHeader + kSectionCountField);
  const auto optionalSize = file.U16(fileHeader + kOptionalSizeField);
  const auto magic = file.U16(optional);
  if (!sectionCount || !optionalSize || !magic)
    return std::nullopt;
  size_t countField = 0;
  if (*magic == kPe32Magic)
    countField = kPe32DirectoryCountField;
  else if (*magic == kPe32PlusMagic)
    countField = kPe32PlusDirectoryCountField;
  else
    return std::nullopt;
  const size_t resourceEntry = countField + 4 + kResourceDirectoryIndex * kDataDirectoryBytes;
  const auto directoryCount = file.U32(optional + countField);
  // The resource entry must lie inside the optional header that declares it.
  if (!directoryCount || *directoryCount <= kResourceDirectoryIndex ||
      resourceEntry + kDataDirectoryBytes > *optionalSize) {
    return std::nullopt;
  }
  const auto resourceRva = file.U32(optional + resourceEntry);
  if (!resourceRva)
    return std::nullopt;
  return PeLayout{optional + *optionalSize, *sectionCount, *resourceRva};
}

// The file bytes from `rva` to the end of the file-backed part of its section; empty
// when no section backs it.
std::span<const uint8_t> MapRva(const Reader& file, const PeLayout& layout, uint32_t rva) {
  for (uint16_t i = 0; i < layout.sectionCount; ++i) {
    const size_t header = layout.sectionTable + size_t{i} * kSectionHeaderBytes;
    if (!file.Holds(header, kSectionHeaderBytes))
      return {};
    const uint32_t virtualSize = *file.U32(header + kSectionVirtualSizeField);
    const uint32_t address = *file.U32(header + kSectionAddressField);
    const uint32_t rawSize = *file.U32(header + kSectionRawSizeField);
    const uint32_t rawOffset = *file.U32(header + kSectionRawOffsetField);
    // Raw bytes beyond the virtual size are not part of the image.
    const uint32_t backed = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
    if (rva < address || rva - address >= backed)
      continue;
    const size_t offset = size_t{rawOffset} + (rva - address);
    const size_t size = backed - (rva - address);
    if (!file.Holds(offset, size))
      return {};  // the section claims bytes the file does not have
    return file.bytes().subspan(offset, size);
  }
  return {};
}

bool NameEquals(const Reader& tree, uint32_t nameOffset, std::u16string_view wanted) {
  const auto length = tree.U16(nameOffset);
  if (!length || *length != wanted.size() || !tree.Holds(nameOffset + 2, size_t{*length} * 2))
    return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  for (size_t i = 0; i < wanted.size(); ++i) {
    const auto unit = static_cast<char16_t>(*tree.U16(nameOffset + 2 + 2 * i));
    if (lower(unit) != lower(wanted[i]))
      return false;
  }
  return true;
}

// What an entry of a directory is matched by: a name, an id, or (for languages) anything.
struct EntryKey {
  std::optional<std::u16string_view> name;
  std::optional<uint32_t> id;
};

// The OffsetToData field of the first entry of the directory at `directory` that matches
// `key`. The tree has a fixed depth and every level is read once, so a directory that
// points back at itself or at its parent cannot make the walk loop.
std::optional<uint32_t> FindEntry(const Reader& tree, uint32_t directory, const EntryKey& key) {
  const auto named = tree.U16(size_t{directory} + kNamedCountField);
  const auto ids = tree.U16(size_t{directory} + kIdCountField);
  if (!named || !ids)
    return std::nullopt;
  const size_t count = size_t{*named} + *ids;
  const size_t first = size_t{directory} + kDirectoryHeaderBytes;
  if (!tree.Holds(first, count * kDirectoryEntryBytes))
    return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = first + i * kDirectoryEntryBytes;
    const uint32_t name = *tree.U32(entry);
    const uint32_t data = *tree.U32(entry + 4);
    const bool isNamed = (name & kHighBit) != 0;
    if (key.name && (!isNamed || !NameEquals(tree, name & ~kHighBit, *key.name)))
      continue;
    if (key.id && (isNamed || name != *key.id))
      continue;
    return data;
  }
  return std::nullopt;
}

// A subdirectory's offset from an entry's OffsetToData; nullopt for a data entry.
std::optional<uint32_t> Subdirectory(std::optional<uint32_t> entry) {
  if (!entry || !(*entry & kHighBit))
    return std::nullopt;
  return *entry & ~kHighBit;
}

}  // namespace

bool LooksLikeWindowsExecutable(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
}

std::optional<std::span<const uint8_t>> FindExecutableResource(std::span<const uint8_t> bytes,
                                                               std::u16string_view type,
                                                               uint32_t id) {
  const Reader file(bytes);
  const auto layout = ReadLayout(file);
  if (!layout || layout->resourceRva == 0)
    return std::nullopt;
  const Reader tree(MapRva(file, *layout, layout->resourceRva));
  if (!tree.Holds(0, kDirectoryHeaderBytes))
    return std::nullopt;
  const auto names = Subdirectory(FindEntry(tree, 0, {type, std::nullopt}));
  if (!names)
    return std::nullopt;
  const auto languages = Subdirectory(FindEntry(tree, *names, {std::nullopt, id}));
  if (!languages)
    return std::nullopt;
  const auto dataEntry = FindEntry(tree, *languages, {});
  if (!dataEntry || (*dataEntry & kHighBit) || !tree.Holds(*dataEntry, kDataEntryBytes))
    return std::nullopt;
  const uint32_t dataRva = *tree.U32(*dataEntry);
  const uint32_t dataSize = *tree.U32(size_t{*dataEntry} + 4);
  const std::span<const uint8_t> data = MapRva(file, *layout, dataRva);
  if (data.empty() || data.size() < dataSize)
    return std::nullopt;  // not in the file, even when it claims no bytes
  return data.first(dataSize);
}

std::span<const uint8_t> DocumentBytesOf(std::span<const uint8_t> bytes) {
  if (!LooksLikeWindowsExecutable(bytes))
    return bytes;
  const auto document = FindExecutableResource(bytes, kDocumentResourceType, kDocumentResourceId);
  if (!document) {
    throw FormatError(
        "the file is a Windows executable without a readable resource DDS 107 (a wallpaper's "
        "document)");
  }
  LogLine("the document is resource DDS 107 of a Windows executable (" +
          std::to_string(document->size()) + " bytes)");
  return *document;
}
