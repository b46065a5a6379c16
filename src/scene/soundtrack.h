#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/device.h"
#include "document/shared_ref.h"
#include "scene/audio_file.h"

// The music level for the user's volume setting (0..100, larger values count as 100),
// in hundredths of a decibel: (volume − 100) × 40, so 0 at 100, −2000 at 50 and −4000
// at 0; audio::kSilence when muted, whatever the volume.
int32_t SoundtrackVolume(uint32_t volume, bool mute);

// The soundtrack playlist: the show's entries played one after another in document
// order, the list repeating forever (a list of one entry repeats that entry). The player
// owns one; everything runs on the GUI thread.
//
// Entries play from the bytes embedded in the document; nothing is written to disk. An
// entry without embedded bytes plays the file at its source path when that file exists.
// An entry that cannot be played is skipped, so one bad entry does not end the music.
//
// The volume and mute settings plug in through SetSoundtrackVolume, which the player's
// volume application calls at start and whenever the user changes them.
class Soundtrack {
 public:
  // `device` (not owned, may be null for no audio output) must outlive the soundtrack.
  explicit Soundtrack(audio::Device* device) : device_(device) {}
  // Stops the music.
  ~Soundtrack();
  Soundtrack(const Soundtrack&) = delete;
  Soundtrack& operator=(const Soundtrack&) = delete;

  // Takes the playlist from the show's entries (their bytes are shared, not re-read
  // later), starts the first entry and leaves the music silent until the settings are
  // applied with SetSoundtrackVolume. An empty list plays nothing and never reports an
  // end of track.
  void PrepareSoundtrack(const std::vector<SharedRef<DS_AudioFile>>& entries);
  // Plays the next entry; the handler of the end of a track.
  void PlayNextTrack();
  // Called once per frame: moves the playlist on when the device reports that the track
  // ended. Never allocates while a track plays.
  void PollEvents();
  void SetSoundtrackVolume(uint32_t volume, bool mute);
  // Stops the music and forgets the playlist.
  void Release();

  // The entry that plays next, as an index into the playlist.
  size_t position() const { return position_; }
  size_t size() const { return tracks_.size(); }

 private:
  struct Track {
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // empty: play `file`
    std::filesystem::path file;                         // empty: nothing to play
  };

  // Plays the entry at the position and moves the position on, wrapping at the end;
  // an entry that does not play gives way to the following one, each tried once.
  void PlayFromPosition();
  bool Play(const Track& track);

  audio::Device* device_;
  std::vector<Track> tracks_;
  size_t position_ = 0;
};
