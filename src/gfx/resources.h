#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/types.h"

// Device resources. Their memory side is shared by every device implementation: a
// lockable resource keeps its bytes in memory (like a managed-pool resource does), and
// a lock hands out those bytes. A device copies what changed to the GPU the next time it
// draws with the resource, so locking and writing between frames costs no GPU round
// trip. Render-target textures keep no memory copy and cannot be locked.
//
// Resources are created by a Device and shared as std::shared_ptr; a creation that
// fails yields an empty pointer. A resource may outlive its device; it is then inert.

namespace gfx {

class Texture;

// One level of a texture, or the back buffer, or a depth buffer: what a render target or
// depth-stencil slot holds.
class Surface {
 public:
  explicit Surface(const SurfaceDesc& desc) : desc_(desc) {}
  virtual ~Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  const SurfaceDesc& GetDesc() const { return desc_; }
  // The texture this surface is a level of; empty for the back buffer and depth buffers
  // and once the texture is gone.
  std::shared_ptr<Texture> GetContainer() const { return container_.lock(); }
  std::uint32_t Level() const { return level_; }

 protected:
  friend class Texture;
  SurfaceDesc desc_;
  std::weak_ptr<Texture> container_;
  std::uint32_t level_ = 0;
};

class Texture : public std::enable_shared_from_this<Texture> {
 public:
  // levels: the number of mip levels, already resolved (at least 1).
  Texture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
          Format format, Pool pool);
  virtual ~Texture() = default;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  std::uint32_t GetLevelCount() const { return static_cast<std::uint32_t>(levels_.size()); }
  // Size and format of a level; all zeros for a level the texture does not have.
  SurfaceDesc GetLevelDesc(std::uint32_t level) const;
  Format GetFormat() const { return format_; }
  std::uint32_t GetUsage() const { return usage_; }
  bool IsRenderTarget() const { return (usage_ & USAGE_RENDERTARGET) != 0; }

  // Hands out the whole level's bytes for reading and writing until UnlockRect. Fails
  // (false, rect untouched) for a render target or a level out of range. Unlocking
  // marks the level for upload.
  bool LockRect(std::uint32_t level, LockedRect* rect);
  void UnlockRect(std::uint32_t level);

  // The same surface object for the same level for the texture's life.
  std::shared_ptr<Surface> GetSurfaceLevel(std::uint32_t level);

  // For device implementations: bumped by every unlock, so a device can tell whether
  // its GPU copy is current.
  std::uint64_t ContentVersion() const { return contentVersion_; }
  const std::vector<std::uint8_t>& LevelBytes(std::uint32_t level) const {
    return levels_[level].bytes;
  }

 protected:
  // Lets a device attach its own surface type (with a framebuffer) to each level.
  virtual std::shared_ptr<Surface> MakeSurface(const SurfaceDesc& desc);

 private:
  struct Level {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> bytes;  // empty for render targets
    std::shared_ptr<Surface> surface;
  };
  Format format_;
  std::uint32_t usage_;
  Pool pool_;
  std::vector<Level> levels_;
  std::uint64_t contentVersion_ = 1;
};

// A byte range that changed since the device last copied a buffer.
struct DirtyRange {
  std::uint32_t begin = 0, end = 0;
  bool Empty() const { return begin >= end; }
  void Add(std::uint32_t from, std::uint32_t to);
};

class Buffer {
 public:
  explicit Buffer(std::uint32_t length) : bytes_(length) {}
  virtual ~Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  std::uint32_t GetLength() const { return static_cast<std::uint32_t>(bytes_.size()); }
  // Bytes [offset, offset + size) for writing until Unlock; size 0 means to the end.
  // Fails (false, *data = nullptr) for a range outside the buffer.
  bool Lock(std::uint32_t offset, std::uint32_t size, void** data);
  void Unlock();

  // For device implementations: the memory copy and what changed in it since TakeDirty.
  const std::uint8_t* Data() const { return bytes_.data(); }
  DirtyRange TakeDirty();

 private:
  std::vector<std::uint8_t> bytes_;
  DirtyRange locked_;
  DirtyRange dirty_{0, 0};
};

class VertexBuffer : public Buffer {
 public:
  VertexBuffer(std::uint32_t length, std::uint32_t fvf) : Buffer(length), fvf_(fvf) {}
  std::uint32_t GetFvf() const { return fvf_; }

 private:
  std::uint32_t fvf_;
};

// 16-bit indices only.
class IndexBuffer : public Buffer {
 public:
  using Buffer::Buffer;
};

// A shader program that replaces the fixed-function emulation while it is set (an
// effect pass). Created by the device implementation that runs it.
class Program {
 public:
  virtual ~Program() = default;
};

}  // namespace gfx
