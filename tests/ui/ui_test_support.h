#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/player_control.h"

namespace ui::test {

// Records what the interface asks of the player.
class FakePlayer : public PlayerControl {
 public:
  void SetPicturePosition(int32_t position) override { positions.push_back(position); }
  void ApplyVolume(int32_t volume, bool muted) override { volumes.push_back({volume, muted}); }
  void SetIconSmoothing(bool on) override { smoothing.push_back(on); }
  void SetPauseWhenCovered(bool on) override { pauseWhenCovered.push_back(on); }
  void SetHalveOnBattery(bool on) override { halveOnBattery.push_back(on); }
  bool AreDesktopIconsVisible() const override { return icons_visible; }
  void ShowDesktopIcons(bool show) override { icons_visible = show; }
  void FrameIntervalChanged(uint32_t interval_ms) override { intervals.push_back(interval_ms); }
  bool PlayDocument(const QString& path) override {
    documents.append(path);
    if (unopenable.contains(path)) {
      return false;
    }
    playing = path;
    return true;
  }
  QString PlayingDocument() const override { return playing; }
  void Quit() override { ++quit_calls; }

  struct Volume {
    int32_t volume;
    bool muted;
    bool operator==(const Volume&) const = default;
  };
  std::vector<int32_t> positions;
  std::vector<Volume> volumes;
  std::vector<bool> smoothing;
  std::vector<bool> pauseWhenCovered;
  std::vector<bool> halveOnBattery;
  std::vector<uint32_t> intervals;
  bool icons_visible = true;
  int quit_calls = 0;
  QStringList documents;   // every PlayDocument, in order
  QStringList unopenable;  // paths PlayDocument refuses
  QString playing;         // empty: the built-in scene
};

// Stands in for the browser: the test main installs it as the handler of http, https
// and file addresses, so nothing is ever launched.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  static UrlRecorder& Instance();
  QStringList opened;

  // The address of one of the player's own pages, as the build tree serves it.
  static QString OwnPage(std::string_view relative);

 public slots:
  void Open(const QUrl& url) { opened.append(url.toString()); }
};

// Every test starts with an empty settings store, no autostart entry, empty caches and
// the English interface.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a raw value into the store, as another program or an old version could.
  static void StoreRaw(std::u16string_view name, const QVariant& value);
  // Reads a raw value from the store, bypassing the caches.
  static QVariant ReadRaw(std::u16string_view name);
};

}  // namespace ui::test
