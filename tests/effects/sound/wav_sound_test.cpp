/*
 * Exercises the WAV sound constructor: its stored byte layout, the mapping of volume and pan
 * settings to hundredths of a decibel, and loop and random playback. Playback is observed through
 * an audio::RecordingDevice that records every buffer call. The fixture installs scene globals,
 * that device and a resource store holding one 22050 Hz sine wave under kBirdLink; TearDown
 * removes the device before the globals. Each test sets fields with StoreWithoutNotify and turns
 * the constructor into a live DS_Sound. It then drives FrameMove, SetActive or Hook7 and compares
 * the recorded calls, plays or trigger times.
 */
#include "effects/sound/wav_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "audio/recording_device.h"
#include "base/random.h"
#include "document/factory.h"
#include "document/resource_store.h"
#include "scene/document_loader.h"
#include "scene/soundtrack.h"
#include "scene_fixture.h"
#include "wave_builder.h"

namespace {

// The same link is used for the store entry and for every constructor's sound, so lookups only
// need the two to match.
const FileLinkValue kBirdLink{u"bird.wav", 1700000000};

class WavSound : public ::testing::Test {
 protected:
  void SetUp() override {
    // globals_ is an optional so each test gets a fresh SceneGlobals, which TearDown destroys.
    globals_.emplace(nullptr);
    auto device = std::make_unique<audio::RecordingDevice>();
    // device_ keeps a plain pointer after ownership passes to InstallOutputDevice. It stays usable
    // until TearDown installs nullptr.
    device_ = device.get();
    audio::InstallOutputDevice(std::move(device));
    StoreSound(wave_builder::SineWave(22050, 0.1));
  }
  void TearDown() override {
    audio::InstallOutputDevice(nullptr);
    globals_.reset();
  }

  // Each call installs a whole new store holding just `bytes` under kBirdLink, replacing the sound
  // that SetUp stored.
  static void StoreSound(std::vector<uint8_t> bytes) {
    auto store = std::make_unique<DS_DocResManager>();
    ResourceLink record;
    record.name = kBirdLink.path;
    record.data = std::move(bytes);
    store->stored().effects.push_back({kBirdLink, {record}});
    InstallResourceStore(std::move(store));
  }

  static DS_WAV_Constructor Constructor(int32_t mode, uint32_t minimum = 0, uint32_t maximum = 5) {
    DS_WAV_Constructor constructor;
    StoreWithoutNotify(constructor.sound, kBirdLink);
    StoreWithoutNotify(constructor.mode, mode);
    StoreWithoutNotify(constructor.minimumPause, minimum);
    StoreWithoutNotify(constructor.maximumPause, maximum);
    return constructor;
  }

  // CreateObject returns a base pointer; ownership is released and re-wrapped as DS_Sound, which
  // relies on the created object being a DS_Sound.
  static std::unique_ptr<DS_Sound> Live(const DS_WAV_Constructor& constructor) {
    auto object = constructor.CreateObject();
    return std::unique_ptr<DS_Sound>(static_cast<DS_Sound*>(object.release()));
  }

  // The player times of the one-shots over `seconds` of frames `step` apart.
  static std::vector<float> OneShotTimes(DS_Sound& sound, const audio::RecordingSoundBuffer* buffer,
                                         float seconds, float step) {
    // The frame loop includes the `seconds` endpoint. A time is recorded whenever the buffer's
    // play count rises during that frame. With no buffer the result is empty.
    std::vector<float> times;
    int plays = buffer ? buffer->plays() : 0;
    for (int frame = 0; frame * step <= seconds; ++frame) {
      const float now = static_cast<float>(frame) * step;
      sound.FrameMove(now);
      if (buffer && buffer->plays() > plays) {
        times.push_back(now);
        plays = buffer->plays();
      }
    }
    return times;
  }

  std::optional<SceneGlobals> globals_;
  audio::RecordingDevice* device_ = nullptr;
};

// After clamping to 0..100, volume is (setting - 100) x 50 and pan is (setting - 50) x 100. For
// example, 1 gives -4950 and -4900, and 50 gives -2500 and 0. Because the clamp comes first, 101
// and 4000000000 both map like 100.
TEST(WavSoundMapping, VolumeAndPanMapToHundredthsOfADecibelAfterClamping) {
  struct Case {
    uint32_t setting;
    int32_t volume;
    int32_t pan;
  };
  const Case cases[] = {
      {100, 0, 5000}, {50, -2500, 0},         {0, -5000, -5000}, {1, -4950, -4900},
      {101, 0, 5000}, {4000000000u, 0, 5000},  // out of range: clamped, no overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BufferVolume(c.setting), c.volume) << c.setting;
    EXPECT_EQ(BufferPan(c.setting), c.pan) << c.setting;
  }
}

// The layout is the class name and version 1, the sound link's path and key, then a DS_Sound_Ctrl
// section at version 2. That section holds volume, pan, mode, minimum pause and maximum pause. A
// DS_ABObj_Constructor section at version 1 follows with the name. The bytes must match exactly
// before the read-back is checked.
TEST_F(WavSound, StoredFormIsTheDesignedSequenceAndReadsBack) {
  DS_WAV_Constructor original = Constructor(1, 2, 7);
  StoreWithoutNotify(original.volume, 80u);
  StoreWithoutNotify(original.pan, 30u);
  original.name = u"Bird call";

  DS_IOF_W expected;
  expected.WriteString(u"DS_WAV_Constructor");
  expected.WriteLong(1);
  expected.WriteString(kBirdLink.path);
  expected.WriteInt64(kBirdLink.key);
  expected.WriteString(u"DS_Sound_Ctrl");
  expected.WriteLong(2);
  for (uint32_t value : {80u, 30u})
    expected.WriteUInt(value);
  expected.WriteInt(1);
  for (uint32_t value : {2u, 7u})
    expected.WriteUInt(value);
  expected.WriteString(u"DS_ABObj_Constructor");
  expected.WriteLong(1);
  expected.WriteString(u"Bird call");

  DS_IOF_W written;
  original.Write(written);
  ASSERT_EQ(written.bytes(), expected.bytes());

  ResourceBuffer buffer{std::span(written.bytes())};
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  const auto read = ReadConstructor(stream);
  EXPECT_TRUE(buffer.AtEnd());
  const auto* sound = dynamic_cast<const DS_WAV_Constructor*>(read.get());
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->sound.value(), kBirdLink);
  EXPECT_EQ(sound->volume.value(), 80u);
  EXPECT_EQ(sound->pan.value(), 30u);
  EXPECT_EQ(sound->mode.value(), 1);
  EXPECT_EQ(sound->minimumPause.value(), 2u);
  EXPECT_EQ(sound->maximumPause.value(), 7u);
  EXPECT_EQ(sound->name, u"Bird call");
}

// Loop mode creates one buffer at CreateObject, in the sine wave's format of 16-bit mono at 22050
// Hz. It then records volume 60 as -2000, pan 0 as -5000, and a looping play.
TEST_F(WavSound, LoopModeLoopsFromLoadAtTheMappedLevelAndPan) {
  DS_WAV_Constructor constructor = Constructor(0);
  StoreWithoutNotify(constructor.volume, 60u);
  StoreWithoutNotify(constructor.pan, 0u);
  const auto sound = Live(constructor);
  ASSERT_EQ(device_->buffers().size(), 1u);
  const auto& buffer = *device_->buffers()[0];
  EXPECT_EQ(buffer.format(), (audio::PcmFormat{audio::SampleType::kSigned16, 1, 22050}));
  using Call = audio::BufferCall;
  EXPECT_EQ(buffer.calls(),
            (std::vector<Call>{{Call::kVolume, -2000}, {Call::kPan, -5000}, {Call::kPlayLooping}}));
  // The stored constructor keeps no buffer; the live object's copy does.
  EXPECT_EQ(constructor.buffer, nullptr);
}

// ClearCalls drops the load-time calls, so only the toggles are recorded. Deactivation stops the
// sound, FrameMove while inactive adds nothing, reactivation restarts the loop, and Hook7(0) adds
// a single one-shot play.
TEST_F(WavSound, SlideActivationRestartsTheLoopAndDeactivationStopsIt) {
  const auto sound = Live(Constructor(0));
  auto& buffer = *device_->buffers()[0];
  buffer.ClearCalls();
  sound->SetActive(false);
  sound->FrameMove(10.0f);
  sound->SetActive(true);
  sound->Hook7(0);
  using Call = audio::BufferCall;
  EXPECT_EQ(buffer.calls(),
            (std::vector<Call>{{Call::kStop}, {Call::kPlayLooping}, {Call::kPlayOnce}}));
}

// In random mode nothing plays at load. With equal 2 s pauses and frames 1/30 s apart, each
// trigger lands on the first frame past its scheduled time. Each gap is therefore just over 2 s
// and at most one frame longer, giving 5 plays in 10 s.
TEST_F(WavSound, RandomModeWithEqualPausesRetriggersEveryTwoSecondsOfPlayerTime) {
  const auto sound = Live(Constructor(1, 2, 2));
  const auto* buffer = device_->buffers()[0].get();
  EXPECT_EQ(buffer->plays(), 0);  // no loop at load in random mode
  const float step = 1.0f / 30.0f;
  const auto times = OneShotTimes(*sound, buffer, 10.0f, step);
  ASSERT_EQ(times.size(), 5u);
  EXPECT_FLOAT_EQ(times[0], step);  // the first frame after time 0
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GT(times[i] - times[i - 1], 2.0f);
    EXPECT_LE(times[i] - times[i - 1], 2.0f + step * 1.01f);
  }
}

TEST_F(WavSound, MinimumAboveMaximumDrawsPausesBetweenThem) {
  DS_WAV_Constructor constructor = Constructor(1, 5, 1);
  const auto sound = Live(constructor);
  // sound() returns the live object's constructor copy, where nextTriggerTime is kept.
  auto& live = static_cast<DS_WAV_Constructor&>(sound->sound());
  // The first draw of a fresh generator is 41.
  sound->FrameMove(0.5f);
  // The pause is minimum + r x (maximum - minimum), with the reversed bounds used as given: 5 +
  // (41 / 32767) x (1 - 5) is about 4.995 s after 0.5 s. Each later frame lands just past the last
  // trigger, so every reschedule must still fall between 1 and 5 s.
  EXPECT_FLOAT_EQ(live.nextTriggerTime, 0.5f + (5.0f + (41.0f / 32767.0f) * (1.0f - 5.0f)));
  float previous = live.nextTriggerTime;
  for (int i = 0; i < 50; ++i) {
    const float now = previous + 0.01f;
    sound->FrameMove(now);
    const float pause = live.nextTriggerTime - now;
    EXPECT_GE(pause, 1.0f - 1e-4f);
    EXPECT_LE(pause, 5.0f + 1e-4f);
    previous = live.nextTriggerTime;
  }
}

TEST_F(WavSound, InactiveSoundsDoNotTick) {
  const auto sound = Live(Constructor(1, 2, 2));
  const auto* buffer = device_->buffers()[0].get();
  sound->SetActive(false);
  const int plays = buffer->plays();
  for (float now : {1.0f, 5.0f, 9.0f})
    sound->FrameMove(now);
  EXPECT_EQ(buffer->plays(), plays);
}

// Truncated data, a bare header, non-WAV bytes and an empty entry must all produce no buffer in
// either mode. Every call path then runs without creating any device buffer.
TEST_F(WavSound, MalformedOrMissingSoundsStaySilentAndHarmless) {
  const auto valid = wave_builder::SineWave(22050, 0.1);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"truncated", std::vector<uint8_t>(valid.begin(), valid.begin() + 100)},
      {"header only", std::vector<uint8_t>(valid.begin(), valid.begin() + 12)},
      {"not a WAV", std::vector<uint8_t>(200, 0x7F)},
      {"missing from the store", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreSound(c.bytes);
    for (int32_t mode : {0, 1}) {
      const auto sound = Live(Constructor(mode, 1, 1));
      EXPECT_EQ(static_cast<DS_WAV_Constructor&>(sound->sound()).buffer, nullptr);
      sound->FrameMove(1.0f);
      sound->SetActive(false);
      sound->SetActive(true);
      sound->Hook7(0);
      sound->FrameMove(3.0f);
    }
    EXPECT_TRUE(device_->buffers().empty());
  }
}

TEST_F(WavSound, TheRandomSequenceDoesNotDependOnTheOutput) {
  audio::InstallOutputDevice(nullptr);
  const auto silent = Live(Constructor(1, 0, 5));
  silent->FrameMove(1.0f);
  silent->FrameMove(100.0f);
  // Two draws were made, as with a sound card: the next value is the third of the run.
  const int third = ds_rand();
  // The reference run replays from a reset generator, discarding two draws before comparing the
  // third.
  ResetRandomForTests();
  ds_rand();
  ds_rand();
  EXPECT_EQ(third, ds_rand());
}

// SetSoundOutputVolume sets the device's master level with the same 50-per-step mapping, so 50
// gives -2500. Mute gives -10000 whatever the volume. The sound's own buffer stays at its load
// level of 0.
TEST_F(WavSound, MasterVolumeFollowsSettingsWithoutTouchingTheSounds) {
  const auto sound = Live(Constructor(0));
  const auto& buffer = *device_->buffers()[0];
  struct Case {
    uint32_t volume;
    bool mute;
    int32_t master;
  };
  for (const Case& c : {Case{100, false, 0}, Case{50, false, -2500}, Case{0, false, -5000},
                        Case{100, true, -10000}, Case{0, true, -10000}}) {
    SetSoundOutputVolume(c.volume, c.mute);
    EXPECT_EQ(device_->masterVolume(), c.master) << c.volume << " " << c.mute;
  }
  EXPECT_EQ(buffer.volume(), 0);
}

// Clone copies the buffer pointer itself, so both share one buffer, and it copies the pending
// trigger time.
TEST_F(WavSound, ClonesShareTheBufferAndTheSchedule) {
  const auto sound = Live(Constructor(1));
  auto& live = static_cast<DS_WAV_Constructor&>(sound->sound());
  live.nextTriggerTime = 3.5f;
  const auto clone = live.Clone();
  const auto& copy = static_cast<DS_WAV_Constructor&>(*clone);
  EXPECT_EQ(copy.buffer, live.buffer);
  EXPECT_EQ(copy.nextTriggerTime, 3.5f);
  EXPECT_EQ(copy.sound.value(), kBirdLink);
}

// The document's first slide holds two sound constructors, each of which gets its own buffer. The
// random-mode sound records only volume and pan, 70 and 35 both mapping to -1500. The loop records
// 0, 0 and a looping play. The Soundtrack must then start exactly one music stream from the
// soundtrack's embedded bytes.
TEST_F(WavSound, ADocumentsSoundsAndSoundtrackPlayFromItsEmbeddedBytes) {
  std::ifstream file(std::filesystem::path(QUENLOW_TEST_DATA_DIR) / "documents/sounds.scene",
                     std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  const auto show = LoadDocument(bytes);
  const auto& constructors = show->slides.at(0)->secondConstructors;
  ASSERT_EQ(constructors.size(), 2u);
  const auto bird = Live(dynamic_cast<const DS_WAV_Constructor&>(*constructors[0]));
  const auto loop = Live(dynamic_cast<const DS_WAV_Constructor&>(*constructors[1]));
  ASSERT_EQ(device_->buffers().size(), 2u);
  using Call = audio::BufferCall;
  // "Distant bird": volume 70, pan 35, random mode; "Loop": defaults, loop mode.
  EXPECT_EQ(device_->buffers()[0]->calls(),
            (std::vector<Call>{{Call::kVolume, -1500}, {Call::kPan, -1500}}));
  EXPECT_EQ(device_->buffers()[1]->calls(),
            (std::vector<Call>{{Call::kVolume, 0}, {Call::kPan, 0}, {Call::kPlayLooping}}));
  EXPECT_EQ(device_->buffers()[0]->format(),
            (audio::PcmFormat{audio::SampleType::kSigned16, 1, 8000}));

  Soundtrack soundtrack(device_);
  soundtrack.PrepareSoundtrack(show->soundtrack);
  ASSERT_EQ(device_->musicStarts().size(), 1u);
  EXPECT_EQ(*device_->musicStarts()[0].bytes, show->soundtrack[0]->source.data);
}

}  // namespace
