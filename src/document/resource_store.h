#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/file_link_value.h"
#include "document/guid.h"
#include "document/item.h"
#include "document/stream.h"

class PictureDecoder;

namespace gfx {
class Device;
class Effect;
class Texture;
struct Mesh;
}  // namespace gfx

// A brush mask as the store keeps it: the brush's GUID, a name, a flag and the texture
// file's bytes.
struct MaskEntry {
  Guid guid;
  ds_string name;
  bool flag = true;
  BlobValue blob;
  bool operator==(const MaskEntry&) const = default;
};

template <class T>
using LinkedList = std::vector<std::pair<FileLinkValue, std::vector<T>>>;

// The store's four stored sections, kept in stream order so that a document writes back
// exactly as it was read.
struct StoredResources {
  LinkedList<ResourceLink> images;   // section 1: the frames of each image
  LinkedList<float> frameLists;      // section 2: per-frame values of images
  LinkedList<ResourceLink> effects;  // section 3, version 2 and later
  std::vector<MaskEntry> masks;      // section 4, version 3 and later
  bool operator==(const StoredResources&) const = default;
};

// A texture with the size of the image it was made from.
struct TextureRecord {
  std::shared_ptr<gfx::Texture> texture;
  uint32_t width = 0, height = 0;  // pixels of the image file
  float aspect = 1.0f;             // height / width
};

// Where the object behind a link came from: the document's own bytes, or the built-in
// library (the link named it, or the document's bytes could not be used).
enum class ResourceOrigin : uint8_t { kNone, kDocument, kLibrary };

// The frames of an image, the per-frame values that belong to it, and the size of its
// first frame.
struct ImageEntry {
  std::vector<TextureRecord> frames;
  std::vector<float> values;
  uint32_t width = 0, height = 0;
  float aspect = 1.0f;
  bool Empty() const { return frames.empty(); }
};

// The document's resource store: the bytes behind every link of the document, and the
// textures, effects and meshes made from them. It is read last; the document loader
// installs it as the process-wide store. Lookups never throw: what cannot be resolved is
// empty, and callers draw without it. Library links ("common_res.dll", key = resource id)
// resolve against the built-in library only; a plain file that the document does not
// embed is never read from disk.
//
// Documents made for the original platform embed what this one cannot use (compiled
// Direct3D effects, pictures in formats no decoder here reads). When a link names the
// built-in library (ASCII case ignored) and the document's bytes for it do not load, the
// library's resource with the link's id is used instead, for effects, images, image
// sequences and meshes alike; only when the library has no such id does the lookup come
// out empty. The verbose log says which bytes were replaced and why.
//
// With a device, an image's and a mask's textures are made when they are first looked up,
// not when the document is read, and the embedded pictures are decoded meanwhile on a
// worker thread, from the last one back, while the lookups (slides are prepared in order)
// decode those the worker has not reached. A lookup gives the same entry either way.
class DS_DocResManager : public DS_IOF_Item {
 public:
  static constexpr char16_t kClassName[] = u"DS_DocResManager";
  static constexpr int32_t kVersion = 3;

  // Textures, effects and meshes are made on `device`; without one (the tools) the store
  // keeps bytes only and every lookup is empty.
  explicit DS_DocResManager(gfx::Device* device = nullptr);
  ~DS_DocResManager() override;

  // Reads the sections present in `version`, right after the store's class header, and
  // creates the textures of its images and masks.
  void LoadContent(DS_IOF_Virtual& stream, int32_t version);
  // Writes the header with the newest version and the four sections as they were read.
  void Write(DS_IOF_Virtual& stream) const override;

  const ImageEntry& GetImage(const FileLinkValue& link);
  // The image entry for a library link whose resource holds a whole frame sequence.
  const ImageEntry& GetImageSequence(const FileLinkValue& link);
  std::shared_ptr<gfx::Effect> GetEffect(const FileLinkValue& link);
  // Where GetEffect found the link's effect (kNone before the first lookup or when it
  // found none), and why it found none: a short reason for the verbose log, empty when
  // the effect loaded.
  ResourceOrigin EffectOrigin(const FileLinkValue& link) const;
  std::string EffectFailure(const FileLinkValue& link) const;
  // The mask texture slot of a brush; an unknown GUID gets an empty slot that is kept.
  std::shared_ptr<gfx::Texture>& GetMaskTexture(const Guid& guid);
  // Every record known for a link; creates an empty list when there is none.
  std::vector<ResourceLink>& GetResourceLinks(const FileLinkValue& link);
  // The mesh of a library or embedded .x model; null when it cannot be loaded.
  std::shared_ptr<const gfx::Mesh> GetMesh(const FileLinkValue& link);
  // The texture of one resource-link record: its embedded bytes, or the library resource
  // it names (shared through the library texture cache). Empty when neither loads; a
  // record that names a file without its bytes stays empty.
  TextureRecord TextureFromResourceLink(const ResourceLink& record);
  // The .x model of one resource-link record: the named library's resource when the
  // library is one this program carries and holds the id, otherwise the record's embedded
  // bytes. No file and no other library is ever read. Loaded meshes are kept for the life
  // of the store and shared: by (library, id) for library resources, by the bytes
  // themselves (found through their hash) for embedded ones; never by id alone, so two
  // documents' different models under one id stay apart. Null when nothing loads.
  std::shared_ptr<const gfx::Mesh> LoadLinkedMesh(const ResourceLink& record);
  // Makes an image link for a record, enters the record and its texture, returns the link.
  FileLinkValue RegisterImage(const ResourceLink& record);

  // Device loss and reset of the effects.
  void OnLostDevice();
  void OnResetDevice();

  const StoredResources& stored() const { return stored_; }
  StoredResources& stored() { return stored_; }

 private:
  // What a lookup of an effect or a mesh resolved to.
  template <class T>
  struct Resolved {
    std::shared_ptr<T> object;
    ResourceOrigin origin = ResourceOrigin::kNone;
    std::string failure;  // why `object` is empty
  };
  // Makes an object from bytes; empty (with the reason in the verbose log) when they do
  // not load.
  template <class T>
  using Maker = std::shared_ptr<T> (*)(gfx::Device&, std::span<const uint8_t>, const std::string&);

  TextureRecord CreateTexture(const ResourceLink& record);
  // The bytes of a library resource of `type` for a link whose key is the resource id.
  std::span<const uint8_t> LibraryBytes(const FileLinkValue& link, std::u16string_view type) const;
  // The object of the last record known for a link: its embedded bytes, or the library
  // resource (`type`, id) that it names, or, when the document knows no record, the
  // library resource with the link's id (which becomes the link's record). Bytes of a
  // library link that do not load give way to the library's resource. Needs a device.
  template <class T>
  Resolved<T> ResolveLinked(const FileLinkValue& link, std::u16string_view type, const char* what,
                            Maker<T> make);
  void LoadImages();
  // Makes the textures of an image read from the document and not looked up yet.
  void FinishImage(const FileLinkValue& link, ImageEntry& entry);
  // An image of a library link whose embedded frames do not all decode is emptied, so
  // that lookups take the library's image or sequence of the same id, when there is one.
  bool ReplaceWithLibrary(const FileLinkValue& link, ImageEntry& entry);
  void LoadMasks();
  static void SetSize(ImageEntry& entry, const TextureRecord& record);

  gfx::Device* device_;
  StoredResources stored_;
  std::map<FileLinkValue, std::vector<float>> frameLists_;
  std::map<FileLinkValue, ImageEntry> images_;
  std::map<FileLinkValue, std::shared_ptr<const gfx::Mesh>> meshes_;
  // LoadLinkedMesh's cache. Embedded models are found by the hash of their bytes and
  // confirmed by comparing the bytes.
  struct EmbeddedMesh {
    std::vector<uint8_t> bytes;
    std::shared_ptr<const gfx::Mesh> mesh;
  };
  std::map<std::pair<ds_string, uint32_t>, std::shared_ptr<const gfx::Mesh>> libraryMeshes_;
  std::multimap<uint64_t, EmbeddedMesh> embeddedMeshes_;
  std::map<FileLinkValue, Resolved<gfx::Effect>> effects_;
  std::map<FileLinkValue, std::vector<ResourceLink>> resourceLinks_;
  std::map<Guid, std::shared_ptr<gfx::Texture>> masks_;
  // What has been read but not made yet: per image, its stored groups of frames (each
  // record with its picture's number in the decoder, or none when it is not embedded);
  // per mask, its stored entry.
  struct PendingFrame {
    const ResourceLink* record;
    size_t picture;
  };
  static constexpr size_t kNotEmbedded = static_cast<size_t>(-1);
  std::map<FileLinkValue, std::vector<std::vector<PendingFrame>>> pendingImages_;
  std::map<Guid, const MaskEntry*> pendingMasks_;
  // Reads the bytes in stored_: declared last, so that it stops first.
  std::unique_ptr<PictureDecoder> decoder_;
};

// The process-wide store: the last document loaded installs its own. Null before that.
DS_DocResManager* GetResourceStore();
void InstallResourceStore(std::unique_ptr<DS_DocResManager> store);

// Drops the library textures shared process-wide that were made on `device`. Whoever lets
// a device go calls it first: a later device at the same address must not be handed the
// dead device's textures.
void ForgetLibraryTextures(const gfx::Device* device);
