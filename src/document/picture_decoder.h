#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "gfx/image.h"

// Decodes a document's embedded pictures (one level each, as the store makes its
// textures) on a worker thread once started, from the last picture back, while the
// caller takes them from the front: Take hands out one picture, decoded on the spot when
// the worker has not started on it (so two cores share the work without waiting for each
// other); it waits only for a picture the worker is in the middle of. Decoding needs no
// device; the textures are made by the caller, on the device's thread.
//
// The bytes must stay where they are for the decoder's life. The destructor lets the
// worker finish the picture in hand, then joins it.
class PictureDecoder {
 public:
  explicit PictureDecoder(std::vector<std::span<const uint8_t>> pictures);
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  // Starts the worker on the pictures nobody has taken, the last first. Once; without a
  // thread to spare, Take decodes everything.
  void Start();
  // Picture `index`, decoded; empty when its bytes do not decode, and for an index taken
  // before or out of range.
  gfx::DecodedTexture Take(size_t index);

  // One level of `bytes`: what the store makes a picture's texture from.
  static gfx::DecodedTexture DecodeOneLevel(std::span<const uint8_t> bytes);

 private:
  enum class State : uint8_t { kWaiting, kDecoding, kDecoded, kTaken };
  void Work(const std::stop_token& stop);

  std::vector<std::span<const uint8_t>> pictures_;
  std::vector<gfx::DecodedTexture> decoded_;
  std::vector<State> states_;
  std::mutex mutex_;
  std::condition_variable decodedOne_;
  bool started_ = false;
  std::jthread worker_;
};
