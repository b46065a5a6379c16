#pragma once

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes, as a `.desktop` file found on the desktop, to the Desktop Entry
// reader and the Exec splitter. Returns normally for anything read or refused; a crash,
// a sanitizer report or a command with an empty program aborts.
void CheckDesktopEntryBytes(const uint8_t* data, size_t size);
