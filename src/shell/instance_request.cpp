/*
 * Turns instance requests and open-document messages into the text sent over the socket and back,
 * and works out where the per-user socket lives. Requests are words from one table, matched in
 * both directions. Open messages percent-encode every byte outside a small plain set, and the
 * parser accepts only what the encoder could produce, then checks the decoded path by the same
 * rule. Only IsPrivateDirectory touches the file system.
 */
#include "shell/instance_request.h"

#include <sys/stat.h>

#include <array>
#include <utility>

namespace {

// Both RequestMessage and ParseRequestMessage walk this one table, so a word added here is both
// sent and understood.
constexpr std::array<std::pair<InstanceRequest, std::string_view>, 4> kRequestWords = {{
    {InstanceRequest::kClose, "close"},
    {InstanceRequest::kSuspend, "suspend"},
    {InstanceRequest::kResume, "resume"},
    {InstanceRequest::kSettings, "settings"},
}};

bool IsDocumentPath(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.size() <= kMaxDocumentPathBytes &&
         path.find('\0') == std::string_view::npos;
}

// Bytes sent as they are; every other byte goes as %XX.
bool IsPlainByte(unsigned char byte) {
  // The parser depends on this set: any byte outside it other than '%' ends parsing, so "open /a
  // b\n" with a raw space is refused.
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '/' || byte == '.' || byte == '_' || byte == '-' ||
         byte == '~';
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9')
    return digit - '0';
  if (digit >= 'A' && digit <= 'F')
    return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f')
    return digit - 'a' + 10;
  return -1;
}

}  // namespace

std::string OpenDocumentMessage(std::string_view absolutePath) {
  if (!IsDocumentPath(absolutePath))
    return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string message(kOpenDocumentWord);
  for (const char c : absolutePath) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsPlainByte(byte)) {
      message += c;
    } else {
      message += '%';
      // High nibble then low, so a space (0x20) becomes "%20".
      message += kHex[byte >> 4];
      message += kHex[byte & 0xF];
    }
  }
  message += '\n';
  return message;
}

std::optional<std::string> ParseOpenDocumentMessage(std::string_view message) {
  if (message.size() > kMaxOpenDocumentMessage || !message.starts_with(kOpenDocumentWord) ||
      !message.ends_with('\n')) {
    return std::nullopt;
  }
  message.remove_prefix(kOpenDocumentWord.size());
  message.remove_suffix(1);
  std::string path;
  for (size_t i = 0; i < message.size(); ++i) {
    const auto byte = static_cast<unsigned char>(message[i]);
    if (IsPlainByte(byte)) {
      path += message[i];
      continue;
    }
    // Both hex digits must lie inside the message, so a trailing "%4" is refused.
    if (byte != '%' || i + 2 >= message.size())
      return std::nullopt;
    const int high = HexValue(message[i + 1]);
    const int low = HexValue(message[i + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    // Decoding can yield any byte, NUL included; IsDocumentPath below refuses the NUL.
    path += static_cast<char>(high * 16 + low);
    // Skips the two hex digits; the loop's ++i moves past the escape.
    i += 2;
  }
  if (!IsDocumentPath(path))
    return std::nullopt;
  return path;
}

std::string RequestMessage(InstanceRequest request) {
  for (const auto& [each, word] : kRequestWords) {
    if (each == request)
      return std::string(word) + "\n";
  }
  return {};
}

std::optional<InstanceRequest> ParseRequestMessage(std::string_view message) {
  // Only one newline is dropped, so "close\n\n" matches no word.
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
  // Stops at one character so that "/" stays "/", while "/run/user/1000//" becomes
  // "/run/user/1000".
  while (directory.size() > 1 && directory.back() == '/')
    directory.pop_back();
  return directory + "/" + std::string(name) + "-" + std::to_string(uid);
}

bool IsPrivateDirectory(const std::string& path, uid_t uid) {
  if (path.empty() || path.front() != '/')
    return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return false;
  // 077 masks every group and other permission bit; any one of them set makes the directory not
  // private.
  return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}
