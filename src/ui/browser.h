#pragma once

#include <QString>

// Opening a web address in the user's browser.
namespace ui {

// True for an absolute http or https address with a host: the only addresses the
// player hands to the browser.
bool IsWebAddress(const QString& address);

// Hands `address` to the desktop's URL handler as one argument; no shell and no
// command line is built. Returns false without doing anything when the address is not
// a web address (IsWebAddress), or when no handler took it.
bool OpenInBrowser(const QString& address);

}  // namespace ui
