// Qt's own dialogs speak the program's language when the system has Qt's translations.

#include "Shell/QtTranslations.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvello {
namespace {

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
    if (!std::filesystem::exists(folder / "qtbase_de.qm"))
        GTEST_SKIP() << "Qt's translations are not installed";
    for (const char* language : {"de", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        QTranslator* translator = QtTranslations::install(application, language);
        ASSERT_NE(translator, nullptr);
        EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
        EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

} // namespace
} // namespace tarvello
