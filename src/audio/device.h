#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "audio/volume.h"
#include "audio/wave.h"

namespace audio {

// A sound held in memory, played on its own voice with its own level and pan. The
// effective level of a buffer is its own level plus the device's master level.
// GUI thread only. No call fails or throws.
class SoundBuffer {
 public:
  virtual ~SoundBuffer() = default;

  // Starts from the first frame, replacing a playback in progress: once, or repeating
  // until Stop when `looping`.
  virtual void PlayFromStart(bool looping) = 0;
  virtual void Stop() = 0;
  // Hundredths of a decibel, clamped to [kSilence, kFullLevel]; applies at once, also to
  // a playback in progress. 0 after creation.
  virtual void SetVolume(int32_t hundredthsDb) = 0;
  // Hundredths of a decibel, clamped to [kPanLeft, kPanRight] (see PanGains). 0 after
  // creation.
  virtual void SetPan(int32_t hundredthsDb) = 0;
};

// The audio output: sound buffers and one music player for the soundtrack.
//
// Implementations: SdlDevice mixes with SDL_mixer; RecordingDevice plays nothing and
// records for tests. Every call runs on the GUI thread except where noted; the mixing
// itself runs on the audio library's thread, which never calls back into our code except
// to post the end of a track.
class Device {
 public:
  virtual ~Device() = default;

  // A buffer holding a copy of `frames` (whole frames in `format`); null when the format
  // cannot be played or `frames` is empty. The buffer may outlive the device's
  // installation as the process-wide output; it then plays nothing.
  virtual std::shared_ptr<SoundBuffer> CreateSoundBuffer(const PcmFormat& format,
                                                         std::span<const uint8_t> frames) = 0;
  // The level of every sound buffer (not of the music), hundredths of a decibel clamped
  // to [kSilence, kFullLevel]; 0 after opening.
  virtual void SetMasterVolume(int32_t hundredthsDb) = 0;

  // Plays an encoded audio file (MP3, OGG or WAV) once from its start, replacing the
  // current track. The device keeps `encoded` alive while it plays. False, and nothing
  // playing, when the bytes do not decode.
  virtual bool PlayMusic(std::shared_ptr<const std::vector<uint8_t>> encoded) = 0;
  // The same for a file on disk.
  virtual bool PlayMusicFile(const std::filesystem::path& path) = 0;
  // Stops the track; its end is not reported.
  virtual void StopMusic() = 0;
  // Hundredths of a decibel, clamped to [kSilence, kFullLevel]; kept across tracks.
  virtual void SetMusicVolume(int32_t hundredthsDb) = 0;
  // True once for a track that played to its end since the last call (the counterpart
  // of the media graph's completion event). Polled by the frame loop; the end itself is
  // noticed on the audio thread, which only posts it.
  virtual bool TakeTrackFinished() = 0;
};

// The process-wide output, or null when none is open (no audio device on this machine,
// or not opened yet). Callers treat null as silence.
Device* OutputDevice();
// Replaces the process-wide output (null closes it). Tests install a RecordingDevice.
void InstallOutputDevice(std::unique_ptr<Device> device);
// Opens the default audio device through SDL once and installs it. False, leaving the
// output empty, when no device can be opened; the player then runs silently. Returns
// true at once when an output is already installed.
bool OpenDefaultOutput();

}  // namespace audio
