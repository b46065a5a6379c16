/*
 * Implements memory resources. Textures keep bytes per mip level and buffers keep one byte array.
 * On each unlock, both turn the area locked since the last unlock into a dirty area and bump a
 * content version. TakeDirtyRect and TakeDirty hand the dirty area to a consumer and reset it, so
 * each write is handed over once. IndexBuffer caches the index bounds of its last queried range,
 * keyed on that version. Program lays its constants end to end in one float array and marks a slot
 * dirty only when its value changes.
 */
#include "gfx/resources.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace gfx {

Texture::Texture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                 std::uint32_t usage, Format format, Pool pool)
    : format_(format), usage_(usage), pool_(pool), levels_(levels) {
  // Each level halves the previous one, never below 1. For example, 100x30 gives 50x15, 25x7,
  // 12x3, 6x1 and 3x1.
  std::uint32_t w = width, h = height;
  for (Level& level : levels_) {
    level.width = w;
    level.height = h;
    // Render-target levels get no bytes, which is also why LockRect refuses them.
    if (!IsRenderTarget()) {
      level.bytes.resize(static_cast<std::size_t>(RowPitch(format, w)) * RowCount(format, h));
    }
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
}

Texture::Texture(std::uint32_t width, std::uint32_t height,
                 std::vector<std::vector<std::uint8_t>> levelBytes, Format format)
    : format_(format), usage_(USAGE_NONE), pool_(POOL_MANAGED), levels_(levelBytes.size()) {
  std::uint32_t w = width, h = height;
  for (std::size_t i = 0; i < levels_.size(); ++i) {
    Level& level = levels_[i];
    level.width = w;
    level.height = h;
    level.bytes = std::move(levelBytes[i]);
    // Each supplied level is resized to the size its format and dimensions need, so short data is
    // padded with zeros and long data is cut.
    level.bytes.resize(static_cast<std::size_t>(RowPitch(format, w)) * RowCount(format, h));
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
}

SurfaceDesc Texture::GetLevelDesc(std::uint32_t level) const {
  if (level >= levels_.size()) {
    return {};
  }
  return {format_, usage_, pool_, levels_[level].width, levels_[level].height};
}

namespace {

bool IsEmpty(const Rect& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

Rect Union(const Rect& a, const Rect& b) {
  // An empty operand is ignored, so a default empty rectangle can start an accumulation.
  if (IsEmpty(a)) {
    return b;
  }
  if (IsEmpty(b)) {
    return a;
  }
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// A compressed format stores 4x4 blocks: an edge must fall between blocks or on the
// level's edge.
bool OnBlockGrid(std::int32_t edge, std::uint32_t size) {
  // For example, edge 6 is accepted on a level 6 wide but refused on one 8 wide.
  return edge % 4 == 0 || static_cast<std::uint32_t>(edge) == size;
}

}  // namespace

bool Texture::LockRect(std::uint32_t level, LockedRect* rect, const Rect* area) {
  if (level >= levels_.size() || IsRenderTarget()) {
    return false;
  }
  Level& slot = levels_[level];
  const Rect whole{0, 0, static_cast<std::int32_t>(slot.width),
                   static_cast<std::int32_t>(slot.height)};
  const Rect part = area ? *area : whole;
  // The area must have size and lie wholly inside the level.
  if (IsEmpty(part) || part.left < 0 || part.top < 0 || part.right > whole.right ||
      part.bottom > whole.bottom) {
    return false;
  }
  const std::uint32_t pitch = RowPitch(format_, slot.width);
  std::size_t offset = 0;
  if (IsCompressed(format_)) {
    if (!OnBlockGrid(part.left, slot.width) || !OnBlockGrid(part.right, slot.width) ||
        !OnBlockGrid(part.top, slot.height) || !OnBlockGrid(part.bottom, slot.height)) {
      return false;
    }
    const std::size_t blockBytes = RowPitch(format_, 4);
    // For a compressed format a row of `pitch` bytes holds one row of 4x4 blocks, so top/4 selects
    // the block row and left/4 the block within it.
    offset = static_cast<std::size_t>(part.top / 4) * pitch +
             static_cast<std::size_t>(part.left / 4) * blockBytes;
  } else {
    // With B bytes per pixel, pixel (x, y) starts at y * pitch + x * B.
    offset = static_cast<std::size_t>(part.top) * pitch +
             static_cast<std::size_t>(part.left) * RowPitch(format_, 1);
  }
  // Repeated locks before an unlock are merged into their bounding rectangle.
  slot.locked = Union(slot.locked, part);
  rect->pitch = static_cast<int>(pitch);
  rect->bits = slot.bytes.data() + offset;
  return true;
}

void Texture::UnlockRect(std::uint32_t level) {
  // An unlock with nothing locked leaves the version unchanged, so consumers see no change.
  if (level >= levels_.size() || IsEmpty(levels_[level].locked)) {
    return;
  }
  Level& slot = levels_[level];
  slot.dirty = Union(slot.dirty, slot.locked);
  slot.locked = {};
  ++contentVersion_;
}

Rect Texture::TakeDirtyRect(std::uint32_t level) {
  if (level >= levels_.size()) {
    return {};
  }
  const Rect taken = levels_[level].dirty;
  levels_[level].dirty = {};
  return taken;
}

std::shared_ptr<Surface> Texture::GetSurfaceLevel(std::uint32_t level) {
  if (level >= levels_.size()) {
    return nullptr;
  }
  Level& slot = levels_[level];
  // The surface is made once per level and cached. It refers back through a weak pointer, so the
  // texture owns its level surfaces and not the other way round.
  if (!slot.surface) {
    slot.surface = MakeSurface(GetLevelDesc(level));
    slot.surface->container_ = weak_from_this();
    slot.surface->level_ = level;
    slot.surface->isLevel_ = true;
  }
  return slot.surface;
}

std::shared_ptr<Surface> Texture::MakeSurface(const SurfaceDesc& desc) {
  return std::make_shared<Surface>(desc);
}

void DirtyRange::Add(std::uint32_t from, std::uint32_t to) {
  // The first range is taken as is; later ones widen it to their combined span.
  if (Empty()) {
    begin = from;
    end = to;
  } else {
    begin = std::min(begin, from);
    end = std::max(end, to);
  }
}

bool Buffer::Lock(std::uint32_t offset, std::uint32_t size, void** data) {
  const auto length = static_cast<std::uint32_t>(bytes_.size());
  // A size of 0 means up to the end; for example, Lock(40, 0) on a 100-byte buffer locks bytes
  // 40..100.
  if (size == 0 && offset <= length) {
    size = length - offset;
  }
  // The check compares size with length - offset, never offset + size, so a large size cannot wrap
  // around and pass.
  if (offset > length || size > length - offset) {
    *data = nullptr;
    return false;
  }
  locked_.Add(offset, offset + size);
  *data = bytes_.data() + offset;
  return true;
}

void Buffer::Unlock() {
  if (!locked_.Empty()) {
    dirty_.Add(locked_.begin, locked_.end);
    ++contentVersion_;
  }
  locked_ = {};
}

DirtyRange Buffer::TakeDirty() {
  DirtyRange taken = dirty_;
  dirty_ = {};
  return taken;
}

IndexBuffer::Span IndexBuffer::IndexSpan(std::uint32_t start, std::uint32_t count) const {
  assert(count > 0 && (std::uint64_t{start} + count) * 2 <= GetLength());
  // The cached span is reused only when the same range is asked for and the contents have not
  // changed since it was computed.
  if (spanVersion_ == ContentVersion() && spanStart_ == start && spanCount_ == count) {
    return span_;
  }
  Span span{0xFFFF, 0};
  for (std::uint32_t i = start; i < start + count; ++i) {
    std::uint16_t index;
    // memcpy reads each 16-bit index without assuming the byte array is aligned for uint16_t.
    std::memcpy(&index, Data() + std::size_t{i} * 2, 2);
    span.smallest = std::min(span.smallest, index);
    span.largest = std::max(span.largest, index);
  }
  spanVersion_ = ContentVersion();
  spanStart_ = start;
  spanCount_ = count;
  span_ = span;
  return span;
}

std::uint32_t ConstantFloats(ConstantType type) {
  switch (type) {
    case ConstantType::kFloat:
      return 1;
    case ConstantType::kVec2:
      return 2;
    case ConstantType::kVec3:
      return 3;
    case ConstantType::kVec4:
      return 4;
    case ConstantType::kMat4:
      return 16;
  }
  return 0;
}

Program::Program(const ProgramDesc& desc) : label_(desc.label) {
  std::uint32_t offset = 0;
  slots_.reserve(desc.constants.size());
  for (const ProgramConstant& constant : desc.constants) {
    // Constants are laid out in declaration order. For example, a vec3[2] and then a mat4 take
    // offsets 0 and 6, with 6 and 16 floats, and 22 floats in total. Every slot starts dirty.
    const std::uint32_t floats = ConstantFloats(constant.type) * constant.arraySize;
    slots_.push_back({constant, offset, floats, true});
    offset += floats;
  }
  values_.assign(offset, 0.0f);
}

int Program::FindConstant(std::string_view name) const {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].constant.name == name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void Program::SetConstant(std::uint32_t slot, std::span<const float> values) {
  assert(slot < slots_.size());
  if (slot >= slots_.size()) {
    return;
  }
  Slot& s = slots_[slot];
  // Extra values are ignored and fewer values write only a prefix. An unchanged write returns
  // early, so it marks nothing dirty.
  const std::size_t count = std::min<std::size_t>(values.size(), s.floats);
  if (count == 0 ||
      std::memcmp(values_.data() + s.offset, values.data(), count * sizeof(float)) == 0) {
    return;
  }
  std::memcpy(values_.data() + s.offset, values.data(), count * sizeof(float));
  s.dirty = true;
  anyDirty_ = true;
}

std::span<const float> Program::ConstantValues(std::uint32_t slot) const {
  if (slot >= slots_.size()) {
    return {};
  }
  return {values_.data() + slots_[slot].offset, slots_[slot].floats};
}

void Program::ClearDirty() {
  // Clears every slot's flag together with the summary flag, so both say nothing is pending.
  for (Slot& slot : slots_) {
    slot.dirty = false;
  }
  anyDirty_ = false;
}

}  // namespace gfx
