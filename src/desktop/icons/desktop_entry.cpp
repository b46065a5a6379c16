/*
 * Parses the text of a .desktop file into a DesktopEntry and turns an Exec value into a program
 * and its arguments, opening no file and starting nothing. ParseDesktopEntry splits the locale
 * once, reads only the first "[Desktop Entry]" group and keeps the best-ranked Name. SplitExec
 * breaks the value into raw arguments with SplitArguments, then expands field codes from an
 * ExecContext; anything it cannot read empties the whole result.
 */
#include "desktop/icons/desktop_entry.h"

#include <QList>

namespace desktop::icons {

namespace {

// The escapes of a string value: \s \n \t \r \\. Anything else after a backslash stays.
QString UnescapeValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    // Worked: "a\sb" becomes "a b"; "\x" keeps both characters, and a backslash that ends the
    // value is copied as is.
    if (c != u'\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar next = value[++i];
    switch (next.unicode()) {
      case u's': out += u' '; break;
      case u'n': out += u'\n'; break;
      case u't': out += u'\t'; break;
      case u'r': out += u'\r'; break;
      case u'\\': out += u'\\'; break;
      default:
        out += c;
        out += next;
    }
  }
  return out;
}

// How well the locale of a key ("de_DE", "de", "" for none) matches the user's, by the
// Desktop Entry order lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang; 0: not
// at all, higher is better. The unlocalised key ranks 1.
int LocaleRank(const QString& keyLocale, const QString& lang, const QString& country,
               const QString& modifier) {
  // Worked: for locale "de_DE@euro", the keys Name[de_DE@euro], Name[de_DE], Name[de@euro],
  // Name[de], Name and Name[fr] rank 5, 4, 3, 2, 1 and 0.
  if (keyLocale.isEmpty())
    return 1;
  const QString withCountry = lang + u'_' + country;
  if (!country.isEmpty() && !modifier.isEmpty() && keyLocale == withCountry + u'@' + modifier)
    return 5;
  if (!country.isEmpty() && keyLocale == withCountry)
    return 4;
  if (!modifier.isEmpty() && keyLocale == lang + u'@' + modifier)
    return 3;
  if (keyLocale == lang)
    return 2;
  return 0;
}

bool IsTrue(const QString& value) {
  return value == u"true";
}

}  // namespace

std::optional<DesktopEntry> ParseDesktopEntry(const QByteArray& text, const QString& locale) {
  // lang_COUNTRY.ENCODING@MODIFIER: the encoding plays no part in matching.
  QString lang = locale, country, modifier;
  // The modifier is cut first, then any encoding, then the country: "de_DE.UTF-8@euro" gives lang
  // "de", country "DE", modifier "euro".
  if (const qsizetype at = lang.indexOf(u'@'); at >= 0) {
    modifier = lang.mid(at + 1);
    lang.truncate(at);
  }
  if (const qsizetype dot = lang.indexOf(u'.'); dot >= 0)
    lang.truncate(dot);
  if (const qsizetype underscore = lang.indexOf(u'_'); underscore >= 0) {
    country = lang.mid(underscore + 1);
    lang.truncate(underscore);
  }

  DesktopEntry entry;
  bool inGroup = false, sawGroup = false;
  // Any match, even rank 1, beats 0; a later Name must rank strictly higher, so the first of equal
  // rank stays.
  int nameRank = 0;
  const QString content = QString::fromUtf8(text);  // invalid bytes become U+FFFD
  for (QStringView line : QStringView(content).split(u'\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u'#'))
      continue;
    if (line.startsWith(u'[')) {
      // The next group header after "[Desktop Entry]" ends the scan; groups before it are skipped.
      if (sawGroup && inGroup)
        break;  // the Desktop Entry group is over
      inGroup = line == u"[Desktop Entry]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup)
      continue;
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0)
      continue;
    QString key = line.left(equals).trimmed().toString();
    const QString value = UnescapeValue(line.mid(equals + 1).trimmed().toString());
    QString keyLocale;
    // Name[de] gives key "Name" and locale "de".
    if (const qsizetype bracket = key.indexOf(u'['); bracket > 0 && key.endsWith(u']')) {
      keyLocale = key.mid(bracket + 1, key.size() - bracket - 2);
      key.truncate(bracket);
    }
    if (key == u"Name") {
      const int rank = LocaleRank(keyLocale, lang, country, modifier);
      if (rank > nameRank) {
        nameRank = rank;
        entry.name = value;
      }
      continue;
    }
    // Localised forms of the other keys are ignored; for them the last line in the group wins.
    if (!keyLocale.isEmpty())
      continue;
    if (key == u"Type")
      entry.type = value;
    else if (key == u"Icon")
      entry.icon = value;
    else if (key == u"Exec")
      entry.exec = value;
    else if (key == u"URL")
      entry.url = value;
    else if (key == u"Hidden" || key == u"NoDisplay")
      entry.hidden = entry.hidden || IsTrue(value);
    else if (key == u"Terminal")
      entry.terminal = IsTrue(value);
  }
  if (!sawGroup || entry.name.isEmpty())
    return std::nullopt;
  return entry;
}

namespace {

// One argument of an Exec line as written: its text and whether any of it was quoted.
struct RawArgument {
  QString text;
  // Set when any part was in quotes, which stops field codes from expanding; a bare "" still
  // yields one empty argument.
  bool quoted = false;
};

// Splits on unquoted spaces, tabs and newlines. Inside quotes a backslash escapes only ", `, $ and
// \; outside them every character is literal. Worked: app "my file" -x gives "app", "my file"
// (quoted) and "-x".
std::optional<QList<RawArgument>> SplitArguments(const QString& exec) {
  QList<RawArgument> arguments;
  RawArgument current;
  bool inArgument = false, inQuotes = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (inQuotes) {
      if (c == u'"') {
        inQuotes = false;
      } else if (c == u'\\' && i + 1 < exec.size() &&
                 QStringView(u"\"`$\\").contains(exec[i + 1])) {
        current.text += exec[++i];
      } else {
        current.text += c;
      }
      continue;
    }
    if (c == u' ' || c == u'\t' || c == u'\n') {
      if (inArgument)
        arguments.append(std::exchange(current, {}));
      inArgument = false;
      continue;
    }
    inArgument = true;
    if (c == u'"') {
      inQuotes = true;
      current.quoted = true;
    } else {
      current.text += c;
    }
  }
  if (inQuotes)
    return std::nullopt;
  if (inArgument)
    arguments.append(current);
  return arguments;
}

}  // namespace

// Worked: viewer --title=%c %f with name "Photos" and files "/a.png", "/b.png" gives program
// "viewer" and arguments "--title=Photos", "/a.png".
std::optional<ExecCommand> SplitExec(const QString& exec, const ExecContext& context) {
  const std::optional<QList<RawArgument>> raw = SplitArguments(exec);
  if (!raw || raw->isEmpty())
    return std::nullopt;
  QStringList expanded;
  for (const RawArgument& argument : *raw) {
    const QString& text = argument.text;
    // Codes that stand for a list stand alone.
    if (!argument.quoted) {
      // Only as whole unquoted arguments; %F and %U may add any number of arguments, none
      // included.
      if (text == u"%F") {
        expanded += context.files;
        continue;
      }
      if (text == u"%U") {
        expanded += context.urls;
        continue;
      }
      if (text == u"%i") {
        if (!context.icon.isEmpty())
          expanded << QStringLiteral("--icon") << context.icon;
        continue;
      }
    }
    QString out;
    bool dropped = false;  // a code that expands to nothing removes its argument
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] != u'%') {
        out += text[i];
        continue;
      }
      // A % ending the argument, or any code but %% in a quoted one, fails the whole line.
      if (i + 1 == text.size())
        return std::nullopt;
      const QChar code = text[++i];
      if (code == u'%') {
        out += u'%';
        continue;
      }
      if (argument.quoted)
        return std::nullopt;
      switch (code.unicode()) {
        case u'f':
          if (context.files.isEmpty())
            dropped = true;
          else
            out += context.files.front();
          break;
        case u'u':
          if (context.urls.isEmpty())
            dropped = true;
          else
            out += context.urls.front();
          break;
        case u'c':
          out += context.name;
          break;
        case u'k':
          out += context.desktopFile;
          break;
        case u'd': case u'D': case u'n': case u'N': case u'v': case u'm':
          dropped = true;  // deprecated: removed
          break;
        default:
          return std::nullopt;  // %F, %U and %i inside a word, or unknown
      }
    }
    // Removed only when wholly empty: "%f" with no files vanishes, while "--file=%f" stays as
    // "--file=".
    if (!(dropped && out.isEmpty()))
      expanded << out;
  }
  // An empty program, as from "", leaves nothing to run.
  if (expanded.isEmpty() || expanded.front().isEmpty())
    return std::nullopt;
  ExecCommand command;
  command.program = expanded.takeFirst();
  command.arguments = expanded;
  return command;
}

}  // namespace desktop::icons
