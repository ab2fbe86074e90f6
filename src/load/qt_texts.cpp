#include "load/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void useRussianQtTexts() {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  // Lives as long as the process: the application keeps only a pointer to it.
  static QTranslator qtTexts;
  if (qtTexts.isEmpty() &&
      qtTexts.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qtTexts);
}
