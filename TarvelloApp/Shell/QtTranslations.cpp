#include "Shell/QtTranslations.h"

#include "Localization/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tarvello::QtTranslations {

namespace {

// Qt's file for the language, with the texts it lacks taken from the program's own tables: the
// file chooser's Type column ("Folder") has no Japanese or Chinese in the files Debian ships.
class FilledTranslator : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        QString shipped = QTranslator::translate(context, sourceText, disambiguation, n);
        if (!shipped.isEmpty() || !context || !sourceText) return shipped;
        const std::string own = missing(context, sourceText);
        return own.empty() ? QString() : QString::fromStdString(own);
    }
};

} // namespace

std::string missing(std::string_view context, std::string_view sourceText) {
    if (context != "QAbstractFileIconProvider") return {};
    // Translators: The Type column of the file chooser, for a folder, a drive, and a link
    // that leads nowhere.
    static const std::pair<std::string_view, const char*> texts[] = {
        {"Folder", l10n::textKey("Folder")},
        {"Drive", l10n::textKey("Drive")},
        {"Shortcut", l10n::textKey("Link to nothing")},
        {"Unknown", l10n::textKey("Unknown")},
    };
    for (const auto& [source, english] : texts)
        if (source == sourceText) {
            const std::string translated = l10n::tr(english);
            return translated == english ? std::string() : translated;
        }
    return {};
}

std::string fileLanguage(const std::string& language) {
    if (language == "de" || language == "ja") return language;
    if (language == "zh-Hans") return "zh_CN";
    return {};
}

QTranslator* install(QCoreApplication& application, const std::string& language) {
    const std::string name = fileLanguage(language);
    if (name.empty()) return nullptr;
    auto* translator = new FilledTranslator(&application);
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
