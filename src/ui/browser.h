#pragma once

#include <QString>

#include <string_view>

// Opening a web address, or one of the player's own help pages, with the desktop's handler.
namespace ui {

// True for an absolute http or https address with a host.
bool IsWebAddress(const QString& address);

// The file address of the player's own page `relative` (for example "help/index.html")
// in its data folder (base/data_dir.h); empty when the page is not there.
QString OwnPageAddress(std::string_view relative);

// True for a file address (no host, no query) of an existing .html page that lies, once
// "..", "." and symbolic links are resolved, inside the player's data folder.
bool IsOwnPage(const QString& address);

// Hands `address` to the desktop's handler as one argument; no shell and no command line
// is built. Only web addresses (IsWebAddress) and the player's own pages (IsOwnPage) are
// handed on; anything else returns false without doing anything. Also false when no
// handler took it. Both refusals are logged in verbose mode.
bool OpenInBrowser(const QString& address);

}  // namespace ui
