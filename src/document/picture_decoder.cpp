/*
 * Decodes each picture on at most one thread under one mutex. Work walks the pictures from last to
 * first, and Take serves callers from any index. A picture in state kWaiting is claimed by
 * whichever side locks first: it is set to kDecoding by the worker or kTaken by Take. The decoding
 * itself always runs with the lock released. The condition variable wakes Take when the worker has
 * stored a picture that Take is waiting for.
 */
#include "document/picture_decoder.h"

#include <string>
#include <system_error>
#include <utility>

#include "base/log.h"

PictureDecoder::PictureDecoder(std::vector<std::span<const uint8_t>> pictures)
    : pictures_(std::move(pictures)),
      decoded_(pictures_.size()),
      states_(pictures_.size(), State::kWaiting) {}

PictureDecoder::~PictureDecoder() {
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

gfx::DecodedTexture PictureDecoder::DecodeOneLevel(std::span<const uint8_t> bytes) {
  gfx::DecodedTexture decoded = gfx::DecodeImageFile(bytes);
  // Keeps only the first level; any further levels are dropped.
  if (decoded.levels.size() > 1)
    decoded.levels.resize(1);
  return decoded;
}

void PictureDecoder::Start() {
  const std::lock_guard lock(mutex_);
  if (started_)
    return;
  started_ = true;
  try {
    // If the thread cannot be created, started_ still stays true, so Start never retries and every
    // Take decodes on the caller's thread.
    worker_ = std::jthread([this](const std::stop_token& stop) { Work(stop); });
  } catch (const std::system_error& error) {
    LogLine(std::string("pictures are decoded when first shown: no worker thread (") +
            error.what() + ")");
  }
}

void PictureDecoder::Work(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // Counts down from size − 1 to 0, and runs not at all for zero pictures. Stop is checked only
  // between pictures, so the destructor waits for the picture in hand.
  for (size_t i = pictures_.size(); i-- > 0 && !stop.stop_requested();) {
    if (states_[i] != State::kWaiting)
      continue;
    states_[i] = State::kDecoding;
    // Unlocked while decoding, so a concurrent Take can claim other pictures meanwhile.
    lock.unlock();
    gfx::DecodedTexture decoded = DecodeOneLevel(pictures_[i]);
    lock.lock();
    decoded_[i] = std::move(decoded);
    states_[i] = State::kDecoded;
    decodedOne_.notify_all();
  }
}

gfx::DecodedTexture PictureDecoder::Take(size_t index) {
  std::unique_lock lock(mutex_);
  if (index >= states_.size() || states_[index] == State::kTaken)
    return {};
  // Claimed before unlocking so the worker skips this picture.
  if (states_[index] == State::kWaiting) {
    states_[index] = State::kTaken;
    lock.unlock();
    return DecodeOneLevel(pictures_[index]);
  }
  // Waits only on kDecoding; an already decoded picture passes at once.
  decodedOne_.wait(lock, [&] { return states_[index] == State::kDecoded; });
  states_[index] = State::kTaken;
  return std::move(decoded_[index]);
}
