/*
 * Reads arbitrary bytes as a Desktop Entry under a locale with territory and modifier, then
 * expands its Exec line against fixed file and URL arguments that contain a space. Refused input
 * returns, and a split command without a program aborts.
 */
#include "desktop_entry_target.h"

#include <cstdlib>

#include "desktop/icons/desktop_entry.h"

void CheckDesktopEntryBytes(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto entry = desktop::icons::ParseDesktopEntry(text, QStringLiteral("de_DE@euro"));
  if (!entry)
    return;
  desktop::icons::ExecContext context;
  context.files = {QStringLiteral("/tmp/a b")};
  context.urls = {QStringLiteral("file:///tmp/a%20b")};
  context.icon = entry->icon;
  context.name = entry->name;
  context.desktopFile = QStringLiteral("/tmp/x.desktop");
  if (const auto command = desktop::icons::SplitExec(entry->exec, context)) {
    if (command->program.isEmpty())
      std::abort();
  }
}
