// Qt's own dialogs speak the program's language when the system has Qt's translations.

#include "Shell/QtTranslations.h"

#include "Localization/Localization.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvello {
namespace {

// The names follow Qt's translation files, so simplified Chinese goes from a script tag to a
// region, zh_CN. English has no file name, which fits install() returning nullptr for it in the
// next test.
TEST(QtTranslationsTest, EachLanguageNamesQtsFile) {
    EXPECT_EQ(QtTranslations::fileLanguage("de"), "de");
    EXPECT_EQ(QtTranslations::fileLanguage("ja"), "ja");
    EXPECT_EQ(QtTranslations::fileLanguage("zh-Hans"), "zh_CN");
    EXPECT_EQ(QtTranslations::fileLanguage("en"), "");
}

TEST(QtTranslationsTest, TheFileChooserSpeaksTheProgramsLanguage) {
    QApplication& application = testing::qtTestApp();
    EXPECT_EQ(QtTranslations::install(application, "en"), nullptr);
    const std::filesystem::path folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    // Qt's translations may be absent from a system, so the test is skipped rather than failed;
    // the German file is taken as the sign for the set.
    if (!std::filesystem::exists(folder / "qtbase_de.qm"))
        GTEST_SKIP() << "Qt's translations are not installed";
    for (const char* language : {"de", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        QTranslator* translator = QtTranslations::install(application, language);
        ASSERT_NE(translator, nullptr);
        // translate() returns the source text when no installed translator knows it, so any
        // difference from the English shows that a translation was found.
        EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
        EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        // Removed before the next language is installed: Qt falls back to translators installed
        // earlier, so a German one left behind could hide a text that Japanese lacks.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // The English text is back, so the loop left no translator behind.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// The file chooser's Type column names a folder in the program's language, also where Qt's own
// file has no such text (Japanese, Chinese); where it has one (German), its own is kept.
TEST(QtTranslationsTest, TheFileChoosersTypeColumnSpeaksTheProgramsLanguage) {
    QApplication& application = testing::qtTestApp();
    const std::filesystem::path folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    if (!std::filesystem::exists(folder / "qtbase_ja.qm"))
        GTEST_SKIP() << "Qt's translations are not installed";
    // Any existing directory will do, as type() only has to see a folder.
    const QFileInfo aFolder(QDir::tempPath());
    const struct {
        const char* language;
        const char* folder;
    } cases[] = {{"de", "Verzeichnis"}, {"ja", "フォルダ"}, {"zh-Hans", "文件夹"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before install() so that the program's own texts and Qt's translator are in the same
        // language.
        l10n::setLanguage(c.language);
        QTranslator* translator = QtTranslations::install(application, c.language);
        ASSERT_NE(translator, nullptr);
        EXPECT_EQ(QAbstractFileIconProvider().type(aFolder), QString::fromUtf8(c.folder));
        EXPECT_EQ(QtTranslations::missing("QFileDialog", "Folder"), "") << "only the texts Qt lacks";
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // The program's language outlasts the test, so it goes back to English for the check below and
    // for tests that run later in this process.
    l10n::setLanguage("en");
    EXPECT_EQ(QAbstractFileIconProvider().type(aFolder), QStringLiteral("Folder"));
}

} // namespace
} // namespace tarvello
