/*
 * Watches a scene source and every file its last pack read, polling on a timer and comparing
 * device, inode, size and nanosecond modification time. Any differing stamp, or a standing error
 * once kRetryPolls polls have passed, makes Repack pack the source and hand the document to the
 * play callback. After a good pack the watched list becomes the packer's inputs, so files added to
 * or dropped from the scene are followed. errorChanged is emitted only when the message text
 * changes, including back to empty.
 */
#include "shell/source_watcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>

#include "base/format_error.h"
#include "base/log.h"

// Skips a UTF-8 byte order mark and ASCII whitespace; true when the next byte is '{' or '/'.
// "\xEF\xBB\xBF  {" is true; empty or whitespace-only input is false.
bool LooksLikeSceneSource(std::span<const uint8_t> bytes) {
  constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
  size_t at = 0;
  if (bytes.size() >= 3 && std::equal(kByteOrderMark, kByteOrderMark + 3, bytes.begin()))
    at = 3;
  while (at < bytes.size() &&
         (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
    ++at;
  return at < bytes.size() && (bytes[at] == '{' || bytes[at] == '/');
}

SourceWatcher::SourceWatcher(std::filesystem::path source,
                             std::vector<std::filesystem::path> inputs, Pack pack, Play play)
    : source_(std::move(source)),
      inputs_(std::move(inputs)),
      pack_(std::move(pack)),
      play_(std::move(play)) {
  if (inputs_.empty()) {
    inputs_.push_back(source_);
    stamps_.assign(1, Stamp{1, 0, 0, 0});  // no file has it: the first look packs
  } else {
    stamps_ = StampsOf(inputs_);
  }
  connect(&timer_, &QTimer::timeout, this, &SourceWatcher::Poll);
}

void SourceWatcher::Start() {
  timer_.start(kPollInterval);
}

SourceWatcher::Stamp SourceWatcher::StampOf(const std::filesystem::path& file) {
  struct stat status {};
  // A file that cannot be stat'ed gets the default stamp, so its removal counts as a change and
  // repeated failures compare equal.
  if (::stat(file.c_str(), &status) != 0)
    return {};
  return {status.st_dev, status.st_ino, status.st_size,
          int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
}

std::vector<SourceWatcher::Stamp> SourceWatcher::StampsOf(
    const std::vector<std::filesystem::path>& files) const {
  std::vector<Stamp> stamps;
  stamps.reserve(files.size());
  for (const auto& file : files)
    stamps.push_back(StampOf(file));
  return stamps;
}

void SourceWatcher::Poll() {
  std::vector<Stamp> seen = StampsOf(inputs_);
  const bool changed = seen != stamps_;
  // pollsSinceTry_ only advances while there is an error, as the && skips the increment otherwise.
  const bool retry = !error_.empty() && ++pollsSinceTry_ >= kRetryPolls;
  if (changed || retry)
    Repack(seen);
}

void SourceWatcher::Repack(const std::vector<Stamp>& seen) {
  pollsSinceTry_ = 0;
  // The stamps seen before the pack: a file saved again while it ran is packed again at
  // the next look.
  stamps_ = seen;
  try {
    tools::PackedSource packed = pack_(source_);
    play_(std::move(packed.document));
    // Inputs that were watched before keep the stamp seen before the pack, so a save made while
    // packing differs at the next poll; new inputs take their stamps as they are now.
    std::map<std::filesystem::path, Stamp> before;
    for (size_t i = 0; i < inputs_.size(); ++i)
      before.emplace(inputs_[i], seen[i]);
    inputs_ = std::move(packed.inputs);
    stamps_ = StampsOf(inputs_);
    for (size_t i = 0; i < inputs_.size(); ++i) {
      const auto known = before.find(inputs_[i]);
      if (known != before.end())
        stamps_[i] = known->second;
    }
    LogLine("watch: " + source_.string() + " played again");
    SetError({});
  } catch (const tools::SourceError& error) {
    SetError(error.what());
  } catch (const std::exception& error) {
    SetError(source_.string() + ": the scene does not make a valid document: " + error.what());
  }
}

void SourceWatcher::SetError(std::string message) {
  // Repeated identical errors, and repeated successes, emit nothing.
  if (message == error_)
    return;
  error_ = std::move(message);
  emit errorChanged(QString::fromStdString(error_));
}
