/*
 * Tests the SDL audio output on SDL's dummy and disk drivers. OpenDummy and RecordLoop pick the
 * driver through environment variables just before each Open, so every test opens a device of its
 * own. The music tests check that the track-finished report is taken once, and that bad input is
 * refused. The mixing test plays a looping sine buffer through the disk driver into a temporary
 * raw file. It then reads back the 16-bit stereo frames and compares each channel's peak with the
 * level, pan and master volume set.
 */
#include "audio/sdl_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio/wave.h"
#include "wave_builder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Opens the output on SDL's dummy driver, which mixes in real time into nothing.
std::unique_ptr<audio::SdlDevice> OpenDummy() {
  // Set before Open so the device comes up on this driver; the last argument 1 replaces the disk
  // driver left set by an earlier RecordLoop.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return audio::SdlDevice::Open();
}

std::shared_ptr<audio::SoundBuffer> SineBuffer(audio::Device& device, double seconds) {
  // The one-second wave is built once and shared; each buffer takes only its first `seconds`, and
  // `frames` counts bytes: 0.05 s gives 1102 frames, times 2 bytes per 16-bit mono frame, 2204
  // bytes.
  static const auto bytes = wave_builder::SineWave(22050, 1.0);
  const auto wave = audio::ParseWave(bytes);
  const size_t frames = static_cast<size_t>(22050 * seconds) * wave->format.BytesPerFrame();
  return device.CreateSoundBuffer(wave->format, std::span(wave->frames).first(frames));
}

// Polls every 10 ms until `limit`; true on the first report of a finished track, false if none
// came in time.
bool WaitForTrackEnd(audio::Device& device, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (device.TakeTrackFinished())
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(SdlDevice, ReportsTheEndOfATrackOnceAndNotAfterAStop) {
  auto device = OpenDummy();
  ASSERT_TRUE(device);
  auto shortTrack =
      std::make_shared<const std::vector<uint8_t>>(wave_builder::SineWave(22050, 0.1));
  ASSERT_TRUE(device->PlayMusic(shortTrack));
  EXPECT_TRUE(WaitForTrackEnd(*device, 5000ms));
  // The report was taken above, so asking again right away finds none.
  EXPECT_FALSE(device->TakeTrackFinished());

  auto longTrack = std::make_shared<const std::vector<uint8_t>>(wave_builder::SineWave(22050, 2.0));
  ASSERT_TRUE(device->PlayMusic(longTrack));
  // A 2 s track stopped early must not be reported as finished, even after waiting 300 ms.
  device->StopMusic();
  EXPECT_FALSE(WaitForTrackEnd(*device, 300ms));
}

TEST(SdlDevice, RefusesUndecodableMusicAndUnplayableSounds) {
  auto device = OpenDummy();
  ASSERT_TRUE(device);
  const std::vector<uint8_t> garbage(4096, 0x5A);
  EXPECT_FALSE(device->PlayMusic(std::make_shared<const std::vector<uint8_t>>(garbage)));
  EXPECT_FALSE(device->PlayMusic(std::make_shared<const std::vector<uint8_t>>()));
  EXPECT_FALSE(device->PlayMusicFile("/nonexistent/track.mp3"));
  EXPECT_FALSE(device->TakeTrackFinished());
  // A format with an empty span of frames yields no buffer.
  EXPECT_FALSE(device->CreateSoundBuffer({audio::SampleType::kSigned16, 1, 22050}, {}));
}

TEST(SdlDevice, PlaysTheCommittedSoundtrackFromMemory) {
  const fs::path path = fs::path(QUENLOW_SOURCE_DIR) / "scenes/default/assets/soundtrack.mp3";
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path;
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(file),
                                                            std::istreambuf_iterator<char>());
  auto device = OpenDummy();
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->PlayMusic(bytes));
}

// Mixes a looping sine through SDL's disk driver and returns the 16-bit stereo output.
struct Mix {
  int16_t leftPeak = 0;
  int16_t rightPeak = 0;
  size_t frames = 0;
};

Mix RecordLoop(int32_t level, int32_t pan, int32_t master) {
  const fs::path output =
      fs::temp_directory_path() / ("quenlow-disk-audio-" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "5", 1);  // milliseconds per buffer: faster than real time
  {
    auto device = audio::SdlDevice::Open();
    EXPECT_TRUE(device);
    if (!device)
      return {};
    auto buffer = SineBuffer(*device, 0.05);
    EXPECT_TRUE(buffer);
    device->SetMasterVolume(master);
    buffer->SetVolume(level);
    buffer->SetPan(pan);
    buffer->PlayFromStart(true);
    // About 300 ms of mixing; looping keeps the 0.05 s buffer sounding throughout.
    std::this_thread::sleep_for(300ms);
  }  // closing the device flushes the file
  std::ifstream file(output, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  fs::remove(output);
  Mix mix;
  // Each output frame is 4 bytes, left then right int16; a peak is the largest magnitude seen on
  // its channel.
  mix.frames = bytes.size() / 4;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    int16_t left;
    int16_t right;
    std::memcpy(&left, &bytes[i], 2);
    std::memcpy(&right, &bytes[i + 2], 2);
    mix.leftPeak = std::max<int16_t>(mix.leftPeak, static_cast<int16_t>(std::abs(left)));
    mix.rightPeak = std::max<int16_t>(mix.rightPeak, static_cast<int16_t>(std::abs(right)));
  }
  return mix;
}

TEST(SdlDevice, MixedOutputFollowsLevelPanAndMasterMute) {
  struct Case {
    const char* what;
    int32_t level, pan, master;
    int leftPeak, rightPeak;  // of a half-scale sine: 16384 at full level
  };
  // A half-scale sine peaks near 16384; -2000 scales it by 0.1 to 1638; hard left silences the
  // right side, and a muted master silences both.
  const Case cases[] = {
      {"full", 0, 0, 0, 16384, 16384},
      {"-20 dB", -2000, 0, 0, 1638, 1638},
      {"hard left", 0, audio::kPanLeft, 0, 16384, 0},
      {"master -20 dB", 0, 0, -2000, 1638, 1638},
      {"master mute", 0, 0, audio::kSilence, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Mix mix = RecordLoop(c.level, c.pan, c.master);
    EXPECT_GT(mix.frames, 4096u);  // the mixer ran
    // Allows 10% plus 2, e.g. 16384 ± 1640, and a silent channel at most 2.
    EXPECT_NEAR(mix.leftPeak, c.leftPeak, c.leftPeak / 10 + 2);
    EXPECT_NEAR(mix.rightPeak, c.rightPeak, c.rightPeak / 10 + 2);
  }
}

}  // namespace
