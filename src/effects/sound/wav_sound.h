#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "audio/device.h"
#include "document/ab_obj.h"
#include "document/file_link.h"
#include "document/media_param.h"

// Sound effects: WAV files embedded in the document, each played on its own sound buffer
// of the process-wide audio output, either as a loop or as a one-shot repeating after
// random pauses. GUI thread only.

// Opens the process-wide sound output once (the default audio device). False when there
// is none; sounds then stay silent and nothing else changes.
bool InitSoundOutput();

// Sets the master level of every sound effect from the user's settings: volume 0..100
// (larger counts as 100) as volume × 50 − 5000 hundredths of a decibel, or
// audio::kSilence when muted. The effects' own levels are not touched. Nothing without
// an output. The player's volume application calls it with SetSoundtrackVolume.
void SetSoundOutputVolume(uint32_t volume, bool mute);

// The buffer level for a stored volume (0..100, larger counts as 100): volume × 50 − 5000
// hundredths of a decibel, so 100 gives 0 and 0 gives −5000.
int32_t BufferVolume(uint32_t volume);
// The buffer pan for a stored pan (0..100, larger counts as 100): pan × 100 − 5000, so 0
// is −5000 (left), 50 the centre and 100 +5000 (right).
int32_t BufferPan(uint32_t pan);

// The bytes behind a sound link in the process-wide resource store: the last record with
// data stored for the link in the store's images or effects section. Empty when the
// store has none.
std::span<const uint8_t> FindSoundBytes(const FileLinkValue& link);

// The stored settings of a sound effect. Abstract: the operations below are the sound's.
class DS_Sound_Ctrl : public DS_ABObj_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_Sound_Ctrl";
  static constexpr int32_t kVersion = 2;

  enum Mode : int32_t { kLoop = 0 };  // any other value: one-shots after random pauses

  // A live DS_Sound owning a Clone() of this constructor, on which Load() has run.
  std::unique_ptr<DS_ABObj> CreateObject() const override;

  // Builds the sound buffer from the sound's data and starts it according to the mode.
  virtual void Load() = 0;
  // Plays from the start, repeating until stopped.
  virtual void PlayLooping() = 0;
  virtual void Stop() = 0;
  // Plays from the start, once.
  virtual void PlayOnce() = 0;
  // Random one-shot scheduling; `now` is the player time in seconds.
  virtual void Tick(double now) = 0;
  virtual std::unique_ptr<DS_Sound_Ctrl> Clone() const = 0;

  // The "DS_Sound_Ctrl" section (header, the five values, then the "DS_ABObj_Constructor"
  // section). The stored version is not compared.
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  MediaParamT<unsigned int> volume{100};      // 0..100, see BufferVolume
  MediaParamT<unsigned int> pan{50};          // 0..100, see BufferPan
  MediaParamT<int> mode{kLoop};               // always read from the document
  MediaParamT<unsigned int> minimumPause{0};  // seconds, random mode
  MediaParamT<unsigned int> maximumPause{5};  // seconds, random mode
};

// A sound effect from a WAV file of the document's resource store.
class DS_WAV_Constructor : public DS_Sound_Ctrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_WAV_Constructor";
  static constexpr int32_t kVersion = 1;

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Parses the linked WAV (RIFF/WAVE, every chunk length checked) and makes the buffer on
  // the process-wide output. A missing or malformed WAV, or no output, leaves the sound
  // silent (reason in the verbose log). In loop mode the loop starts here.
  void Load() override;
  void PlayLooping() override;
  void Stop() override;
  void PlayOnce() override;
  // In random mode, when `now` is past the next trigger time: plays once and schedules
  // the next trigger after min + ds_rand() / 32767 × (max − min) seconds (single
  // precision; with min > max the pause lies between max and min). The draw is made
  // whether or not the sound has a buffer, so that the random sequence that other
  // objects see does not depend on the presence of a sound card.
  void Tick(double now) override;
  std::unique_ptr<DS_Sound_Ctrl> Clone() const override;

  DS_FileLink3 sound;                          // the WAV file in the resource store
  std::shared_ptr<audio::SoundBuffer> buffer;  // null until Load succeeds; shared by clones
  double nextTriggerTime = 0.0;                // player seconds
};

// The live sound effect; it owns the private copy of its constructor.
class DS_Sound : public DS_ABObj {
 public:
  explicit DS_Sound(std::unique_ptr<DS_Sound_Ctrl> implementation);

  void Render(DS_ABRender&) override {}
  void DrawOutline(void*, int) override {}
  // Ticks the sound while active.
  void FrameMove(double seconds) override;
  void SyncArea() override {}
  // true: plays looping from the start; false: stops. Either way the flag follows.
  void SetActive(bool active) override;
  // Plays once; the argument is not used.
  void Hook7(intptr_t) override;

  DS_Sound_Ctrl& sound() const { return *sound_; }
  bool active() const { return active_; }

 private:
  DS_Sound_Ctrl* sound_;  // the implementation, typed
  bool active_ = true;
};
