#include "widgets/QtGermanTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace jb {

bool InstallQtGermanTranslation() {
  // Owned by the application, so that it lasts as long as anything may ask it. The file is mapped,
  // not read: its texts are looked up only as Qt asks for them.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLatin1String(kQtGermanTranslation),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  // Qt also writes sizes, dates and the kinds of files in the dialog, which follow the locale.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  return QCoreApplication::installTranslator(translator);
}

}  // namespace jb
