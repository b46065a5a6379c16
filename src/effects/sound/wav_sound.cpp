/*
 * Plays WAV sound effects stored in the document. It finds the bytes in the process-wide resource
 * store, parses them, and creates a buffer on the process-wide audio output, with 0..100 settings
 * mapped to hundredths of a decibel. CreateObject clones the settings, hands the clone to a live
 * DS_Sound and loads it. The DS_Sound then drives that clone through SetActive, FrameMove (Tick)
 * and Hook7 (PlayOnce). The WAV record is written around the DS_Sound_Ctrl record, which in turn
 * is written around the DS_ABObj_Constructor record.
 */
#include "effects/sound/wav_sound.h"

#include <algorithm>
#include <string>

#include "audio/wave.h"
#include "base/log.h"
#include "base/random.h"
#include "document/factory.h"
#include "document/resource_store.h"

namespace {

const RegisterClass<DS_WAV_Constructor, DS_ABObj_Constructor> kRegistration(
    GetConstructorRegistry(), u"DS_WAV_Constructor", "sound");

constexpr uint32_t kLargestSetting = 100;
constexpr int32_t kVolumeStep = 50;  // hundredths of a decibel per volume step
constexpr int32_t kPanStep = 100;    // hundredths of a decibel per pan step
// With this offset the top setting maps to zero: volume 100 gives 100 × 50 − 5000 = 0, and pan 50
// gives 50 × 100 − 5000 = 0.
constexpr int32_t kSettingOffset = 5000;

// The cap is applied before the signed cast, so every setting above 100, including values too
// large for int32_t, reads as 100.
int32_t Clamped(uint32_t setting) {
  return static_cast<int32_t>(std::min(setting, kLargestSetting));
}

// The last record with data among `records`, or an empty span.
std::span<const uint8_t> LastData(const std::vector<ResourceLink>& records) {
  // Searching from the back lets the latest record win. Records with empty data are skipped rather
  // than ending the search.
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    if (!record->data.empty())
      return record->data;
  }
  return {};
}

std::span<const uint8_t> FindIn(const LinkedList<ResourceLink>& section,
                                const FileLinkValue& link) {
  std::span<const uint8_t> found;
  // Every key equal to the link is visited and a later match overwrites an earlier one, so with
  // duplicate keys the last key holding data wins.
  for (const auto& [key, records] : section) {
    if (key == link) {
      if (auto data = LastData(records); !data.empty())
        found = data;
    }
  }
  return found;
}

void LogSilent(const DS_Sound_Ctrl& sound, const std::string& reason) {
  if (IsVerbose())
    LogLine("sound \"" + ToUtf8(sound.name) + "\" stays silent: " + reason);
}

}  // namespace

bool InitSoundOutput() {
  return audio::OpenDefaultOutput();
}

void SetSoundOutputVolume(uint32_t volume, bool mute) {
  if (audio::Device* device = audio::OutputDevice())
    device->SetMasterVolume(mute ? audio::kSilence : BufferVolume(volume));
}

// Example: volume 60 gives 60 × 50 − 5000 = −2000, and volume 250 is clamped to 100, giving 0.
int32_t BufferVolume(uint32_t volume) {
  return Clamped(volume) * kVolumeStep - kSettingOffset;
}

// Example: pan 25 gives 25 × 100 − 5000 = −2500, left of centre.
int32_t BufferPan(uint32_t pan) {
  return Clamped(pan) * kPanStep - kSettingOffset;
}

std::span<const uint8_t> FindSoundBytes(const FileLinkValue& link) {
  const DS_DocResManager* store = GetResourceStore();
  if (!store)
    return {};
  // Images are entered before effects, so a record of the effects section wins.
  if (auto data = FindIn(store->stored().effects, link); !data.empty())
    return data;
  return FindIn(store->stored().images, link);
}

// DS_Sound_Ctrl

std::unique_ptr<DS_ABObj> DS_Sound_Ctrl::CreateObject() const {
  // The reference is taken before the clone moves into the DS_Sound, so Load runs on the object's
  // own copy and never on this constructor.
  auto copy = Clone();
  DS_Sound_Ctrl& sound = *copy;
  auto object = std::make_unique<DS_Sound>(std::move(copy));
  sound.Load();
  return object;
}

void DS_Sound_Ctrl::ReadSection(DS_IOF_Virtual& stream) {
  ReadClassHeader(stream);  // the version is not compared
  ReadParam(stream, volume);
  ReadParam(stream, pan);
  ReadParam(stream, mode);
  ReadParam(stream, minimumPause);
  ReadParam(stream, maximumPause);
  DS_ABObj_Constructor::ReadSection(stream);
}

void DS_Sound_Ctrl::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "volume", volume);
  WriteNamedParam(stream, "pan", pan);
  WriteNamedParam(stream, "mode", mode);
  WriteNamedParam(stream, "minimum pause", minimumPause);
  WriteNamedParam(stream, "maximum pause", maximumPause);
  DS_ABObj_Constructor::WriteSection(stream);
}

// DS_WAV_Constructor

void DS_WAV_Constructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  // The sound link comes before the DS_Sound_Ctrl record, in the same order Write uses. The
  // version argument is ignored.
  ReadParam(stream, sound);
  DS_Sound_Ctrl::ReadSection(stream);
}

void DS_WAV_Constructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "sound", sound);
  DS_Sound_Ctrl::WriteSection(stream);
}

void DS_WAV_Constructor::Load() {
  const std::span<const uint8_t> bytes = FindSoundBytes(sound.value());
  // Each early return leaves `buffer` as it was, so the play calls keep doing nothing when it is
  // null.
  if (bytes.empty()) {
    LogSilent(*this, "the document holds no bytes for \"" + ToUtf8(sound.path()) + "\"");
    return;
  }
  std::string why;
  const auto wave = audio::ParseWave(bytes, &why);
  if (!wave) {
    LogSilent(*this, "malformed WAV: " + why);
    return;
  }
  audio::Device* device = audio::OutputDevice();
  // Without an output device the sound stays silent and no reason is logged.
  if (!device)
    return;
  auto created = device->CreateSoundBuffer(wave->format, wave->frames);
  if (!created) {
    LogSilent(*this, "the output refused its format");
    return;
  }
  buffer = std::move(created);
  // Level and pan are set once here, from the values at load time.
  buffer->SetVolume(BufferVolume(volume.value()));
  buffer->SetPan(BufferPan(pan.value()));
  if (mode.value() == kLoop)
    buffer->PlayFromStart(true);
}

void DS_WAV_Constructor::PlayLooping() {
  if (buffer)
    buffer->PlayFromStart(true);
}

void DS_WAV_Constructor::Stop() {
  if (buffer)
    buffer->Stop();
}

void DS_WAV_Constructor::PlayOnce() {
  if (buffer)
    buffer->PlayFromStart(false);
}

void DS_WAV_Constructor::Tick(double now) {
  // Loop mode never schedules. The negated comparison also returns when `now` equals the trigger
  // time. Because nextTriggerTime starts at 0, the first Tick at any positive time plays at once.
  if (mode.value() == kLoop || !(now > nextTriggerTime))
    return;
  PlayOnce();
  const auto minimum = static_cast<float>(minimumPause.value());
  const auto maximum = static_cast<float>(maximumPause.value());
  // Example: with min 2, max 6 and a fraction of 0.5, the pause is 2 + 0.5 × 4 = 4 s, so the next
  // trigger is at now + 4.
  const float fraction = static_cast<float>(ds_rand()) / static_cast<float>(kRandMax);
  nextTriggerTime = now + (minimum + fraction * (maximum - minimum));
}

std::unique_ptr<DS_Sound_Ctrl> DS_WAV_Constructor::Clone() const {
  return std::make_unique<DS_WAV_Constructor>(*this);
}

// DS_Sound

DS_Sound::DS_Sound(std::unique_ptr<DS_Sound_Ctrl> implementation)
    : DS_ABObj(std::move(implementation)),
      sound_(static_cast<DS_Sound_Ctrl*>(this->implementation())) {}

// The player time passes through as Tick's `now`. An inactive sound neither plays nor draws a
// random number.
void DS_Sound::FrameMove(double seconds) {
  if (active_)
    sound_->Tick(seconds);
}

void DS_Sound::SetActive(bool active) {
  // Activation plays looping from the start whatever the mode is.
  if (active)
    sound_->PlayLooping();
  else
    sound_->Stop();
  active_ = active;
}

void DS_Sound::Hook7(intptr_t) {
  sound_->PlayOnce();
}
