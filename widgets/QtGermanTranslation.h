#pragma once
// Qt's own texts (the file dialog, the standard buttons, the edit fields' menus) in German, as
// every other text of the program.

namespace jb {

// The name of Qt's translation that is installed, in Qt's folder of translations.
inline constexpr char kQtGermanTranslation[] = "qtbase_de";

// Installs Qt's German translation into the running application, with German as the locale of
// what Qt formats itself. False when the system has no such translation; Qt's texts then stay in
// English.
bool InstallQtGermanTranslation();

}  // namespace jb
