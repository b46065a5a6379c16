#pragma once

#include <cstdint>
#include <utility>

// The shared reference that holds slides, image layers and live objects: a separately
// allocated block with the object pointer and a count. A new reference allocates its block
// with count 1, also for a null object; the last release destroys the object through its
// virtual destructor and frees the block. Single-threaded, like everything that holds one.
template <class T>
class SharedRef {
 public:
  SharedRef() : block_(new Block{nullptr, 1}) {}
  explicit SharedRef(T* object) : block_(new Block{object, 1}) {}
  SharedRef(const SharedRef& other) : block_(other.block_) { ++block_->count; }
  ~SharedRef() { Release(); }

  SharedRef& operator=(const SharedRef& other) {
    if (block_ == other.block_)
      return *this;
    // Take the new block before releasing the old one: destroying the old object may
    // release the last other reference to the new block.
    Block* incoming = other.block_;
    ++incoming->count;
    Release();
    block_ = incoming;
    return *this;
  }

  // Replaces the object this block holds for every reference that shares it.
  void Reset(T* object) {
    T* old = std::exchange(block_->object, object);
    delete old;
  }

  T* get() const { return block_->object; }
  T* operator->() const { return block_->object; }
  T& operator*() const { return *block_->object; }
  explicit operator bool() const { return block_->object != nullptr; }
  int32_t use_count() const { return block_->count; }

 private:
  struct Block {
    T* object;
    int32_t count;
  };

  void Release() {
    if (--block_->count <= 0) {
      delete block_->object;
      delete block_;
    }
  }

  Block* block_;
};
