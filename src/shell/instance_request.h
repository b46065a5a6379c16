#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// What one instance of the player may ask another over the per-user instance socket,
// and where that socket lives. Pure logic, no Qt, no sockets.

enum class InstanceRequest { kClose, kSuspend, kResume, kSettings };

// The request as sent: one lowercase word ended by a newline ("close\n", ...).
std::string RequestMessage(InstanceRequest request);
// The request in a received message: exactly one known word, optionally followed by one
// newline. Anything else (unknown words, extra bytes, upper case) is no request.
std::optional<InstanceRequest> ParseRequestMessage(std::string_view message);
// The longest message a receiver reads before giving up on a peer.
inline constexpr size_t kMaxRequestMessage = 16;

// A document handed to the running player: "open " and the document's absolute path,
// its bytes percent-encoded (so that the message is one line of plain ASCII whatever
// the path holds), then a newline. The receiver answers "ok\n" when the document plays,
// "failed\n" when it does not, and then hangs up.
inline constexpr std::string_view kOpenDocumentWord = "open ";
// The longest document path handed over, in bytes (PATH_MAX).
inline constexpr size_t kMaxDocumentPathBytes = 4096;
// The longest open message: every byte of the longest path percent-encoded.
inline constexpr size_t kMaxOpenDocumentMessage =
    kOpenDocumentWord.size() + 3 * kMaxDocumentPathBytes + 1;
inline constexpr std::string_view kOpenedReply = "ok\n";
inline constexpr std::string_view kNotOpenedReply = "failed\n";

// The open message for `absolutePath`; empty when the path is not absolute, holds a NUL
// or is longer than kMaxDocumentPathBytes.
std::string OpenDocumentMessage(std::string_view absolutePath);
// The path in an open message, checked as OpenDocumentMessage checks it; nullopt for
// anything else (a malformed escape, a byte the encoder never sends, a missing newline).
std::optional<std::string> ParseOpenDocumentMessage(std::string_view message);

// The socket names an instance listens on and a new start closes.
inline constexpr std::string_view kManagerSocketName = "ZelManager";
inline constexpr std::string_view kPrivateSocketName = "ZelManager_prv";

// The path of the socket `name` for user `uid`: "<dir>/<name>-<uid>", in the user's
// runtime directory when `runtimeDir` is usable (see IsPrivateDirectory), else in
// `tempDir`. The uid keeps users apart even in a shared temporary directory.
std::string InstanceSocketPath(std::string_view name, uid_t uid,
                               const std::optional<std::string>& runtimeDir,
                               const std::string& tempDir);

// True when `path` is an absolute path to a directory owned by `uid` that no one else
// may enter or write (mode 0700 or stricter), as $XDG_RUNTIME_DIR must be.
bool IsPrivateDirectory(const std::string& path, uid_t uid);
