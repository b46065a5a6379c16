#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The one exception a bad document raises. what() names what went wrong (class, field,
// byte offset) for the verbose log; the user only ever sees kUserMessage.
class FormatError : public std::runtime_error {
 public:
  // The code a missing or empty document is reported with.
  static constexpr uint32_t kMissingDocument = 0x8200000B;
  static constexpr const char* kUserMessage = "Cannot open file: Wrong file format.";

  explicit FormatError(const std::string& detail, uint32_t code = 0)
      : std::runtime_error(detail), code_(code) {}

  static FormatError MissingDocument() {
    return FormatError("the document is missing or empty", kMissingDocument);
  }

  uint32_t code() const { return code_; }

 private:
  uint32_t code_;
};
