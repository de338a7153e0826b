#include "Shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tarvello::QtTranslations {

std::string fileLanguage(const std::string& language) {
    if (language == "de" || language == "ja") return language;
    if (language == "zh-Hans") return "zh_CN";
    return {};
}

QTranslator* install(QCoreApplication& application, const std::string& language) {
    const std::string name = fileLanguage(language);
    if (name.empty()) return nullptr;
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(name),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    if (QCoreApplication::installTranslator(translator)) return translator;
    delete translator;
    return nullptr;
}

} // namespace tarvello::QtTranslations
