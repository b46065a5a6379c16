/*
 * Builds a playlist from the show's audio entries and drives the audio device through it.
 * PrepareSoundtrack turns each entry into a Track (shared embedded bytes, or an existing source
 * file), silences the music and starts playing from position 0. PollEvents, called once a frame,
 * moves to the next track when the device reports an end. PlayFromPosition tries each track at
 * most once, advancing position_ cyclically. Release stops the device and clears the state, so
 * preparing again starts fresh.
 */
#include "scene/soundtrack.h"

#include <algorithm>
#include <system_error>

#include "base/log.h"

namespace {

constexpr uint32_t kFullVolumeSetting = 100;
// For example, a setting of 75 gives (75 − 100) × 40 = −2500 hundredths.
constexpr int32_t kHundredthsPerVolumeStep = 40;

// The file an entry without bytes plays: its source path, when that names a regular
// file on this machine.
std::filesystem::path ExistingSourceFile(const ds_string& sourcePath) {
  if (sourcePath.empty())
    return {};
  std::filesystem::path path(ToUtf8(sourcePath));
  std::error_code error;
  // If is_regular_file fails (missing file, no access), the path comes back empty, and Play treats
  // an empty path as nothing to play.
  return std::filesystem::is_regular_file(path, error) ? path : std::filesystem::path();
}

}  // namespace

int32_t SoundtrackVolume(uint32_t volume, bool mute) {
  if (mute)
    return audio::kSilence;
  const auto clamped = static_cast<int32_t>(std::min(volume, kFullVolumeSetting));
  return (clamped - static_cast<int32_t>(kFullVolumeSetting)) * kHundredthsPerVolumeStep;
}

Soundtrack::~Soundtrack() {
  Release();
}

void Soundtrack::PrepareSoundtrack(const std::vector<SharedRef<DS_AudioFile>>& entries) {
  Release();
  tracks_.reserve(entries.size());
  for (const auto& entry : entries) {
    // A null entry still gets an empty Track, so playlist positions match the entry order; that
    // slot is skipped when its turn comes.
    Track& track = tracks_.emplace_back();
    if (!entry)
      continue;
    if (!entry->source.data.empty())
      track.bytes = std::make_shared<const std::vector<uint8_t>>(entry->source.data);
    else
      track.file = ExistingSourceFile(entry->source.name);
  }
  // Silent before the first sound, until the settings are applied.
  if (device_)
    device_->SetMusicVolume(audio::kSilence);
  PlayFromPosition();
}

void Soundtrack::PlayNextTrack() {
  PlayFromPosition();
}

void Soundtrack::PollEvents() {
  if (device_ && device_->TakeTrackFinished())
    PlayNextTrack();
}

void Soundtrack::SetSoundtrackVolume(uint32_t volume, bool mute) {
  if (device_)
    device_->SetMusicVolume(SoundtrackVolume(volume, mute));
}

void Soundtrack::Release() {
  // StopMusic is called only when a playlist exists, so releasing an empty soundtrack leaves the
  // device untouched.
  if (device_ && !tracks_.empty())
    device_->StopMusic();
  tracks_.clear();
  position_ = 0;
}

void Soundtrack::PlayFromPosition() {
  // With no tracks the loop never runs, so there is no modulo by zero. The position moves on
  // before each attempt. Example: with three tracks, position_ at 1 and track 1 failing, track 2
  // plays and position_ ends at 0.
  for (size_t attempt = 0; attempt < tracks_.size(); ++attempt) {
    const Track& track = tracks_[position_];
    position_ = (position_ + 1) % tracks_.size();
    if (Play(track))
      return;
  }
}

bool Soundtrack::Play(const Track& track) {
  if (!device_)
    return false;
  if (track.bytes)
    return device_->PlayMusic(track.bytes);
  if (!track.file.empty())
    return device_->PlayMusicFile(track.file);
  return false;
}
