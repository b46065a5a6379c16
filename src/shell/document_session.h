#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class ResourceLibrary;
class SourceWatcher;
class WallpaperPlayer;

namespace desktop {
class Backend;
}  // namespace desktop

// The document the player shows: opening a file (a document, or a scene source packed in
// memory), the bytes the show refers to while it plays, and with --watch the source's
// watcher, which plays the source again whenever it or a file it names changes and shows
// its errors in the window's title. GUI thread; the player and backend outlive it.
class DocumentSession {
 public:
  struct Options {
    // Reads a document file by path; raises on failure.
    std::function<std::vector<uint8_t>(const std::filesystem::path&)> readDocument;
    bool watch = false;  // --watch
    // A reload of the watched source is playing (a new soundtrack starts silent).
    std::function<void()> reloaded;
  };

  DocumentSession(Options options, WallpaperPlayer& player, desktop::Backend& backend);
  ~DocumentSession();
  DocumentSession(const DocumentSession&) = delete;
  DocumentSession& operator=(const DocumentSession&) = delete;

  // The start's document: `named` (from the command line) must open, or this raises; with
  // --watch a source that does not pack yet is watched until it does. Without one, the
  // remembered wallpaper, or the built-in scene when none is or it does not open (then
  // fellBackFrom() names it). `remember`: a named file becomes the wallpaper and a recent one.
  void Start(const std::optional<std::filesystem::path>& named, bool remember);
  // Plays the file at `path` (empty: the built-in scene; a scene source is packed in
  // memory, and watched with --watch); raises when it does not open, leaving the show on
  // screen as it was.
  void PlayFile(const QString& path);
  // The watched source is no longer played (a suspend, the player closing).
  void StopWatching();

  // The file playing; empty for the built-in scene.
  const QString& playing() const { return playing_; }
  // A remembered wallpaper that did not open at the start; empty when none.
  const QString& fellBackFrom() const { return fellBackFrom_; }

 private:
  // Plays document bytes that came from `path`; raises as PlayFile does. `continueShow`:
  // at the slide and time where the show now playing is.
  void PlayBytes(std::vector<uint8_t> bytes, const QString& path, bool continueShow);
  // The source's bytes packed into a document; `inputs` gets every file the pack read.
  std::vector<uint8_t> PackSource(const std::filesystem::path& source, std::string_view text,
                                  std::vector<std::filesystem::path>* inputs);
  // Plays `source` again whenever it changes; `inputs` as SourceWatcher takes them.
  void WatchSource(const QString& source, std::vector<std::filesystem::path> inputs);
  void ShowSourceError(const QString& message);

  Options options_;
  WallpaperPlayer& player_;
  desktop::Backend& backend_;
  std::vector<uint8_t> document_;  // the show may refer to it while it plays
  QString playing_;                // the file of document_; empty for the built-in scene
  QString fellBackFrom_;
  std::unique_ptr<ResourceLibrary> sourceNames_;  // what a source may name, made when needed
  std::unique_ptr<SourceWatcher> watcher_;
};
