/*
 * Looks up the interface texts in two compiled-in tables and returns them in the process-wide
 * interface language. The string table is searched by id, while the menu table is indexed directly
 * by MenuString's value, and the static_assert ties its size to that enum. Both paths pick a
 * language column through InUiLanguage, which falls back to English when the column is empty or
 * the language has none. Both then cut the result with CutUiString. The QString variants convert
 * that same UTF-16 result. Every lookup reads the single global language, so a text fetched before
 * SetUiLangId stays in the earlier language.
 */
#include "ui/ui_strings.h"

#include <algorithm>

namespace ui {

namespace {

// Read by every lookup and written only by SetUiLangId. It starts as English, so texts looked up
// before any language is set come out in English.
uint16_t g_ui_lang_id = kLangEnglish;

// One text in the four languages; an empty translation falls back to English.
struct Texts {
  // This is also the fallback for each other column, so an entry whose English text is empty
  // returns an empty string in every language.
  std::u16string_view english;
  std::u16string_view german;
  std::u16string_view french;
  std::u16string_view spanish;
};

// Pairs a UiString id with its texts. LoadUiString finds entries by linear search, so the order of
// rows does not matter, but an id listed twice resolves to its first row.
struct TableEntry {
  int id;
  Texts texts;
};

// clang-format off
constexpr TableEntry kStringTable[] = {
  {kStrSettingsCaption, {u"Settings", u"Einstellungen", u"Paramètres", u"Ajustes"}},
  {kStrBalloonText, {u"Animated wallpaper is running", u"Animierte Wallpaper werden ausgeführt.",
                     u"Le papier-peint animé est en cours d’exécution",
                     u"Animated wallpaper en ejecución"}},
  {kStrBalloonTitle, {u"Animated Wallpaper", u"Animierte Wallpaper", u"Papier-peint Animé",
                      u"Animated Wallpaper"}},
  {kStrTrayTip, {u"Animated Wallpaper", u"Animierte Wallpaper", u"Papier-peint Animé",
                 u"Animated Wallpaper"}},
  {kStrTabAnimation, {u"Animation", u"Animation", u"Animation", u"Animación"}},
  {kStrTabIcons, {u"Icons", u"Symbole", u"Icônes", u"Iconos"}},
  {kStrExecutionPriority, {u"Execution priority:", u"Priorität:", u"Priorité d’exécution:",
                           u"Prioridad de ejecución:"}},
  {kStrDontShowAtStartup, {u"Don’t show this at startup", u"Beim Start diesen Dialog nicht zeigen",
                           u"Ne pas montrer au démarrage", u"No mostrar al iniciar"}},
  {kStrShowDesktopIcons, {u"Show desktop icons", u"Desktopsymbol anzeigen",
                          u"Montrer les icônes du Bureau", u"Mostrar iconos del escritorio"}},
  {kStrEnableIconSmoothing, {u"Enable icon smoothing", u"Symbol glätten",
                             u"Permettre le lissage de l’icône", u"Habilitar suavizado de icono"}},
  {kStrPauseWhenCovered, {u"Pause when the desktop is covered", u"Anhalten, wenn der Desktop verdeckt ist",
                          u"Suspendre quand le Bureau est caché",
                          u"Pausar cuando el escritorio está cubierto"}},
  {kStrHalveOnBattery, {u"Half the frame rate on battery", u"Im Akkubetrieb halbe Bildrate",
                        u"Moitié moins d’images sur batterie",
                        u"Mitad de fotogramas con batería"}},
  {kStrAutorun, {u"Start when I log in", u"Beim Anmelden starten",
                 u"Démarrer à l’ouverture de session", u"Ejecutar al iniciar sesión"}},
  {kStrLanguage, {u"Language:", u"Sprache:", u"Langue:", u"Idioma:"}},
  {kStrGetMoreWallpapers, {u"Get more wallpapers…", u"Mehr Wallpaper", u"D’autres papiers-peints",
                           u"Obtener más wallpapers..."}},
  {kStrOpenFaq, {u"Open FAQ", u"FAQ anzeigen", u"Questions/Réponses", u"Abrir Ayuda"}},
  {kStrHideWindow, {u"Hide this window", u"Dieses Fenster minimieren", u"Cacher la fenêtre",
                    u"Esconder esta ventana"}},
  {kStrPriorityHigh, {u"High", u"Hoch", u"Haute", u"Alto"}},
  {kStrPriorityNormal, {u"Normal", u"Normal", u"Normale", u"Normal"}},
  {kStrPriorityLow, {u"Low", u"Niedrig", u"Basse", u"Bajo"}},
  {kStrPicturePosition, {u"Picture position:", u"Bildposition:", u"Position de l’image",
                         u"Posición de imagen:"}},
  {kStrStretch, {u"Stretch", u"Gestreckt", u"Étirer", u"Expandir"}},
  {kStrFit, {u"Fit", u"Angepasst", u"Ajuster", u"Ajustar"}},
  {kStrFill, {u"Fill", u"Gefüllt", u"Remplissage", u"Rellenar"}},
  {kStrScreens, {u"Screens:", u"Bildschirme:", u"Écrans :", u"Pantallas:"}},
  {kStrScreensEach, {u"Each its own", u"Jeder für sich", u"Chacun le sien", u"Cada una"}},
  {kStrScreensSpan, {u"One for all", u"Eines für alle", u"Un pour tous", u"Una para todas"}},
  {kStrTabSound, {u"Sound", u"Sound", u"Options du son", u"Sonido"}},
  {kStrSoundVolume, {u"Sound volume", u"Lautstärke", u"Volume du son", u"Volumen de sonido"}},
  {kStrMuteSound, {u"Mute sound", u"Stummschaltung", u"Couper le son", u"Silenciar"}},
  {kStrChooseWallpaperTitle, {u"Choose wallpaper", u"Wallpaper auswählen",
                              u"Choisir un papier-peint", u"Elegir wallpaper"}},
  {kStrWallpaperFiles, {u"Wallpapers", u"Wallpaper", u"Papiers-peints", u"Wallpapers"}},
  {kStrSceneDocuments, {u"Scene documents", u"Szenendokumente", u"Documents de scène",
                        u"Documentos de escena"}},
  {kStrWallpaperPrograms, {u"Wallpaper programs", u"Wallpaper-Programme",
                           u"Programmes de papier-peint", u"Programas de wallpaper"}},
  {kStrAllFiles, {u"All files", u"Alle Dateien", u"Tous les fichiers", u"Todos los archivos"}},
  {kStrWallpaperNotOpened, {u"Cannot open “%1”. The current wallpaper keeps playing.",
                            u"„%1“ kann nicht geöffnet werden. Das aktuelle Wallpaper läuft weiter.",
                            u"Impossible d’ouvrir « %1 ». Le papier-peint actuel reste affiché.",
                            u"No se puede abrir «%1». El wallpaper actual sigue en ejecución."}},
  {kStrWallpaperFellBack, {u"Cannot open “%1”. The built-in wallpaper plays instead.",
                           u"„%1“ kann nicht geöffnet werden. Stattdessen läuft das mitgelieferte Wallpaper.",
                           u"Impossible d’ouvrir « %1 ». Le papier-peint intégré est affiché à la place.",
                           u"No se puede abrir «%1». Se ejecuta el wallpaper incluido en su lugar."}},
  {kStrOtherDesktopRunning,
   {u"Another program draws a desktop (“%1”). Quenlow shows the desktop icons over its animation; turn off that program's desktop in its preferences to see one set of icons.",
    u"Ein anderes Programm zeichnet einen Desktop („%1“). Quenlow zeigt die Desktopsymbole über seiner Animation; schalten Sie den Desktop jenes Programms in dessen Einstellungen ab.",
    u"Un autre programme dessine un bureau (« %1 »). Quenlow affiche les icônes du bureau sur son animation ; désactivez le bureau de ce programme dans ses préférences.",
    u"Otro programa dibuja un escritorio («%1»). Quenlow muestra los iconos del escritorio sobre su animación; desactive el escritorio de ese programa en sus preferencias."}},
  {kStrUntrustedLauncherTitle,
   {u"Untrusted launcher", u"Nicht vertrauenswürdiger Starter", u"Lanceur non approuvé",
    u"Lanzador no confiable"}},
  {kStrUntrustedLauncherQuestion,
   {u"“%1” is a launcher that is not marked as trusted. Run it, and trust it from now on?",
    u"„%1“ ist ein Starter, der nicht als vertrauenswürdig markiert ist. Ausführen und künftig vertrauen?",
    u"« %1 » est un lanceur qui n’est pas marqué comme approuvé. L’exécuter et lui faire confiance désormais ?",
    u"«%1» es un lanzador no marcado como confiable. ¿Ejecutarlo y confiar en él desde ahora?"}},
  {kStrIconOpen, {u"Open", u"Öffnen", u"Ouvrir", u"Abrir"}},
  {kStrIconRename, {u"Rename", u"Umbenennen", u"Renommer", u"Cambiar nombre"}},
  {kStrIconMoveToTrash,
   {u"Move to Trash", u"In den Papierkorb verschieben", u"Mettre à la corbeille",
    u"Mover a la papelera"}},
  {kStrIconShowInFileManager,
   {u"Show in file manager", u"Im Dateimanager zeigen", u"Afficher dans le gestionnaire de fichiers",
    u"Mostrar en el gestor de archivos"}},
  {kStrDesktopNewFolder, {u"New Folder", u"Neuer Ordner", u"Nouveau dossier", u"Nueva carpeta"}},
  {kStrDesktopArrangeIcons,
   {u"Arrange icons", u"Symbole anordnen", u"Ranger les icônes", u"Ordenar iconos"}},
  {kStrDesktopOpenFolder,
   {u"Open desktop folder", u"Desktop-Ordner öffnen", u"Ouvrir le dossier du bureau",
    u"Abrir la carpeta del escritorio"}},
  {kStrDesktopSettings,
   {u"Quenlow settings", u"Quenlow-Einstellungen", u"Paramètres de Quenlow",
    u"Configuración de Quenlow"}},
  {kStrNewFolderName, {u"New Folder", u"Neuer Ordner", u"Nouveau dossier", u"Nueva carpeta"}},
};

// This table is indexed by MenuString's numeric value, so its rows must stay in the enum's order.
// The row comments are the only thing tying a row to its item: the static_assert below checks the
// count, not the order.
constexpr Texts kMenuTable[] = {
  /* kSettings */ {u"Settings...", u"Einstellungen", u"Paramètres", u"Ajustes..."},
  /* kIcons */ {u"Icons", u"Symbole", u"Icônes", u"Iconos"},
  /* kShowDesktopIcons */ {u"Show desktop icons", u"Desktopsymbol anzeigen",
                           u"Montrer les icônes du Bureau", u"Mostrar iconos del escritorio"},
  /* kIconSmoothing */ {u"Icon smoothing", u"Symbol glätten", u"Permettre le lissage de l’icône",
                        u"Suavizar iconos"},
  /* kPicturePosition */ {u"Picture position", u"Bildposition", u"Position de l’image",
                          u"Posición de imagen"},
  /* kStretch */ {u"Stretch", u"Gestreckt", u"Étirer", u"Expandir"},
  /* kFit */ {u"Fit", u"Angepasst", u"Ajuster", u"Ajustar"},
  /* kFill */ {u"Fill", u"Gefüllt", u"Remplissage", u"Rellenar"},
  /* kExit */ {u"Exit", u"Beenden", u"Sortie", u"Salir"},
  /* kMoreWallpapers */ {u"Get more wallpapers", u"Mehr Wallpaper",
                         u"Obtenir d’autres papiers-peints", u"Obtener más wallpapers"},
  /* kChooseWallpaper */ {u"Choose wallpaper…", u"Wallpaper auswählen…",
                          u"Choisir un papier-peint…", u"Elegir wallpaper…"},
  /* kRecentWallpapers */ {u"Recent", u"Zuletzt verwendet", u"Récents", u"Recientes"},
  /* kBuiltInWallpaper */ {u"Built-in wallpaper", u"Mitgeliefertes Wallpaper",
                           u"Papier-peint intégré", u"Wallpaper incluido"},
};
// clang-format on

static_assert(std::size(kMenuTable) == static_cast<std::size_t>(MenuString::kLast) + 1);

// Selects the column for g_ui_lang_id. English and any other identifier SetUiLangId accepted fall
// to the default branch and leave text empty. The empty check at the end then returns English, and
// the same check covers a known language whose translation is an empty string.
std::u16string_view InUiLanguage(const Texts& texts) {
  std::u16string_view text;
  switch (g_ui_lang_id) {
    case kLangGerman:
      text = texts.german;
      break;
    case kLangFrench:
      text = texts.french;
      break;
    case kLangSpanish:
      text = texts.spanish;
      break;
    default:
      break;
  }
  return text.empty() ? texts.english : text;
}

// The UTF-16 units are taken from data() with an explicit size, so the conversion does not depend
// on a terminator.
QString ToQString(const ds_string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

uint16_t UiLangId() {
  return g_ui_lang_id;
}

// Stores any value without checking it. An identifier with no column in the tables makes every
// later lookup return English, not an empty string.
void SetUiLangId(uint16_t lang_id) {
  g_ui_lang_id = lang_id;
}

// Maps the Settings dialog's index into kLanguageNames to an identifier. For example, 2 gives
// kLangFrench, while -1, 0 and 4 all give kLangEnglish.
uint16_t LangIdForLanguage(int32_t index) {
  switch (index) {
    case 1:
      return kLangGerman;
    case 2:
      return kLangFrench;
    case 3:
      return kLangSpanish;
    default:
      return kLangEnglish;
  }
}

// Only the locale's language is looked at, not its country, so any German-language locale gives 1.
// Passing the result through LangIdForLanguage therefore always yields one of the four
// identifiers.
int32_t LanguageIndexForLocale(const QLocale& locale) {
  switch (locale.language()) {
    case QLocale::German:
      return 1;
    case QLocale::French:
      return 2;
    case QLocale::Spanish:
      return 3;
    default:
      return 0;
  }
}

// Texts within the limit are copied whole. For a longer text, 259 units are kept unless unit index
// 258 is a high surrogate (0xD800–0xDBFF). In that case 258 units are kept, so the pair is dropped
// whole rather than ending on an unpaired half. Example: a 300-unit text with a high surrogate at
// index 258 comes back 258 units long.
ds_string CutUiString(std::u16string_view text) {
  if (text.size() <= kMaxUiStringLength) {
    return ds_string(text);
  }
  std::size_t length = kMaxUiStringLength;
  const char16_t last = text[length - 1];
  if (last >= 0xD800 && last <= 0xDBFF) {
    --length;  // the pair's low half would be cut off
  }
  return ds_string(text.substr(0, length));
}

// The search is linear over kStringTable on each call. An id with no row returns an empty string,
// not the English text, so callers see nothing rather than a wrong label.
ds_string LoadUiString(int id) {
  const auto* entry = std::find_if(std::begin(kStringTable), std::end(kStringTable),
                                   [id](const TableEntry& e) { return e.id == id; });
  if (entry == std::end(kStringTable)) {
    return {};
  }
  return CutUiString(InUiLanguage(entry->texts));
}

// Goes through the same cut as LoadUiString, so the QString is never longer than
// kMaxUiStringLength UTF-16 units.
QString UiText(int id) {
  return ToQString(LoadUiString(id));
}

// Precondition: `item` must lie between kSettings and kLast. It indexes kMenuTable directly, with
// no check.
ds_string LoadMenuString(MenuString item) {
  return CutUiString(InUiLanguage(kMenuTable[static_cast<std::size_t>(item)]));
}

// Like UiText, the result passes through CutUiString before conversion, so menu labels share the
// same length limit.
QString MenuText(MenuString item) {
  return ToQString(LoadMenuString(item));
}

}  // namespace ui
