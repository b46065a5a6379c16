#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/device.h"

namespace audio {

// What a RecordingSoundBuffer was asked to do, in order.
struct BufferCall {
  enum Kind : uint8_t { kPlayLooping, kPlayOnce, kStop, kVolume, kPan };
  Kind kind;
  int32_t value = 0;  // the clamped level or pan of kVolume and kPan
  bool operator==(const BufferCall&) const = default;
};

class RecordingSoundBuffer final : public SoundBuffer {
 public:
  RecordingSoundBuffer(const PcmFormat& format, std::span<const uint8_t> frames)
      : format_(format), frames_(frames.begin(), frames.end()) {}

  void PlayFromStart(bool looping) override;
  void Stop() override;
  void SetVolume(int32_t hundredthsDb) override;
  void SetPan(int32_t hundredthsDb) override;

  const std::vector<BufferCall>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The number of PlayFromStart calls, looping or not.
  int plays() const;
  const PcmFormat& format() const { return format_; }
  const std::vector<uint8_t>& frames() const { return frames_; }
  int32_t volume() const { return volume_; }
  int32_t pan() const { return pan_; }

 private:
  PcmFormat format_;
  std::vector<uint8_t> frames_;
  std::vector<BufferCall> calls_;
  int32_t volume_ = kFullLevel;
  int32_t pan_ = 0;
};

// A device that plays nothing and remembers what it was asked, for tests that must not
// depend on timing or on a sound card. A track "plays" until the test calls FinishTrack.
class RecordingDevice final : public Device {
 public:
  // One music start, in order: the bytes or the file it played.
  struct MusicStart {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::filesystem::path file;
  };

  std::shared_ptr<SoundBuffer> CreateSoundBuffer(const PcmFormat& format,
                                                 std::span<const uint8_t> frames) override;
  void SetMasterVolume(int32_t hundredthsDb) override { masterVolume_ = ClampLevel(hundredthsDb); }

  bool PlayMusic(std::shared_ptr<const std::vector<uint8_t>> encoded) override;
  bool PlayMusicFile(const std::filesystem::path& path) override;
  void StopMusic() override {
    playing_ = false;
    finished_ = false;
  }
  void SetMusicVolume(int32_t hundredthsDb) override;
  bool TakeTrackFinished() override;

  // Ends the playing track as the audio thread would; nothing when no track plays.
  void FinishTrack();
  // Makes PlayMusic and PlayMusicFile fail for tracks whose first byte is `marker` (files:
  // every file), as undecodable tracks would.
  void RefuseTracksStartingWith(uint8_t marker) { refusedMarker_ = marker; }
  // Makes CreateSoundBuffer return null, as a device rejecting the format would.
  void SetFailBufferCreation(bool fail) { failBuffers_ = fail; }

  const std::vector<MusicStart>& musicStarts() const { return musicStarts_; }
  // Every level set with SetMusicVolume, in order.
  const std::vector<int32_t>& musicVolumes() const { return musicVolumes_; }
  int32_t masterVolume() const { return masterVolume_; }
  bool musicPlaying() const { return playing_; }
  // Every buffer created, in order (the device keeps them alive).
  const std::vector<std::shared_ptr<RecordingSoundBuffer>>& buffers() const { return buffers_; }

 private:
  std::vector<MusicStart> musicStarts_;
  std::vector<int32_t> musicVolumes_;
  std::vector<std::shared_ptr<RecordingSoundBuffer>> buffers_;
  int32_t masterVolume_ = kFullLevel;
  bool playing_ = false;
  bool finished_ = false;
  bool failBuffers_ = false;
  int refusedMarker_ = -1;
};

}  // namespace audio
