// Names from outside (a desktop entry's Name, a window's title, a chosen file's name) in the
// program's dialogs: shown as written, never drawn as markup (bold, a link to click, a local
// image loaded, an entity decoded), and on the title's one line, where no line break can add
// a line of its own and no direction control can turn the text around.

#include "Localization/Localization.h"
#include "Platform/QtConfirmationAlert.h"
#include "Shell/SettingsFileCommands.h"
#include "Shell/WindowHost.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvello {
namespace {

struct Name {
    const char* what;
    std::string name;
    std::string shown; // on one line, as written
};

const std::vector<Name>& names() {
    static const std::vector<Name> all{
        {"bold", "<b>x</b>", "<b>x</b>"},
        {"a colour", "<font color=red>red</font>", "<font color=red>red</font>"},
        {"a link", "<a href=\"https://example.invalid\">details</a>",
         "<a href=\"https://example.invalid\">details</a>"},
        {"a local image", "<img src=\"/some/file\">", "<img src=\"/some/file\">"},
        {"an entity", "&lt;", "&lt;"},
        {"an entity beside a tag", "&lt;b&gt; <i>i</i>", "&lt;b&gt; <i>i</i>"},
        {"a line break", "a\nb", "a\uFFFDb"},
        {"a right-to-left override", "x\u202Ey", "x\uFFFDy"},
    };
    return all;
}

// What a label draws: its text as written when it shows plain text, else what the markup makes
// of it (the rule QLabel itself follows).
std::string drawn(const QLabel* label) {
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text.toStdString();
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().toStdString();
}

struct Shown {
    std::string title;
    std::string detail;
    bool linksOpen = false;
};

Shown shownBy(const QMessageBox& box) {
    Shown shown;
    const auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const auto* detail = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (title) shown.title = drawn(title);
    if (detail) shown.detail = drawn(detail);
    shown.linksOpen = (title && title->openExternalLinks() && title->textFormat() != Qt::PlainText) ||
                      (detail && detail->openExternalLinks() && detail->textFormat() != Qt::PlainText);
    return shown;
}

// The confirmation alert as it is open, then cancelled.
Shown askedWith(const SystemCommands::Confirmation& confirmation) {
    Shown shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        shown = shownBy(*box);
        box->reject();
    });
    poll.start();
    EXPECT_FALSE(QtConfirmationAlert().ask(confirmation));
    return shown;
}

class DialogOutsideTextTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::qtTestApp(); }
    void SetUp() override { l10n::setLanguage("en"); }
};

TEST_F(DialogOutsideTextTest, TheForceQuitAlertShowsTheApplicationsNameAsWritten) {
    for (const Name& n : names()) {
        const Shown shown =
            askedWith({l10n::trf("Force quit %@?", {n.name}), l10n::tr("Unsaved changes in it will be lost."),
                       l10n::tr("Force Quit")});
        EXPECT_EQ(shown.title, "Force quit " + n.shown + "?") << n.what;
        EXPECT_EQ(shown.detail, "Unsaved changes in it will be lost.") << n.what;
        EXPECT_FALSE(shown.linksOpen) << n.what;
    }
}

TEST_F(DialogOutsideTextTest, TheImportQuestionShowsTheFilesNameAsWritten) {
    for (const Name& n : names()) {
        const auto box = SettingsFileCommands::modeQuestion(n.name + ".json");
        const Shown shown = shownBy(*box);
        EXPECT_EQ(shown.title, "Import settings from “" + n.shown + ".json”?") << n.what;
        EXPECT_EQ(shown.detail.find('<'), std::string::npos) << n.what;
        EXPECT_FALSE(shown.linksOpen) << n.what;
    }
}

// Alerts and warnings carry names in their titles and what a tool said in their details: the
// detail keeps its own lines, and each line is shown as written.
TEST_F(DialogOutsideTextTest, AlertsAndWarningsShowTheirTitleOnOneLineAndTheirDetailAsWritten) {
    for (const Name& n : names()) {
        for (const auto& box : {WindowHost::alertBox("About " + n.name, "First line\n" + n.name),
                                WindowHost::warningBox("About " + n.name, "First line\n" + n.name)}) {
            const Shown shown = shownBy(*box);
            EXPECT_EQ(shown.title, "About " + n.shown) << n.what;
            const std::string lines = n.name == "a\nb" ? "a\nb" : n.shown;
            EXPECT_EQ(shown.detail, "First line\n" + lines) << n.what;
            EXPECT_FALSE(shown.linksOpen) << n.what;
        }
    }
}

} // namespace
} // namespace tarvello
