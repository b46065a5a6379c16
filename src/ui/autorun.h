#pragma once

#include <QString>

#include <optional>

// Autorun at login through the XDG autostart folder: the entry
// $XDG_CONFIG_HOME/autostart/quenlow.desktop whose Exec line starts the running
// executable. Only this one file is ever written or removed. Its file name, name,
// comment and icon are those of the installed menu entry (data/quenlow.desktop).
namespace ui {

// Full path of the autostart entry.
QString AutorunEntryPath();

// The Exec value that starts `executable` with no arguments: the path as one quoted
// argument, escaped as desktop entries require ('"', '`', '$' and '\' backslashed inside
// the quotes, '%' doubled, then '\' doubled again for the string value). Empty when the
// path is not absolute or holds control characters, which an Exec line cannot carry.
std::optional<QString> AutorunExecValue(const QString& executable);

// True when the entry exists, is not marked Hidden, and its Exec value is exactly the
// one that starts `executable`. Without an argument, the running executable.
bool IsAutorunRegistered();
bool IsAutorunRegistered(const QString& executable);

// Writes the entry for `executable` (replacing the file atomically), or removes it.
// Returns true when the entry is in the requested state afterwards. Without an
// executable, the running one.
bool SetAutorun(bool enabled);
bool SetAutorun(bool enabled, const QString& executable);

}  // namespace ui
