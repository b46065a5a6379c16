/*
 * Chooses and opens the document the player shows, and keeps its bytes alive. Start picks the
 * named file, the remembered wallpaper or the embedded scene. PlayFile reads the file, packs a
 * scene source into a document in memory, and hands the bytes to PlayBytes, which starts the
 * player and then keeps the buffer in document_. With watching on, WatchSource builds a
 * SourceWatcher whose pack and play callbacks repeat that path on each change. Source errors go to
 * standard error and the window title. StopWatching drops the watcher whenever another document
 * plays.
 */
#include "shell/document_session.h"

#include <QFile>

#include <cstdio>
#include <span>
#include <string>

#include "app/embedded_resources.h"
#include "app/wallpaper_player.h"
#include "authoring/scene_source.h"
#include "base/log.h"
#include "desktop/backend.h"
#include "document/resource_library.h"
#include "shell/source_watcher.h"
#include "ui/settings.h"

namespace {

std::filesystem::path FilePath(const QString& path) {
  // QFile::encodeName and decodeName convert between QString and the locale's 8-bit file names.
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString FilePath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

}  // namespace

DocumentSession::DocumentSession(Options options, WallpaperPlayer& player,
                                 desktop::Backend& backend)
    : options_(std::move(options)), player_(player), backend_(backend) {}

DocumentSession::~DocumentSession() = default;

void DocumentSession::Start(const std::optional<std::filesystem::path>& named, bool remember) {
  if (named) {
    // A file named on the command line must open, or the start fails.
    const QString path = FilePath(std::filesystem::absolute(*named));
    // Only tools::SourceError is caught here, and it is rethrown unless watching; every other
    // exception from PlayFile leaves Start.
    try {
      PlayFile(path);
    } catch (const tools::SourceError& error) {
      if (!options_.watch)
        throw;
      // A source being written: nothing plays until it packs; the title says why.
      WatchSource(path, {});
      // Returns before the remember step, so a source that has not packed yet is never stored as
      // the wallpaper.
      return;
    }
    // The wallpaper and recent list are updated only after the file actually played.
    if (remember) {
      ui::SetWallpaper(path);
      ui::AddRecentWallpaper(path);
    }
    return;
  }
  const QString remembered = ui::GetWallpaper();
  if (!remembered.isEmpty()) {
    try {
      PlayFile(remembered);
      return;
    } catch (const std::exception& error) {
      // Kept in the settings: the file may come back (a removable disk, a network folder).
      LogLine("wallpaper: " + remembered.toStdString() + " does not open (" + error.what() +
              "); the built-in scene plays");
      // Any std::exception, source errors included, triggers the fallback; the stored setting is
      // left as it was.
      fellBackFrom_ = remembered;
    }
  }
  // An empty path selects the embedded default document; a failure here propagates out of Start.
  PlayFile(QString());
}

void DocumentSession::PlayFile(const QString& path) {
  std::vector<uint8_t> bytes;
  std::vector<std::filesystem::path> sourceInputs;
  if (path.isEmpty()) {
    const std::span<const uint8_t> embedded = EmbeddedDefaultDocument();
    bytes.assign(embedded.begin(), embedded.end());
  } else {
    bytes = options_.readDocument(FilePath(path));
    // Only a scene source is packed. Packing fills sourceInputs with the files it read, and only a
    // non-empty list leads to watching below.
    if (LooksLikeSceneSource(bytes)) {
      const std::string text(bytes.begin(), bytes.end());
      bytes = PackSource(FilePath(path), text, &sourceInputs);
    }
  }
  // Playing comes before StopWatching: if PlayBytes raises, the old show and its watcher stay as
  // they were.
  PlayBytes(std::move(bytes), path, false);
  StopWatching();  // what played before is no longer on screen
  if (options_.watch && !sourceInputs.empty())
    WatchSource(path, std::move(sourceInputs));
}

std::vector<uint8_t> DocumentSession::PackSource(const std::filesystem::path& source,
                                                 std::string_view text,
                                                 std::vector<std::filesystem::path>* inputs) {
  // The effect library is parsed on the first pack and reused by every later pack, watcher reloads
  // included.
  if (!sourceNames_) {
    sourceNames_ =
        std::make_unique<ResourceLibrary>(ResourceLibrary::Parse(EmbeddedEffectLibraryBytes()));
  }
  tools::SourceOptions options;
  options.builtIn = sourceNames_.get();
  tools::PackedSource packed = tools::PackSourceText(text, source, options);
  *inputs = std::move(packed.inputs);
  return std::move(packed.document);
}

void DocumentSession::WatchSource(const QString& source,
                                  std::vector<std::filesystem::path> inputs) {
  // A read failure is logged with its cause and rethrown as tools::SourceError carrying only the
  // file name.
  auto pack = [this](const std::filesystem::path& file) {
    tools::PackedSource packed;
    std::vector<uint8_t> bytes;
    try {
      bytes = options_.readDocument(file);
    } catch (const std::exception& error) {
      LogLine("watch: " + file.string() + ": " + error.what());
      throw tools::SourceError(file.string() + ": cannot read the source");
    }
    const std::string text(bytes.begin(), bytes.end());
    packed.document = PackSource(file, text, &packed.inputs);
    return packed;
  };
  // Makes the backend's context current, then plays with continueShow set, so the reloaded show
  // carries on at the slide and time of the one it replaces.
  auto play = [this, source](std::vector<uint8_t> document) {
    backend_.Context().MakeCurrent();
    PlayBytes(std::move(document), source, true);
    if (options_.reloaded)
      options_.reloaded();
  };
  watcher_ = std::make_unique<SourceWatcher>(FilePath(source), std::move(inputs), pack, play);
  // The watcher itself is the connection's context object, so the slot is disconnected when
  // watcher_ is reset.
  QObject::connect(watcher_.get(), &SourceWatcher::errorChanged, watcher_.get(),
                   [this](const QString& message) { ShowSourceError(message); });
  watcher_->Start();
  LogLine("watch: " + source.toStdString() + " plays again when it changes");
}

void DocumentSession::StopWatching() {
  if (!watcher_)
    return;
  // Checked before the reset: a title that shows a source error is set back to the plain title.
  const bool errorShown = !watcher_->error().empty();
  watcher_.reset();
  if (errorShown)
    ShowSourceError(QString());
}

void DocumentSession::ShowSourceError(const QString& message) {
  // The preview window's title carries the message; standard error has it for the desktop.
  if (!message.isEmpty())
    std::fprintf(stderr, "quenlow: %s\n", message.toLocal8Bit().constData());
  else if (watcher_)
    std::fprintf(stderr, "quenlow: the source plays again\n");
  backend_.SetTitle(message.isEmpty() ? std::string("Quenlow")
                                      : "Quenlow: " + message.toStdString());
}

void DocumentSession::PlayBytes(std::vector<uint8_t> bytes, const QString& path,
                                bool continueShow) {
  // Captured so a failure can tell whether StartPlayer had already replaced the show.
  const DS_SlideShow_Light* before = player_.show();
  try {
    player_.StartPlayer(bytes, continueShow);
  } catch (...) {
    // Failing after the old show was let go, the new one must not outlive its bytes.
    if (player_.show() != before)
      player_.StopPlayer();
    throw;
  }
  // Moving the vector keeps its heap buffer, so references the show took into `bytes` stay valid.
  // The previous document_ is freed only now, after its show was replaced.
  document_ = std::move(bytes);  // the buffer moves along: the show's references stay valid
  playing_ = path;
  LogLine("wallpaper: playing " +
          (path.isEmpty() ? std::string("the built-in scene") : path.toStdString()));
}
