/*
 * Maps instance requests to one-word, newline-ended messages and back through a single table, and
 * builds and checks the per-user socket location.
 */
#include "app/instance_request.h"

#include <sys/stat.h>

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<InstanceRequest, std::string_view>, 4> kRequestWords = {{
    {InstanceRequest::kClose, "close"},
    {InstanceRequest::kSuspend, "suspend"},
    {InstanceRequest::kResume, "resume"},
    {InstanceRequest::kSettings, "settings"},
}};

}  // namespace

std::string RequestMessage(InstanceRequest request) {
  for (const auto& [each, word] : kRequestWords) {
    if (each == request)
      return std::string(word) + "\n";
  }
  // A request missing from the table gives an empty message.
  return {};
}

std::optional<InstanceRequest> ParseRequestMessage(std::string_view message) {
  // Only one trailing newline is dropped: "close\n" and "close" parse, while "close\n\n" and
  // "Close" do not.
  if (!message.empty() && message.back() == '\n')
    message.remove_suffix(1);
  for (const auto& [request, word] : kRequestWords) {
    if (message == word)
      return request;
  }
  return std::nullopt;
}

std::string InstanceSocketPath(std::string_view name, uid_t uid,
                               const std::optional<std::string>& runtimeDir,
                               const std::string& tempDir) {
  std::string directory = runtimeDir ? *runtimeDir : tempDir;
  // Trailing slashes are trimmed except a lone root slash, so runtime dir "/tmp//" with name "q"
  // and uid 7 gives "/tmp/q-7".
  while (directory.size() > 1 && directory.back() == '/')
    directory.pop_back();
  return directory + "/" + std::string(name) + "-" + std::to_string(uid);
}

bool IsPrivateDirectory(const std::string& path, uid_t uid) {
  // Relative paths are refused outright.
  if (path.empty() || path.front() != '/')
    return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return false;
  // The path must be a directory owned by uid with no group or other permission bits, as in mode
  // 0700.
  return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}
