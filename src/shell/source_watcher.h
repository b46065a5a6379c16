#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "authoring/scene_source.h"

// Whether a file's bytes are a scene source (JSON text, comments allowed) rather than a
// document or wallpaper program, which are binary: the first character after white space
// (and a UTF-8 byte order mark) opens an object or a comment.
bool LooksLikeSceneSource(std::span<const uint8_t> bytes);

// Keeps a scene source playing as it is edited (quenlow --document SOURCE --watch). It
// looks at the source and at every file its last pack read, a few times a second, by
// size, change time and file identity, so that an editor that saves by replacing the file
// is seen as well as one that writes it in place. When one changed it packs the source
// again and plays the result. A source that does not pack, or a document that does not
// play, leaves what plays as it is; its message stands (errorChanged) until a pack plays
// again. While a message stands the source is also packed again every kRetryPolls looks,
// so that a file the source names but which was missing is picked up once it is there.
class SourceWatcher : public QObject {
  Q_OBJECT

 public:
  using Pack = std::function<tools::PackedSource(const std::filesystem::path& source)>;
  // Plays freshly packed document bytes; raises when they do not play.
  using Play = std::function<void(std::vector<uint8_t> document)>;

  static constexpr std::chrono::milliseconds kPollInterval{250};
  static constexpr int kRetryPolls = 4;

  // `inputs`: what the pack playing now read (PackedSource::inputs). Empty when nothing
  // of this source plays yet: the first look packs it.
  SourceWatcher(std::filesystem::path source, std::vector<std::filesystem::path> inputs,
                Pack pack, Play play);

  // Looks every kPollInterval on the event loop.
  void Start();
  // One look: packs and plays when a file changed since the last look (or a retry is
  // due).
  void Poll();

  // The message of the last pack or play that failed; empty once one played.
  const std::string& error() const { return error_; }
  const std::vector<std::filesystem::path>& inputs() const { return inputs_; }

 signals:
  // A new message, or an empty one when the source plays again.
  void errorChanged(const QString& message);

 private:
  // What says a file changed; a missing file is all zeros.
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t changedNs = 0;
    bool operator==(const Stamp&) const = default;
  };

  static Stamp StampOf(const std::filesystem::path& file);
  std::vector<Stamp> StampsOf(const std::vector<std::filesystem::path>& files) const;
  void Repack(const std::vector<Stamp>& seen);
  void SetError(std::string message);

  std::filesystem::path source_;
  std::vector<std::filesystem::path> inputs_;
  std::vector<Stamp> stamps_;
  Pack pack_;
  Play play_;
  std::string error_;
  int pollsSinceTry_ = 0;
  QTimer timer_;
};
