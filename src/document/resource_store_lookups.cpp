// The runtime side of the resource store: textures, effects and meshes made from the
// stored bytes and from the built-in library.

#include <algorithm>
#include <string>
#include <tuple>

#include "base/log.h"
#include "document/picture_decoder.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "gfx/device.h"
#include "gfx/effect.h"
#include "gfx/image.h"
#include "gfx/mesh.h"

namespace {

// Library textures are shared process-wide: the same (device, library, id) gives the same
// texture to every store and every caller while any of them holds it. The cache does not
// keep one alive by itself: a texture only documents gone used is let go, not kept for
// the device's life (it is made again when a later document names it).
struct LibraryTextureKey {
  // Part of the key, so a texture made on one device is never handed to another;
  // ForgetLibraryTextures removes entries by this field.
  gfx::Device* device;
  // Stored lowercased by CreateTexture, so library names that differ only in ASCII case share
  // entries.
  ds_string library;
  uint32_t id;
  auto operator<=>(const LibraryTextureKey&) const = default;
};

// The weak pointer cannot carry the sizes, so a copy of the record without its texture is kept
// beside it and returned on a hit.
struct CachedLibraryTexture {
  std::weak_ptr<gfx::Texture> texture;
  TextureRecord sizes;  // without the texture
};

std::map<LibraryTextureKey, CachedLibraryTexture>& LibraryTextureCache() {
  static std::map<LibraryTextureKey, CachedLibraryTexture> cache;
  return cache;
}

// The comparison is case-sensitive on the last three code units: "common_res.dll" matches, "X.DLL"
// does not, and paths shorter than three units never match.
bool EndsWithDll(const ds_string& path) {
  return path.size() >= 3 && path.compare(path.size() - 3, 3, u"dll") == 0;
}

// Only A to Z change; every other code unit, non-ASCII included, is kept, so "Res.DLL" becomes
// "res.dll".
ds_string LowerAscii(ds_string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

// The decoded bytes go into the texture, not a copy of them.
TextureRecord RecordFromDecoded(gfx::Device& device, gfx::DecodedTexture decoded) {
  TextureRecord record;
  // Read before `decoded` is moved into the texture call, after which its fields are no longer
  // used.
  const uint32_t width = decoded.width, height = decoded.height;
  record.texture = gfx::CreateTextureFromDecoded(device, std::move(decoded));
  // A failed texture leaves the record at 0 by 0 with aspect 1.
  if (record.texture) {
    record.width = width;
    record.height = height;
    // For a 640 by 480 picture this gives 480 / 640 = 0.75; a width of 0 gives 1 instead of
    // dividing by zero.
    record.aspect = width ? static_cast<float>(height) / static_cast<float>(width) : 1;
  }
  return record;
}

TextureRecord RecordFromBytes(gfx::Device& device, std::span<const uint8_t> bytes) {
  return RecordFromDecoded(device, PictureDecoder::DecodeOneLevel(bytes));
}

std::string LinkText(const FileLinkValue& link) {
  // For path "a.dll" and key 7 this gives "a.dll 7".
  return ToUtf8(link.path) + " " + std::to_string(link.key);
}

uint32_t LinkId(const FileLinkValue& link) {
  // Keeps the low 32 bits: a key of 0x100000005 gives id 5.
  return static_cast<uint32_t>(link.key & 0xFFFFFFFF);
}

std::shared_ptr<gfx::Effect> MakeEffect(gfx::Device& device, std::span<const uint8_t> bytes,
                                        const std::string& name) {
  // Compiled Direct3D effects are recognised here, so that the log names them once.
  if (gfx::IsCompiledDirect3DEffect(bytes))
    return nullptr;
  return gfx::CreateEffect(device, bytes, name);
}

std::shared_ptr<const gfx::Mesh> MakeMesh(gfx::Device& device, std::span<const uint8_t> bytes,
                                          const std::string& name) {
  return gfx::LoadMeshFromX(device, bytes, name);
}

// Empty bytes are checked first, so a missing resource is never reported as a compiled effect.
std::string WhyNotLoaded(std::span<const uint8_t> bytes) {
  if (bytes.empty())
    return "they are missing";
  if (gfx::IsCompiledDirect3DEffect(bytes))
    return "they are a compiled Direct3D effect";
  return "they do not load";
}

}  // namespace

// Only the cache's weak references go; callers that hold one of these textures keep it alive.
void ForgetLibraryTextures(const gfx::Device* device) {
  std::erase_if(LibraryTextureCache(),
                [device](const auto& entry) { return entry.first.device == device; });
}

DS_DocResManager::DS_DocResManager(gfx::Device* device) : device_(device) {}
DS_DocResManager::~DS_DocResManager() = default;

// Copies all three size fields, overwriting whatever the entry held before.
void DS_DocResManager::SetSize(ImageEntry& entry, const TextureRecord& record) {
  entry.width = record.width;
  entry.height = record.height;
  entry.aspect = record.aspect;
}

std::span<const uint8_t> DS_DocResManager::LibraryBytes(const FileLinkValue& link,
                                                        std::u16string_view type) const {
  // An unknown library gives an empty span, which callers treat like a missing resource.
  const ResourceLibrary* library = FindLibrary(link.path);
  if (!library)
    return {};
  return library->Find(type, LinkId(link));
}

// Precedence: no device gives empty, then embedded bytes, then a named but unembedded file gives
// empty, and only a record with neither goes to the library it names, through the shared cache.
TextureRecord DS_DocResManager::CreateTexture(const ResourceLink& record) {
  if (!device_)
    return {};
  if (!record.data.empty())
    return RecordFromBytes(*device_, record.data);
  if (!record.name.empty()) {
    // A record naming a file without carrying its bytes: the document does not decide
    // which file of this machine is read, so it stays empty.
    LogLine("resource \"" + ToUtf8(record.name) + "\" is not embedded; left empty");
    return {};
  }
  const ResourceLibrary* library = FindLibrary(record.library);
  if (!library)
    return {};
  // The id is used as stored, while the library name is lowercased so that case variants meet in
  // one entry.
  const LibraryTextureKey key{device_, LowerAscii(record.library), record.id};
  auto& cache = LibraryTextureCache();
  // A hit whose texture is still held elsewhere is shared; an expired entry is erased and the
  // texture is made again below.
  if (const auto found = cache.find(key); found != cache.end()) {
    TextureRecord shared = found->second.sizes;
    shared.texture = found->second.texture.lock();
    if (shared.texture)
      return shared;
    cache.erase(found);
  }
  const auto bytes = library->Find(ResourceLibrary::kDds, record.id);
  if (bytes.empty())
    return {};
  TextureRecord created = RecordFromBytes(*device_, bytes);
  // Only textures that were made are cached, so an id whose bytes fail is tried again on every
  // call.
  if (created.texture) {
    TextureRecord sizes = created;
    sizes.texture.reset();
    cache.emplace(key, CachedLibraryTexture{created.texture, sizes});
  }
  return created;
}

void DS_DocResManager::LoadImages() {
  // Spans into the records of stored_, so stored_ must outlive the decoder; each span's index is
  // the PendingFrame's picture number.
  std::vector<std::span<const uint8_t>> pictures;
  for (const auto& [link, records] : stored_.images) {
    // A link that occurs twice in stored_.images shares one entry, with one pending group per
    // occurrence.
    ImageEntry& entry = images_[link];
    auto& known = resourceLinks_[link];
    known.insert(known.end(), records.begin(), records.end());
    // Values are attached only to images with more than one record; a later occurrence of the link
    // replaces them.
    if (records.size() > 1) {
      if (const auto values = frameLists_.find(link); values != frameLists_.end()) {
        entry.values = values->second;
      }
    }
    // Empty() is then false, so GetImage returns these empty frames without trying the library.
    if (!device_) {
      // Bytes only: every frame is empty, as a lookup would make it.
      entry.frames.resize(entry.frames.size() + records.size());
      continue;
    }
    std::vector<PendingFrame>& group = pendingImages_[link].emplace_back();
    for (const ResourceLink& record : records) {
      // Records without bytes, library or named-file ones, are resolved through CreateTexture when
      // the image is finished.
      if (record.data.empty()) {
        group.push_back({&record, kNotEmbedded});
      } else {
        // The index is taken before the append, so it equals the span's position: with two
        // pictures queued, this one gets 2.
        group.push_back({&record, pictures.size()});
        pictures.emplace_back(record.data);
      }
    }
  }
  // The decoder exists only when some frame is embedded, and only embedded frames reach Take in
  // FinishImage.
  if (!pictures.empty()) {
    decoder_ = std::make_unique<PictureDecoder>(std::move(pictures));
    decoder_->Start();
  }
}

void DS_DocResManager::FinishImage(const FileLinkValue& link, ImageEntry& entry) {
  const auto pending = pendingImages_.find(link);
  if (pending == pendingImages_.end())
    return;
  // Moved out and erased before any texture is made, so each link is finished only once; the
  // frames still point into stored_.
  const std::vector<std::vector<PendingFrame>> groups = std::move(pending->second);
  pendingImages_.erase(pending);
  for (const std::vector<PendingFrame>& group : groups) {
    for (const PendingFrame& frame : group) {
      const TextureRecord texture =
          frame.picture == kNotEmbedded
              ? CreateTexture(*frame.record)
              : RecordFromDecoded(*device_, decoder_->Take(frame.picture));
      entry.frames.push_back(texture);
      SetSize(entry, texture);
    }
    // Runs after each group over all frames gathered so far: if the first group fails and is
    // cleared, the second group's frames become the whole entry.
    ReplaceWithLibrary(link, entry);
  }
}


bool DS_DocResManager::ReplaceWithLibrary(const FileLinkValue& link, ImageEntry& entry) {
  // std::all_of is true for no frames, so an empty entry is never replaced.
  const bool allDecoded = std::all_of(entry.frames.begin(), entry.frames.end(),
                                      [](const TextureRecord& frame) { return frame.texture; });
  if (!device_ || allDecoded || !IsBuiltInLibraryName(link.path))
    return false;
  // Without a library image for the id, the failed frames stay, and lookups return them, empty
  // textures included.
  if (LibraryBytes(link, ResourceLibrary::kDds).empty()) {
    LogLine("image " + LinkText(link) +
            ": the document's bytes do not decode and the built-in library has no image " +
            std::to_string(LinkId(link)));
    return false;
  }
  LogLine("image " + LinkText(link) +
          ": the document's bytes do not decode; the built-in library's image " +
          std::to_string(LinkId(link)) + " is used instead");
  // Clearing makes Empty() true, so GetImage and GetImageSequence go on to their library lookups.
  entry = {};
  return true;
}

void DS_DocResManager::LoadMasks() {
  for (const MaskEntry& mask : stored_.masks) {
    // Any texture from an earlier load of the same GUID is dropped.
    masks_[mask.guid].reset();
    if (device_ && !mask.blob.data.empty()) {
      pendingMasks_[mask.guid] = &mask;  // the last entry of a GUID wins
    } else {
      // A later entry without bytes also cancels an earlier pending one, so the slot stays null.
      pendingMasks_.erase(mask.guid);
    }
  }
}

// Embedded frames win; only a link whose path ends in "dll" or is empty falls back to a library
// record made from its own path and id.
const ImageEntry& DS_DocResManager::GetImage(const FileLinkValue& link) {
  ImageEntry& entry = images_[link];
  FinishImage(link, entry);
  if (!entry.Empty())
    return entry;
  if (!EndsWithDll(link.path) && !link.path.empty())
    return entry;  // not embedded: empty
  // The record has no bytes and no name, so CreateTexture takes its library branch.
  ResourceLink record;
  record.id = LinkId(link);
  record.library = link.path;
  GetResourceLinks(link).push_back(record);
  const TextureRecord texture = CreateTexture(record);
  // A texture that fails leaves the entry empty.
  if (texture.texture) {
    entry.frames.push_back(texture);
    SetSize(entry, texture);
  }
  return entry;
}

const ImageEntry& DS_DocResManager::GetImageSequence(const FileLinkValue& link) {
  ImageEntry& entry = images_[link];
  FinishImage(link, entry);
  if (!entry.Empty())
    return entry;
  // The library resource holds a stream: a float count and floats, then a record count and
  // records; the minimums 4 and 16 bound both counts against the bytes left.
  const auto bytes = LibraryBytes(link, ResourceLibrary::kDds);
  if (bytes.empty())
    return entry;
  // Parsed into locals, so a malformed resource leaves the entry untouched.
  ImageEntry loaded;
  std::vector<ResourceLink> records;
  try {
    ResourceBuffer buffer(bytes);
    DS_IOF_R<ResourceBuffer> stream(&buffer);
    const int32_t valueCount = ReadListCount(stream, "frame value", 4);
    loaded.values.resize(static_cast<size_t>(valueCount));
    for (float& value : loaded.values)
      stream.ReadFloat(value);
    const int32_t recordCount = ReadListCount(stream, "frame", 16);
    records.resize(static_cast<size_t>(recordCount));
    for (ResourceLink& record : records)
      stream.ReadResourceLink(record);
  } catch (const FormatError& error) {
    LogLine("image sequence " + std::to_string(link.key) + ": " + error.what());
    return entry;
  }
  // Records become the link's known records only after the whole stream parsed.
  auto& known = GetResourceLinks(link);
  known.insert(known.end(), records.begin(), records.end());
  // Failed frames stay as empty records, so the frame count equals the record count.
  for (const ResourceLink& record : records) {
    const TextureRecord texture = CreateTexture(record);
    loaded.frames.push_back(texture);
    SetSize(loaded, texture);
  }
  entry = std::move(loaded);
  return entry;
}

template <class T>
DS_DocResManager::Resolved<T> DS_DocResManager::ResolveLinked(const FileLinkValue& link,
                                                              std::u16string_view type,
                                                              const char* what, Maker<T> make) {
  // Only the last record counts. Its bytes, embedded or from the library it names, are tried
  // first. On failure the reason is kept, and only a built-in library link goes on to the library
  // resource with the link's id.
  Resolved<T> result;
  const std::string label = std::string(what) + " " + LinkText(link);
  std::vector<ResourceLink>& records = GetResourceLinks(link);
  if (!records.empty()) {
    const ResourceLink& record = records.back();
    const bool embedded = !record.data.empty();
    std::span<const uint8_t> bytes = record.data;
    // A record with a name but no bytes keeps empty bytes and fails as missing.
    if (!embedded && record.name.empty()) {
      // A record without bytes stands for a resource of the library it names.
      if (const ResourceLibrary* library = FindLibrary(record.library))
        bytes = library->Find(type, record.id);
    }
    if (!bytes.empty()) {
      result.object = make(*device_, bytes, label);
      // Set before knowing whether `make` succeeded; reset just below when it did not.
      result.origin = embedded ? ResourceOrigin::kDocument : ResourceOrigin::kLibrary;
    }
    if (result.object)
      return result;
    result.origin = ResourceOrigin::kNone;
    result.failure = "the document's bytes " + WhyNotLoaded(bytes);
    if (!IsBuiltInLibraryName(link.path))
      return result;
  }
  const std::span<const uint8_t> libraryBytes = LibraryBytes(link, type);
  // Reached with no records only when the document had none; the record made here carries a copy
  // of the library bytes, possibly none, so it counts as embedded later.
  if (records.empty()) {
    // Not embedded: the library resource of the link's id, fetched once and kept.
    ResourceLink record;
    record.id = LinkId(link);
    record.library = link.path;
    record.data.assign(libraryBytes.begin(), libraryBytes.end());
    records.push_back(std::move(record));
  }
  const std::string id = std::to_string(LinkId(link));
  // With no bytes the message says the library lacks the id; with bytes it says they failed to
  // load.
  const std::string libraryFailure =
      libraryBytes.empty() ? "the built-in library has no " + std::string(what) + " " + id
                           : "the built-in library's " + std::string(what) + " " + id +
                                 " does not load";
  if (!libraryBytes.empty())
    result.object = make(*device_, libraryBytes, label);
  if (result.object) {
    // Logged only when document bytes failed first and the library's replaced them.
    if (!result.failure.empty()) {
      LogLine(label + ": " + result.failure + "; the built-in library's " + what + " " + id +
              " is used instead");
    }
    result.origin = ResourceOrigin::kLibrary;
    result.failure.clear();
    return result;
  }
  // When both fail the reasons are joined: the document's, then ", and " and the library's.
  result.failure = result.failure.empty() ? libraryFailure : result.failure + ", and " + libraryFailure;
  return result;
}

std::shared_ptr<gfx::Effect> DS_DocResManager::GetEffect(const FileLinkValue& link) {
  // Failed lookups are cached with a null object too, so each link is resolved at most once per
  // store.
  if (const auto found = effects_.find(link); found != effects_.end())
    return found->second.object;
  // Nothing is cached without a device, so EffectFailure reports the missing device.
  if (!device_)
    return nullptr;
  Resolved<gfx::Effect> resolved =
      ResolveLinked<gfx::Effect>(link, ResourceLibrary::kRcData, "effect", &MakeEffect);
  return effects_.emplace(link, std::move(resolved)).first->second.object;
}

ResourceOrigin DS_DocResManager::EffectOrigin(const FileLinkValue& link) const {
  const auto found = effects_.find(link);
  return found == effects_.end() ? ResourceOrigin::kNone : found->second.origin;
}

std::string DS_DocResManager::EffectFailure(const FileLinkValue& link) const {
  const auto found = effects_.find(link);
  if (found == effects_.end())
    return device_ ? "it was not looked up" : "there is no graphics device";
  return found->second.failure;
}

std::shared_ptr<gfx::Texture>& DS_DocResManager::GetMaskTexture(const Guid& guid) {
  // Inserts a null slot for an unknown GUID; a std::map element keeps its address, so the returned
  // reference stays valid.
  std::shared_ptr<gfx::Texture>& slot = masks_[guid];
  // Only masks queued with a device and bytes are pending, so device_ is set here; the entry is
  // erased so later lookups return the same texture.
  if (const auto pending = pendingMasks_.find(guid); pending != pendingMasks_.end()) {
    slot = gfx::CreateTextureFromFileInMemory(*device_, pending->second->blob.data, 1);
    pendingMasks_.erase(pending);
  }
  return slot;
}

std::vector<ResourceLink>& DS_DocResManager::GetResourceLinks(const FileLinkValue& link) {
  // Inserts an empty list for an unknown link; the reference stays valid while other links are
  // added.
  return resourceLinks_[link];
}

std::shared_ptr<const gfx::Mesh> DS_DocResManager::GetMesh(const FileLinkValue& link) {
  if (const auto found = meshes_.find(link); found != meshes_.end())
    return found->second;
  if (!device_)
    return nullptr;
  const Resolved<const gfx::Mesh> resolved =
      ResolveLinked<const gfx::Mesh>(link, ResourceLibrary::kDds, "mesh", &MakeMesh);
  // Failures are cached as null, so a mesh that fails is not loaded again for this link.
  meshes_.emplace(link, resolved.object);
  return resolved.object;
}

FileLinkValue DS_DocResManager::RegisterImage(const ResourceLink& record) {
  // Keys of links made from records come from one process-wide counter, so two records
  // of the same name never share an entry.
  static int64_t nextKey = 0;
  const FileLinkValue link{record.name, nextKey++};
  GetResourceLinks(link).push_back(record);
  ImageEntry& entry = images_[link];
  const TextureRecord texture = CreateTexture(record);
  // Pushed even when the texture fails, so the entry is not empty and GetImage returns it without
  // a library fallback.
  entry.frames.push_back(texture);
  SetSize(entry, texture);
  return link;
}

void DS_DocResManager::OnLostDevice() {
  for (auto& [link, resolved] : effects_) {
    // Lookups that failed hold null and are skipped.
    if (resolved.object)
      resolved.object->OnLostDevice();
  }
}

void DS_DocResManager::OnResetDevice() {
  for (auto& [link, resolved] : effects_) {
    if (resolved.object)
      resolved.object->OnResetDevice();
  }
}

// ---------------------------------------------------------------------------------------
// Lookups by resource-link record (the 3D object arrays)

namespace {

// FNV-1a, 64-bit, with its standard offset basis and prime; empty input returns the offset basis.
uint64_t Fnv1a64(std::span<const uint8_t> bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

TextureRecord DS_DocResManager::TextureFromResourceLink(const ResourceLink& record) {
  // Same rules as CreateTexture, library textures shared through the process-wide cache included.
  return CreateTexture(record);
}

std::shared_ptr<const gfx::Mesh> DS_DocResManager::LoadLinkedMesh(const ResourceLink& record) {
  if (!device_)
    return nullptr;
  // A library this program carries wins when it holds the id; a document made for
  // players without that library carries the model's bytes beside its name.
  if (const ResourceLibrary* library = FindLibrary(record.library)) {
    const auto bytes = library->Find(ResourceLibrary::kDds, record.id);
    if (!bytes.empty()) {
      // Lowercased so that library names differing only in ASCII case share one mesh.
      const auto key = std::make_pair(LowerAscii(record.library), record.id);
      auto found = libraryMeshes_.find(key);
      if (found == libraryMeshes_.end()) {
        // A null result is cached too, so a failing library model is loaded only once.
        found = libraryMeshes_
                    .emplace(key, gfx::LoadMeshFromX(*device_, bytes,
                                                     "mesh " + std::to_string(record.id)))
                    .first;
      }
      // A null library mesh falls through to the record's own bytes.
      if (found->second)
        return found->second;
    }
  }
  if (record.data.empty()) {
    if (!record.name.empty())
      LogLine("mesh \"" + ToUtf8(record.name) + "\" is not embedded; left empty");
    return nullptr;
  }
  const uint64_t hash = Fnv1a64(record.data);
  // Equal hashes are only candidates; the byte comparison below keeps colliding models apart.
  const auto [first, last] = embeddedMeshes_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (it->second.bytes == record.data)
      return it->second.mesh;
  }
  auto mesh =
      gfx::LoadMeshFromX(*device_, record.data, "embedded mesh \"" + ToUtf8(record.name) + "\"");
  // The bytes are copied into the cache, and a null mesh is stored too, so identical failing bytes
  // are not loaded again.
  embeddedMeshes_.emplace(hash, EmbeddedMesh{record.data, mesh});
  return mesh;
}
