#pragma once
// Qt's own texts (the file chooser's "Look in:", the buttons of standard dialogs) in the
// language of the program's texts, from the translations the system ships for Qt.

#include <string>

class QCoreApplication;
class QTranslator;

namespace tarvello::QtTranslations {

// The name Qt's translation files use for one of the program's languages ("zh-Hans" is
// "zh_CN"); empty for English, which Qt speaks without a file.
std::string fileLanguage(const std::string& language);

// Installs Qt's translation for `language` on the application, which owns it; null when there
// is none to install (English, or the system has no such file). Qt's texts then stay English.
QTranslator* install(QCoreApplication& application, const std::string& language);

} // namespace tarvello::QtTranslations
