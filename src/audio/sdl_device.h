#pragma once

#include <memory>

#include "audio/device.h"

namespace audio {

class SdlMixer;

// The output through SDL_mixer: 44.1 kHz stereo 16-bit on the default device (SDL's
// choice, or the driver named by SDL_AUDIODRIVER). Each sound buffer has its own mixer
// channel; levels, pan and the master level become the channel's left and right
// factors. Music decodes from memory with SDL_mixer's decoders.
class SdlDevice final : public Device {
 public:
  // Null when the audio subsystem or the device cannot be opened (reason in the verbose
  // log). Only one SdlDevice can be open at a time.
  static std::unique_ptr<SdlDevice> Open();
  ~SdlDevice() override;
  SdlDevice(const SdlDevice&) = delete;
  SdlDevice& operator=(const SdlDevice&) = delete;

  std::shared_ptr<SoundBuffer> CreateSoundBuffer(const PcmFormat& format,
                                                 std::span<const uint8_t> frames) override;
  void SetMasterVolume(int32_t hundredthsDb) override;

  bool PlayMusic(std::shared_ptr<const std::vector<uint8_t>> encoded) override;
  bool PlayMusicFile(const std::filesystem::path& path) override;
  void StopMusic() override;
  void SetMusicVolume(int32_t hundredthsDb) override;
  bool TakeTrackFinished() override;

 private:
  explicit SdlDevice(std::shared_ptr<SdlMixer> mixer);
  bool StartLoadedMusic();

  // Shared with every buffer, so that the mixer stays open while a buffer lives.
  std::shared_ptr<SdlMixer> mixer_;
  struct MusicState;
  std::unique_ptr<MusicState> music_;
};

}  // namespace audio
