/*
 * Implements the recording test doubles. Buffers log each call with clamped values. The device
 * records music starts and volumes, and keeps a playing/finished flag pair: FinishTrack turns
 * playing into finished, TakeTrackFinished reports it once, and each start or stop clears both.
 */
#include "audio/recording_device.h"

#include <algorithm>
#include <utility>

namespace audio {

void RecordingSoundBuffer::PlayFromStart(bool looping) {
  calls_.push_back({looping ? BufferCall::kPlayLooping : BufferCall::kPlayOnce});
}

void RecordingSoundBuffer::Stop() {
  calls_.push_back({BufferCall::kStop});
}

void RecordingSoundBuffer::SetVolume(int32_t hundredthsDb) {
  // Clamped before it is stored and logged, so tests see what a real buffer applies; for example,
  // 500 becomes 0.
  volume_ = ClampLevel(hundredthsDb);
  calls_.push_back({BufferCall::kVolume, volume_});
}

void RecordingSoundBuffer::SetPan(int32_t hundredthsDb) {
  pan_ = ClampPan(hundredthsDb);
  calls_.push_back({BufferCall::kPan, pan_});
}

int RecordingSoundBuffer::plays() const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [](const BufferCall& call) {
    return call.kind == BufferCall::kPlayLooping || call.kind == BufferCall::kPlayOnce;
  }));
}

std::shared_ptr<SoundBuffer> RecordingDevice::CreateSoundBuffer(const PcmFormat& format,
                                                                std::span<const uint8_t> frames) {
  if (failBuffers_ || frames.empty())
    return nullptr;
  auto buffer = std::make_shared<RecordingSoundBuffer>(format, frames);
  buffers_.push_back(buffer);
  return buffer;
}

bool RecordingDevice::PlayMusic(std::shared_ptr<const std::vector<uint8_t>> encoded) {
  playing_ = false;
  finished_ = false;
  // Both flags are cleared first, so a refused track leaves nothing playing and drops an
  // unreported end; a marker of -1 matches no byte.
  if (!encoded || encoded->empty() || encoded->front() == refusedMarker_)
    return false;
  musicStarts_.push_back({std::move(encoded), {}});
  playing_ = true;
  return true;
}

bool RecordingDevice::PlayMusicFile(const std::filesystem::path& path) {
  playing_ = false;
  finished_ = false;
  // Any marker that is set refuses every file, since a path has no first byte to compare.
  if (refusedMarker_ >= 0)
    return false;
  musicStarts_.push_back({nullptr, path});
  playing_ = true;
  return true;
}

void RecordingDevice::SetMusicVolume(int32_t hundredthsDb) {
  musicVolumes_.push_back(ClampLevel(hundredthsDb));
}

bool RecordingDevice::TakeTrackFinished() {
  // Reads and clears in one step, so each end is reported once.
  return std::exchange(finished_, false);
}

void RecordingDevice::FinishTrack() {
  if (!playing_)
    return;
  playing_ = false;
  finished_ = true;
}

}  // namespace audio
