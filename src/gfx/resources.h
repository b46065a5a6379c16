#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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
  // A level of a texture that no longer exists: nothing can be drawn into it.
  bool IsDetached() const { return isLevel_ && container_.expired(); }

 protected:
  friend class Texture;
  SurfaceDesc desc_;
  std::weak_ptr<Texture> container_;
  std::uint32_t level_ = 0;
  bool isLevel_ = false;
};

class Texture : public std::enable_shared_from_this<Texture> {
 public:
  // levels: the number of mip levels, already resolved (at least 1).
  Texture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
          Format format, Pool pool);
  // A managed texture whose levels take over `levelBytes` (one vector a level, level 0
  // first; a vector of the wrong size is cut or zero-padded to the level's size). Nothing
  // counts as changed: the device that makes it copies the bytes to the GPU at once.
  Texture(std::uint32_t width, std::uint32_t height,
          std::vector<std::vector<std::uint8_t>> levelBytes, Format format);
  virtual ~Texture() = default;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  std::uint32_t GetLevelCount() const { return static_cast<std::uint32_t>(levels_.size()); }
  // Size and format of a level; all zeros for a level the texture does not have.
  SurfaceDesc GetLevelDesc(std::uint32_t level) const;
  Format GetFormat() const { return format_; }
  std::uint32_t GetUsage() const { return usage_; }
  bool IsRenderTarget() const { return (usage_ & USAGE_RENDERTARGET) != 0; }

  // Hands out a level's bytes for reading and writing until UnlockRect: the whole level,
  // or with `area` only that rectangle of texels (bits then points at its top-left texel;
  // pitch is the level's row pitch either way). For a compressed format the area's edges
  // lie on the 4x4 block grid or at the level's edge. Fails (false, rect untouched) for a
  // render target, a level out of range, or an area that is empty, reaches outside the
  // level or cuts a block. Unlocking marks what was locked, and only that, for upload.
  bool LockRect(std::uint32_t level, LockedRect* rect, const Rect* area = nullptr);
  void UnlockRect(std::uint32_t level);

  // The same surface object for the same level for the texture's life.
  std::shared_ptr<Surface> GetSurfaceLevel(std::uint32_t level);

  // For device implementations: bumped by every unlock, so a device can tell cheaply
  // whether its GPU copy is current; TakeDirtyRect then gives, per level, the texels
  // changed since it was last asked (empty when none) and forgets them.
  std::uint64_t ContentVersion() const { return contentVersion_; }
  Rect TakeDirtyRect(std::uint32_t level);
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
    Rect locked;  // what LockRect handed out, until UnlockRect
    Rect dirty;   // changed since the last TakeDirtyRect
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
  // Bumped by every Unlock after a lock.
  std::uint64_t ContentVersion() const { return contentVersion_; }

 private:
  std::vector<std::uint8_t> bytes_;
  DirtyRange locked_;
  DirtyRange dirty_{0, 0};
  std::uint64_t contentVersion_ = 0;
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

  struct Span {
    std::uint16_t smallest = 0, largest = 0;
  };
  // The smallest and largest of `count` (at least 1) indices from index `start`; the range
  // must lie inside the buffer. The answer for the last range asked is kept while the
  // buffer is unchanged, so a steady frame that draws the same range scans nothing.
  Span IndexSpan(std::uint32_t start, std::uint32_t count) const;

 private:
  mutable std::uint64_t spanVersion_ = ~std::uint64_t{0};
  mutable std::uint32_t spanStart_ = 0, spanCount_ = 0;
  mutable Span span_;
};

// The value types of program constants. Matrices are row-major, as base::Matrix holds
// them; a program reads one as `v * M` for the row-vector product v × M.
enum class ConstantType : std::uint8_t { kFloat, kVec2, kVec3, kVec4, kMat4 };

// Floats in one element of a constant of this type.
std::uint32_t ConstantFloats(ConstantType type);

struct ProgramConstant {
  std::string name;
  ConstantType type = ConstantType::kFloat;
  std::uint32_t arraySize = 1;  // elements; 1 for a plain (non-array) uniform
};

// What a device needs to build a program. Sources are complete GLSL 3.30 stages; the
// attribute locations and the clip-space rule are GlDevice's (see gl_device.h).
struct ProgramDesc {
  std::string label;  // for diagnostics and tests, e.g. "water: Main pass 0"
  std::string vertexSource;
  std::string fragmentSource;
  // Slot i of SetConstant is constants[i]; a constant the compiler removed is still a
  // slot (setting it does nothing visible).
  std::vector<ProgramConstant> constants;
  // Sampler uniform i reads texture unit i; an empty name leaves a unit unused.
  std::vector<std::string> samplers;
};

// A shader program that replaces the fixed-function emulation while it is set (an
// effect pass). Created by the device implementation that runs it.
//
// Its constants live in memory, like a buffer's bytes: SetConstant writes there and the
// device copies what changed at the next draw with the program, so constants may be set
// at any time before a draw and cost no GPU call of their own.
class Program {
 public:
  Program() = default;
  explicit Program(const ProgramDesc& desc);
  virtual ~Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const std::string& Label() const { return label_; }
  std::uint32_t ConstantCount() const { return static_cast<std::uint32_t>(slots_.size()); }
  const ProgramConstant& Constant(std::uint32_t slot) const { return slots_[slot].constant; }
  // The slot of a constant by name; -1 when the program has none of that name.
  int FindConstant(std::string_view name) const;

  // Copies values into the constant from its first float on; values beyond its size are
  // ignored and floats not given keep their value. Allocates nothing.
  void SetConstant(std::uint32_t slot, std::span<const float> values);
  std::span<const float> ConstantValues(std::uint32_t slot) const;

  // For device implementations: every float in slot order, and which slots changed since
  // ClearDirty.
  const std::vector<float>& AllValues() const { return values_; }
  bool AnyDirty() const { return anyDirty_; }
  bool IsDirty(std::uint32_t slot) const { return slots_[slot].dirty; }
  void ClearDirty();

 private:
  struct Slot {
    ProgramConstant constant;
    std::uint32_t offset = 0;  // first float in values_
    std::uint32_t floats = 0;
    bool dirty = true;
  };
  std::string label_;
  std::vector<Slot> slots_;
  std::vector<float> values_;
  bool anyDirty_ = true;
};

}  // namespace gfx
