#pragma once

#include <string>
#include <string_view>

// The system's text type: UTF-16 code units, as stored in documents and settings.
using ds_string = std::u16string;

// UTF-16 to UTF-8 for printing and file paths. An unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. A malformed or overlong sequence becomes U+FFFD for each bad byte.
ds_string FromUtf8(std::string_view text);
