/*
 * Tests the soundtrack player against a recording audio device. Each test builds entries that hold
 * either bytes or a source path, passes them to PrepareSoundtrack, and then checks which tracks
 * the device started and at what volume. A track's end takes effect only when PollEvents is
 * called, so each simulated end is followed by a poll, as the next frame would do. Started tracks
 * are told apart by their first byte, with 0 standing for a file played from disk.
 */
#include "scene/soundtrack.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "audio/recording_device.h"

namespace {

// Entry builds a shared entry named "track". An entry with no bytes but a source name makes the
// player fall back to that file, as the source-file test below shows.
SharedRef<DS_AudioFile> Entry(std::vector<uint8_t> bytes, std::u16string source = u"") {
  auto* entry = new DS_AudioFile;
  entry->name = u"track";
  entry->source.name = std::move(source);
  entry->source.data = std::move(bytes);
  return SharedRef<DS_AudioFile>(entry);
}

// The first byte of each track the device started; 0 for files.
std::vector<uint8_t> PlayedMarkers(const audio::RecordingDevice& device) {
  std::vector<uint8_t> markers;
  // front() is read only for starts that carry bytes, and every byte entry these tests start has
  // at least one byte.
  for (const auto& start : device.musicStarts())
    markers.push_back(start.bytes ? start.bytes->front() : 0);
  return markers;
}

// Lets `count` tracks end, each noticed by the next frame's poll.
void FinishTracks(audio::RecordingDevice& device, Soundtrack& soundtrack, int count) {
  for (int i = 0; i < count; ++i) {
    device.FinishTrack();
    soundtrack.PollEvents();
  }
}

TEST(Soundtrack, VolumeMapsToFortyHundredthsPerStepAndMuteSilences) {
  struct Case {
    uint32_t volume;
    bool mute;
    int32_t level;
  };
  // Worked numbers: 50 is 50 steps below 100, and 50 × -40 gives -2000. 99 gives -40. 1000 is
  // clamped to 100 and gives 0. Mute gives -10000 whatever the volume.
  const Case cases[] = {
      {100, false, 0},     {50, false, -2000}, {0, false, -4000},
      {99, false, -40},    {1000, false, 0},  // clamped to 100
      {100, true, -10000}, {50, true, -10000}, {0, true, -10000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoundtrackVolume(c.volume, c.mute), c.level) << c.volume << " " << c.mute;
    audio::RecordingDevice device;
    // Each case gets a fresh device, so back() is the level this call set and not one left over
    // from an earlier case.
    Soundtrack soundtrack(&device);
    soundtrack.SetSoundtrackVolume(c.volume, c.mute);
    EXPECT_EQ(device.musicVolumes().back(), c.level);
  }
}

TEST(Soundtrack, PlaysEntriesInDocumentOrderAndLoops) {
  audio::RecordingDevice device;
  Soundtrack soundtrack(&device);
  soundtrack.PrepareSoundtrack({Entry({'A'}), Entry({'B'})});
  // Two ends give three starts: A at preparation, B after the first end, then A again after
  // wrapping.
  FinishTracks(device, soundtrack, 2);
  EXPECT_EQ(PlayedMarkers(device), (std::vector<uint8_t>{'A', 'B', 'A'}));
}

TEST(Soundtrack, OneEntryRepeats) {
  audio::RecordingDevice device;
  Soundtrack soundtrack(&device);
  soundtrack.PrepareSoundtrack({Entry({'A'})});
  FinishTracks(device, soundtrack, 2);
  EXPECT_EQ(PlayedMarkers(device), (std::vector<uint8_t>{'A', 'A', 'A'}));
}

TEST(Soundtrack, NoEntriesPlayNothingAndReportNoEnd) {
  audio::RecordingDevice device;
  Soundtrack soundtrack(&device);
  soundtrack.PrepareSoundtrack({});
  // With an empty list, the simulated ends and polls must still start nothing.
  FinishTracks(device, soundtrack, 3);
  EXPECT_TRUE(device.musicStarts().empty());
  EXPECT_FALSE(device.musicPlaying());
}

TEST(Soundtrack, StaysSilentUntilTheSettingsAreApplied) {
  audio::RecordingDevice device;
  Soundtrack soundtrack(&device);
  soundtrack.PrepareSoundtrack({Entry({'A'})});
  // Preparation leaves the music at audio::kSilence until SetSoundtrackVolume applies a level.
  ASSERT_EQ(device.musicVolumes(), (std::vector<int32_t>{audio::kSilence}));
  soundtrack.SetSoundtrackVolume(50, false);
  EXPECT_EQ(device.musicVolumes().back(), -2000);
}

TEST(Soundtrack, NothingHappensWithoutAFinishedTrack) {
  audio::RecordingDevice device;
  Soundtrack soundtrack(&device);
  soundtrack.PrepareSoundtrack({Entry({'A'}), Entry({'B'})});
  for (int frame = 0; frame < 100; ++frame)
    soundtrack.PollEvents();
  EXPECT_EQ(PlayedMarkers(device), (std::vector<uint8_t>{'A'}));
}

TEST(Soundtrack, AnEntryThatDoesNotPlayGivesWayToTheNext) {
  audio::RecordingDevice device;
  device.RefuseTracksStartingWith('X');
  Soundtrack soundtrack(&device);
  // No bytes and a source path that does not exist: nothing to play either.
  soundtrack.PrepareSoundtrack(
      {Entry({'X'}), Entry({}, u"C:\\music\\gone.mp3"), Entry({'A'}), Entry({'B'})});
  // The refused 'X' entry and the missing file are passed over each time, so the order is A, B,
  // then A again after wrapping past both.
  FinishTracks(device, soundtrack, 2);
  EXPECT_EQ(PlayedMarkers(device), (std::vector<uint8_t>{'A', 'B', 'A'}));
}

TEST(Soundtrack, AllEntriesUnplayableIsSilence) {
  audio::RecordingDevice device;
  device.RefuseTracksStartingWith('X');
  Soundtrack soundtrack(&device);
  // Every entry is refused, so no start is recorded, either at preparation or after either end.
  soundtrack.PrepareSoundtrack({Entry({'X'}), Entry({'X'})});
  FinishTracks(device, soundtrack, 2);
  EXPECT_TRUE(device.musicStarts().empty());
}

TEST(Soundtrack, AnEntryWithoutBytesPlaysItsExistingSourceFile) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("quenlow-soundtrack-" + std::to_string(getpid()) + ".mp3");
  // The file only has to exist. It is removed right after preparation because the start, with its
  // path, is already recorded by then.
  std::ofstream(path) << "ID3";
  audio::RecordingDevice device;
  Soundtrack soundtrack(&device);
  soundtrack.PrepareSoundtrack({Entry({}, FromUtf8(path.string()))});
  std::filesystem::remove(path);
  ASSERT_EQ(device.musicStarts().size(), 1u);
  EXPECT_EQ(device.musicStarts()[0].file, path);
}

TEST(Soundtrack, WithoutADeviceEverythingIsQuiet) {
  // With a null device every call does nothing audible, but the entry list is still kept, as
  // size() shows.
  Soundtrack soundtrack(nullptr);
  soundtrack.PrepareSoundtrack({Entry({'A'})});
  soundtrack.PollEvents();
  soundtrack.SetSoundtrackVolume(100, false);
  soundtrack.PlayNextTrack();
  EXPECT_EQ(soundtrack.size(), 1u);
}

TEST(Soundtrack, ReleaseStopsTheMusic) {
  audio::RecordingDevice device;
  {
    Soundtrack soundtrack(&device);
    soundtrack.PrepareSoundtrack({Entry({'A'})});
    // Destroying the soundtrack at the end of this scope is what stops the music checked below.
    EXPECT_TRUE(device.musicPlaying());
  }
  EXPECT_FALSE(device.musicPlaying());
}

}  // namespace
