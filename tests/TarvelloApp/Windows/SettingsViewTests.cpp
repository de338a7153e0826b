/*
 * Builds the settings form on the fixture's store, works its widgets as a user would, and compares
 * what the form shows, what the store holds and what saved() returns. makeView() wires the form's
 * callbacks to recorders: a command leaves its name in `calls`, and an index check parks its
 * completion in `checks` until the test answers it. Widgets are looked up by visible wording,
 * accessible name or object name, so changing one of those strings breaks a lookup. Row changes
 * and layout finish in later turns of the event loop, hence settle() and processEvents() between
 * an edit and the next lookup. The long-list tests share a second fixture, which fills the store
 * before a view exists.
 */
#include "Windows/SettingsView.h"

#include "Actions/AliasEngine.h"
#include "Localization/Localization.h"
#include "Platform/Linux/LinuxApplicationFolders.h"
#include "Platform/PathTest.h"
#include "TarvelloApp/Windows/WindowTestSupport.h"
#include "Windows/FormParts.h"
#include "Windows/VisibleRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextDocument>

namespace tarvello {
namespace {

using List = std::vector<std::string>;

// Paths under /exists are there; nothing is a program.
struct FakePaths final : PathTest {
    // A plain text prefix test that does not look at the disk: "/exists/manual.pdf" passes and
    // "/elsewhere/manual.pdf" fails on whatever computer runs the tests.
    bool exists(std::string_view path) const override { return path.starts_with("/exists"); }
    bool isProgram(std::string_view) const override { return false; }
    bool isInApplicationFolder(std::string_view) const override { return false; }
};

// The callbacks capture `this` and write to the members below. Tests hold the view in a local
// variable, so it is destroyed before the fixture whose members it reaches.
class SettingsViewTest : public testing::WindowTest {
  protected:
    // The view works on the fixture's own store, by reference, so a store->update() made after
    // this call still reaches the form. The last constructor argument is the first status line.
    std::unique_ptr<SettingsView> makeView() {
        SettingsView::Callbacks callbacks;
        callbacks.rebuild = [this] { calls.push_back("rebuild"); };
        callbacks.clearClipboard = [this] { calls.push_back("clearClipboard"); };
        callbacks.addFolder = [this] { calls.push_back("addFolder"); };
        callbacks.excludeFolder = [this] { calls.push_back("excludeFolder"); };
        callbacks.runSetup = [this] { calls.push_back("runSetup"); };
        callbacks.forgetLearning = [this] { calls.push_back("forgetLearning"); };
        callbacks.diagnoseFile = [this] { calls.push_back("diagnoseFile"); };
        callbacks.deletePassages = [this] { calls.push_back("deletePassages"); };
        // Returning false tells the view that no index runs, and the completion is dropped.
        // Returning true promises a later answer: the test calls the stored completion itself, in
        // whatever order it wants, even after the view is gone.
        callbacks.checkIndex = [this](std::function<void(IndexHealth)> completion) {
            if (!indexRunning) return false;
            checks.push_back(std::move(completion));
            return true;
        };
        // Reads the member at the moment of the call, so a test can change the summary after the
        // view is built.
        callbacks.passageSummary = [this] { return passageSummary; };
        // No dialog opens. The request is recorded first, then `chosen` is handed back, where an
        // empty optional plays the part of a cancelled dialog.
        callbacks.chooseAliasTarget = [this](bool folder) {
            calls.push_back(folder ? "chooseFolder" : "chooseFile");
            return chosen;
        };
        callbacks.paths = std::make_shared<FakePaths>();
        // A fixed home folder makes the shortened paths predictable: "/home/ann/a.txt" is shown as
        // "~/a.txt" for whoever runs the tests.
        callbacks.home = "/home/ann";
        auto view = std::make_unique<SettingsView>(*store, std::move(callbacks), "Indexed 12 items");
        view->show();
        return view;
    }

    // Compares the text as FormParts::unwrapped() returns it, so callers pass the plain wording.
    // Hidden widgets are skipped, because the form keeps controls that do not apply just now;
    // isVisibleTo() asks whether the widget would show together with the view. The first match
    // wins. ADD_FAILURE does not end the test, so a failed lookup hands null to the caller.
    template <class Widget> static Widget* withText(QWidget& view, const QString& text) {
        for (Widget* widget : view.findChildren<Widget*>()) {
            if (FormParts::unwrapped(widget->text()) == text && widget->isVisibleTo(&view)) return widget;
        }
        ADD_FAILURE() << "no control reads " << text.toStdString();
        return nullptr;
    }
    static QCheckBox* toggle(QWidget& view, const char* text) {
        return withText<QCheckBox>(view, QString::fromUtf8(text));
    }
    static QPushButton* button(QWidget& view, const char* text) {
        return withText<QPushButton>(view, QString::fromUtf8(text));
    }
    // The row button whose accessible name is given.
    static QPushButton* rowButton(QWidget& view, const std::string& name) {
        // Rows of one list carry the same button text, such as "Delete", so the accessible name is
        // what tells them apart.
        for (QPushButton* b : view.findChildren<QPushButton*>()) {
            if (b->accessibleName().toStdString() == name && b->isVisibleTo(&view)) return b;
        }
        ADD_FAILURE() << "no row button " << name;
        return nullptr;
    }
    // The prefix serves as the stepper's label and has to match whole, with its trailing space:
    // "Keep " finds the box, "Keep" does not. Visibility is not looked at here.
    static QSpinBox* stepper(QWidget& view, const char* prefix) {
        for (QSpinBox* box : view.findChildren<QSpinBox*>()) {
            if (box->prefix() == QString::fromUtf8(prefix)) return box;
        }
        ADD_FAILURE() << "no stepper " << prefix;
        return nullptr;
    }
    // Deleted rows go at the next turn of the event loop.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Grows in the order of the calls and is not cleared, so an expected list covers the whole
    // test up to that point.
    std::vector<std::string> calls;
    // Answered completions stay in the list: checks[0] is the oldest request and checks.back() the
    // newest.
    std::vector<std::function<void(IndexHealth)>> checks;
    bool indexRunning = true;
    // While this is empty the form shows its own standing text about reading documents; a filled
    // string replaces it.
    std::string passageSummary;
    std::optional<std::string> chosen;
};

TEST_F(SettingsViewTest, TheFormHasItsSectionsInOrderAtTheFixedSize) {
    auto view = makeView();
    EXPECT_EQ(view->size(), QSize(600, 720));
    // A section handed in from outside goes after the built-in ones, and sections() counts it in.
    auto* later = new QGroupBox(QStringLiteral("Later"));
    view->appendSection(later);
    QStringList titles;
    for (QGroupBox* section : view->sections())
        titles << section->title();
    EXPECT_EQ(titles, (QStringList{"Search", "Question search", "Folders", "Clipboard history", "Snippets",
                                   "Aliases", "Actions", "Scripts", "Web and AI", "Settings file", "Later"}));
    // findChild() finds hidden widgets too, so null means the label was not made at all, not
    // merely that it is out of sight.
    EXPECT_EQ(view->findChild<QLabel*>("BetaNotice"), nullptr) << "English is no beta translation";
}

// The drive caption of the Search section points to where the folders are added: the Folders
// section, which comes below it, in every language.
// While an import is being saved the form is shut and a notice at its top says so, in the user's
// language; once the import's write has ended the form opens again.
TEST_F(SettingsViewTest, WhileAnImportIsSavedTheFormIsShutAndSaysSo) {
    const std::vector<std::pair<const char*, const char*>> notices = {
        {"en", "Importing settings… They can be changed again once they are saved."},
        {"de",
         "Einstellungen werden importiert … Sie können wieder geändert werden, sobald sie gesichert sind."},
        {"ja", "設定を読み込んでいます… 保存が終わると再び変更できます。"},
        {"zh-Hans", "正在导入设置… 保存完成后即可再次更改。"}};
    for (const auto& [language, notice] : notices) {
        SCOPED_TRACE(language);
        // The language is set before the view is built, so that the form's texts come out in it.
        l10n::setLanguage(language);
        const auto view = makeView();
        auto* label = view->findChild<QLabel*>(QStringLiteral("ImportingNotice"));
        ASSERT_NE(label, nullptr);
        auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("SettingsScroll"));
        ASSERT_NE(scroll, nullptr);
        // The notice is there from the start but hidden. Checking both states before the import
        // shows that the change below comes from the import.
        EXPECT_FALSE(label->isVisibleTo(view.get()));
        EXPECT_TRUE(scroll->widget()->isEnabled());

        // One field is raised by one, so the comparison at the end can tell the imported record
        // from the one before it.
        TarvelloSettings imported = store->settings();
        imported.resultLimit = imported.resultLimit + 1;
        ASSERT_TRUE(store->setPrepared(SettingsStore::prepare(imported)));
        EXPECT_TRUE(label->isVisibleTo(view.get()));
        EXPECT_EQ(label->text().toStdString(), notice);
        EXPECT_FALSE(scroll->widget()->isEnabled()) << "no edit is made beside the import";

        // Both steps are needed, in this order: flush() completes the write, and a turn of the
        // event loop lets the store and the form hear of it.
        defaults->flush();
        QCoreApplication::processEvents();
        EXPECT_FALSE(store->importing());
        EXPECT_FALSE(label->isVisibleTo(view.get()));
        EXPECT_TRUE(scroll->widget()->isEnabled());
        EXPECT_EQ(store->settings(), imported);
    }
    // The language setting outlives the view, and other tests find controls by their English
    // wording, so the last language of the loop, zh-Hans, must not stay.
    l10n::setLanguage("en");
}

TEST_F(SettingsViewTest, TheDriveCaptionPointsDownToTheFoldersSection) {
    // The English wording is handed to l10n::tr() to get the caption in the other languages, so it
    // has to agree with the form's own string letter for letter.
    const char* caption = "Names only: files on a drive are not opened, unless you add a folder on it below. "
                          "Drives mounted under /media, /run/media and /mnt are searched.";
    for (const char* language : {"en", "de", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        l10n::setLanguage(language);
        auto view = makeView();
        view->show();
        // The positions compared below exist once the layout has run, which takes a turn of the
        // event loop.
        QCoreApplication::processEvents();
        QLabel* found = nullptr;
        // U+2060 is the word joiner, an invisible character that forbids a line break. It is taken
        // out before comparing, so a caption that holds its paths together with it still matches.
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->text().remove(QChar(0x2060)) == QString::fromStdString(l10n::tr(caption))) found = label;
        ASSERT_NE(found, nullptr) << l10n::tr(caption);
        QGroupBox* folders = nullptr;
        for (QGroupBox* section : view->sections())
            if (section->title() == QString::fromStdString(l10n::tr("Folders"))) folders = section;
        ASSERT_NE(folders, nullptr);
        // The two widgets have different parents, so both corners are mapped to the view first. y
        // grows downwards: the larger value is the lower widget.
        EXPECT_GT(folders->mapTo(view.get(), QPoint(0, 0)).y(), found->mapTo(view.get(), QPoint(0, 0)).y());
    }
    l10n::setLanguage("en");
}

TEST_F(SettingsViewTest, EverySwitchWritesTheRecordAndTheFileAtOnce) {
    // Pairs a switch's label with a reader for its flag, so one loop serves both top-level flags
    // and those inside `clipboard`.
    struct Case {
        const char* label;
        std::function<bool(const TarvelloSettings&)> field;
    };
    const Case cases[] = {
        {"Search inside files, not only names (text files and the first pages of PDFs)",
         [](const TarvelloSettings& s) { return s.indexContents; }},
        {"Search connected drives by name (external SSDs, USB drives)",
         [](const TarvelloSettings& s) { return s.indexExternalDrives; }},
        {"Answer questions from your documents", [](const TarvelloSettings& s) { return s.questionSearch; }},
        {"Keep clipboard history", [](const TarvelloSettings& s) { return s.clipboard.enabled; }},
        {"Skip card numbers, one-time codes, access tokens, long keys and passwords that mix letters, a "
         "digit and "
         "a symbol",
         [](const TarvelloSettings& s) { return s.clipboard.skipSensitive; }},
        {"Keep history in memory only (never written to disk)",
         [](const TarvelloSettings& s) { return s.clipboard.memoryOnly; }},
    };
    auto view = makeView();
    for (const Case& c : cases) {
        QCheckBox* box = toggle(*view, c.label);
        ASSERT_NE(box, nullptr);
        // The starting value is read from the store rather than assumed, so the loop holds for
        // switches that start on and for those that start off.
        const bool before = c.field(store->settings());
        EXPECT_EQ(box->isChecked(), before) << c.label;
        // One click has to reach the store and the saved record before the next statement, since
        // no event loop turn or flush comes in between.
        box->click();
        EXPECT_EQ(c.field(store->settings()), !before) << c.label;
        EXPECT_EQ(c.field(saved()), !before) << c.label << ": saved at once";
        // The switch follows edits made elsewhere (an import, the setup window).
        store->update([&](TarvelloSettings& s) { s = saved(); });
        // The saved record was just written back over an equal one, so the switch has to keep its
        // new state and neither flip again nor fall back.
        EXPECT_EQ(box->isChecked(), !before) << c.label;
    }
    // toggle() skips hidden controls, so finding this one also shows that it stays in view, greyed
    // out, where it cannot be used.
    QCheckBox* meaning = toggle(*view, "Also find files by meaning");
    ASSERT_NE(meaning, nullptr);
    EXPECT_FALSE(meaning->isEnabled()) << "no sentence model on this system";
}

TEST_F(SettingsViewTest, SteppersKeepToTheirRangesAndSteps) {
    auto view = makeView();
    QSpinBox* results = stepper(*view, "Results shown: ");
    QSpinBox* items = stepper(*view, "Keep ");
    QSpinBox* days = stepper(*view, "Delete after ");
    // All three pointers are used without a further check, and a missing stepper gives null.
    ASSERT_TRUE(results && items && days);
    EXPECT_EQ(items->suffix(), " items");
    EXPECT_EQ(days->suffix(), " days");

    // QSpinBox pulls a value outside its range to the nearest end, and that end is what gets
    // saved: 2 becomes 3 and 99 becomes 15.
    results->setValue(2);
    EXPECT_EQ(saved().resultLimit, 3);
    results->setValue(99);
    EXPECT_EQ(saved().resultLimit, 15);

    // Starts from a round value so the step can be read off: one step up from 200 gives 220, a
    // step of 20. Further down, 5 is raised to 20 and 5000 lowered to 1000.
    items->setValue(200);
    items->stepUp();
    EXPECT_EQ(saved().clipboard.maxItems, 220);
    items->setValue(5);
    EXPECT_EQ(saved().clipboard.maxItems, 20);
    items->setValue(5000);
    EXPECT_EQ(saved().clipboard.maxItems, 1000);

    // Zero does not mean "keep for ever" here: the lowest age is one day, and 400 is cut to 365.
    days->setValue(0);
    EXPECT_EQ(saved().clipboard.maxAgeDays, 1);
    days->setValue(400);
    EXPECT_EQ(saved().clipboard.maxAgeDays, 365);
}

TEST_F(SettingsViewTest, TheHomeSwitchAndTheFolderRowsEditTheListsInPlace) {
    // "~" and "/data" stand in the list twice, to show that a removal goes by value and takes the
    // repeats along.
    store->update([](TarvelloSettings& s) {
        s.roots = {"~/Documents", "~", "/data", "~", "/data"};
        s.hiddenResults = {"/home/ann/a.txt", "/home/ann/b.txt"};
        s.excludedPaths = {"/data/cache", "/data/tmp"};
    });
    auto view = makeView();
    QCheckBox* home =
        toggle(*view, "Search my whole home folder (everything except the Trash and hidden items)");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->isChecked());
    home->click();
    EXPECT_EQ(saved().roots, (List{"~/Documents", "/data", "/data"})) << "every \"~\" goes";
    home->click();
    // Switching on again appends a single "~" at the end; the two earlier places are not restored.
    EXPECT_EQ(saved().roots, (List{"~/Documents", "/data", "/data", "~"}));
    // The rows of the old list stay children of the form until their deferred deletion runs.
    // Without this, the next lookup could return a button of a row on its way out.
    settle();

    rowButton(*view, "Remove folder /data")->click();
    EXPECT_EQ(saved().roots, (List{"~/Documents", "~"})) << "both entries at once, the others in order";
    settle();
    // The accessible name holds the shortened path while the list holds the full one: "~/a.txt"
    // here removes "/home/ann/a.txt".
    rowButton(*view, "Show ~/a.txt in results again")->click();
    EXPECT_EQ(saved().hiddenResults, List{"/home/ann/b.txt"});
    settle();
    rowButton(*view, "Include /data/tmp in the index again")->click();
    EXPECT_EQ(saved().excludedPaths, List{"/data/cache"});
    settle();
    // One entry is left in both lists, and the words before the path tell a hidden result from a
    // left-out folder.
    EXPECT_NE(withText<QLabel>(*view, "Hidden: ~/b.txt"), nullptr);
    EXPECT_NE(withText<QLabel>(*view, "Left out: /data/cache"), nullptr);
}

// The rows show what a Linux user knows (the home folder as "~", the application folders as
// what they stand for here); the stored entries stay exactly as they are.
TEST_F(SettingsViewTest, FolderRowsShowHomeAsTildeAndApplicationFoldersAsWhatTheyStandFor) {
    // Mixes ordinary folders with the three application folder entries, so the rows have to
    // translate some entries and merely shorten others.
    store->update([](TarvelloSettings& s) {
        s.roots = {"/home/ann/Projects", "/Applications", "/System/Applications", "~/Applications", "/srv"};
        s.excludedPaths = {"/home/ann/Projects/build"};
    });
    // Built by hand because makeView() sets no application folders. The command callbacks are left
    // empty, so this test presses nothing but row buttons.
    SettingsView::Callbacks callbacks;
    callbacks.paths = std::make_shared<FakePaths>();
    callbacks.home = "/home/ann";
    // Only the system folder under /exists is there.
    callbacks.applicationFolders = std::make_shared<LinuxApplicationFolders>(
        LinuxApplicationFolders::Environment{"/home/ann", "", "/exists/share:/usr/share"});
    SettingsView view(*store, std::move(callbacks), "");
    view.show();
    QStringList shown;
    for (QLabel* label : view.findChild<QWidget*>("FolderRows")->findChildren<QLabel*>())
        shown << label->toolTip();
    // The folders to search come first in their stored order, then the left-out one. Of the list
    // "/exists/share:/usr/share" the first folder alone is there, so the system row names just
    // that one. The Flatpak and Snap row and the user's own row find no folder and say so.
    EXPECT_EQ(shown, (QStringList{
                         "~/Projects",
                         QString::fromUtf8("Flatpak and Snap applications \u2014 none on this computer"),
                         "System applications (/exists/share/applications)",
                         QString::fromUtf8("Your applications (~/.local/share/applications and your Flatpak "
                                           "apps) \u2014 none on this computer"),
                         "/srv", "Left out: ~/Projects/build"}));
    for (QLabel* label : view.findChild<QWidget*>("FolderRows")->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // The row's wording looks nothing like the entry behind it, yet the click has to remove
    // "/Applications" and leave its neighbours in order.
    rowButton(view, "Remove folder Flatpak and Snap applications \u2014 none on this computer")->click();
    EXPECT_EQ(saved().roots, (List{"/home/ann/Projects", "/System/Applications", "~/Applications", "/srv"}));
    settle();
    rowButton(view, "Remove folder ~/Projects")->click();
    EXPECT_EQ(saved().roots, (List{"/System/Applications", "~/Applications", "/srv"})) << "the stored entry";
    // Removing a folder from the search leaves the left-out folder inside it on its own list.
    EXPECT_EQ(saved().excludedPaths, List{"/home/ann/Projects/build"});
}

TEST_F(SettingsViewTest, TheFolderButtonsCallTheirCommands) {
    auto view = makeView();
    // The titles stand in the same order as the names expected below, so one comparison shows that
    // each button runs its own command, once.
    for (const char* title :
         {"Add a Folder\u2026", "Leave a Folder Out\u2026", "Why Isn't a File Found?\u2026", "Rebuild Index",
          "Run Setup Again\u2026", "Forget What Tarvello Has Learned from My Choices",
          "Clear Clipboard History"}) {
        QPushButton* b = button(*view, title);
        ASSERT_NE(b, nullptr);
        b->click();
    }
    EXPECT_EQ(calls, (List{"addFolder", "excludeFolder", "diagnoseFile", "rebuild", "runSetup",
                           "forgetLearning", "clearClipboard"}));
}

TEST_F(SettingsViewTest, CheckIndexShowsCheckingThenTheLastAnswerOrThatNoIndexRuns) {
    auto view = makeView();
    // The report label is made with the form but takes no room until a check has been asked for.
    EXPECT_FALSE(view->findChild<QLabel*>("IndexReport")->isVisibleTo(view.get()));
    button(*view, "Check Index")->click();
    // A second press while the first answer is still out is passed on as a new check, so two
    // completions wait.
    button(*view, "Check Index")->click();
    EXPECT_EQ(view->indexReport(), QString::fromUtf8("Checking\u2026"));
    ASSERT_EQ(checks.size(), 2u);
    // The answers come in reverse: the later check reports 42 items first, then the earlier one
    // reports 7. The report follows the order of arrival, not of asking, and ends at 7.
    checks[1](IndexHealth::from(true, 42, 42, 42, true));
    checks[0](IndexHealth::from(true, 7, 7, 7, true));
    EXPECT_EQ(view->indexReport(), "The index is healthy: 7 items.") << "whichever answered last";

    indexRunning = false;
    // The callback returns false now, so no completion is stored and the report has to change at
    // once, without an answer.
    view->checkIndex();
    EXPECT_EQ(view->indexReport(), "The index is not running yet, so it cannot be checked.");
    // Closing and opening the window must not wipe the report.
    view->hide();
    view->show();
    EXPECT_EQ(view->indexReport(), "The index is not running yet, so it cannot be checked.") << "kept";

    // An answer that arrives after the window is gone goes nowhere.
    indexRunning = true;
    view->checkIndex();
    // The completion in `checks` now outlives its view. No expectation follows the call below: it
    // has to return without reaching into the destroyed window.
    view.reset();
    checks.back()(IndexHealth::from(true, 1, 1, 1, true));
}

TEST_F(SettingsViewTest, TheStatusLineAndTheQuestionRowsFollowTheirSources) {
    auto view = makeView();
    EXPECT_EQ(view->statusLine(), "Indexed 12 items");
    view->setStatus("Indexing 3 of 40");
    EXPECT_EQ(view->statusLine(), "Indexing 3 of 40");

    auto* summary = view->findChild<QLabel*>("PassageSummary");
    EXPECT_FALSE(summary->isVisibleTo(view.get())) << "question search is off";
    QPushButton* remove = nullptr;
    // Searched by hand because button() skips hidden controls and reports a failure, while here
    // the button is expected to exist and be hidden.
    for (QPushButton* b : view->findChildren<QPushButton*>()) {
        if (b->text() == "Delete the Passage Index") remove = b;
    }
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isVisibleTo(view.get()));
    // The one switch brings both the summary and the delete button into view, with no rebuilding
    // of the form.
    toggle(*view, "Answer questions from your documents")->click();
    EXPECT_TRUE(summary->isVisibleTo(view.get()));
    EXPECT_EQ(view->passageLine(),
              "Documents are read in the background after each scan, newest first. Nothing "
              "is read while the computer is hot or on a low battery.");
    passageSummary = "Reading documents: 4 of 9";
    // The view asks for the summary through its callback, so the string is changed first and the
    // status update comes after it.
    view->setStatus("Indexed");
    EXPECT_EQ(view->passageLine(), "Reading documents: 4 of 9");
    button(*view, "Delete the Passage Index")->click();
    EXPECT_EQ(calls, List{"deletePassages"});
}

// The window takes what a settings file brings back whole: the keyword trimmed of spaces and
// tabs as the import trims it, and no second snippet under a keyword in any letter case.
TEST_F(SettingsViewTest, SnippetsAreAddedAsAnImportKeepsThemAndDeletedById) {
    auto view = makeView();
    QLineEdit* keyword = view->field("Keyword (type this to find it)");
    QLineEdit* name = view->field("Name");
    QPlainTextEdit* text = view->snippetText();
    ASSERT_TRUE(keyword && name && text);
    EXPECT_EQ(text->placeholderText(), "Text. {date} {time} {clipboard} are filled in.");

    // A keyword alone is not enough for a snippet, and the spaces around it show later whether
    // trimming touches the field or just the stored copy.
    keyword->setText(" sig ");
    button(*view, "Add Snippet")->click();
    EXPECT_TRUE(store->settings().snippets.empty()) << "no text: nothing added";
    EXPECT_EQ(keyword->text(), " sig ") << "and the keyword stays";
    EXPECT_TRUE(view->snippetProblem().isEmpty()) << "nothing said";
    view->hide();
    view->show();
    EXPECT_EQ(keyword->text(), " sig ") << "closing the window keeps what was typed";

    text->setPlainText("Best, Ann");
    button(*view, "Add Snippet")->click();
    ASSERT_EQ(saved().snippets.size(), 1u);
    EXPECT_EQ(saved().snippets[0].keyword, "sig") << "spaces around the keyword trimmed";
    EXPECT_EQ(saved().snippets[0].name, "sig") << "no name: the keyword";
    EXPECT_EQ(saved().snippets[0].text, "Best, Ann");
    // The fields are emptied after a successful add; the refused tries before and after this one
    // leave them filled.
    EXPECT_TRUE(keyword->text().isEmpty() && name->text().isEmpty() && text->toPlainText().isEmpty());
    settle();
    EXPECT_NE(withText<QLabel>(*view, "sig: sig"), nullptr) << "the row reads keyword, \": \", name";
    EXPECT_NE(withText<QLabel>(*view, "Best, Ann"), nullptr);

    // Trimmed of its tab this reads "SIG", which equals the stored "sig" once letter case is
    // ignored. Name and text are valid, so the keyword is the one cause of the refusal.
    keyword->setText("\tSIG");
    name->setText("Formal");
    text->setPlainText("Kind regards, Ann");
    button(*view, "Add Snippet")->click();
    EXPECT_EQ(saved().snippets.size(), 1u) << "a keyword taken in another letter case";
    // The message quotes the snippet that is already there, not the keyword as it was just typed.
    EXPECT_EQ(view->snippetProblem(), "The snippet “sig” already has this keyword.");
    EXPECT_EQ(name->text(), "Formal") << "the fields keep what was typed";

    // Name and text are still in the fields from the refused try, so changing the keyword is
    // enough for the next add, which also clears the message.
    keyword->setText("formal");
    button(*view, "Add Snippet")->click();
    ASSERT_EQ(saved().snippets.size(), 2u);
    EXPECT_TRUE(view->snippetProblem().isEmpty());
    // The id is remembered because the list shifts on deletion: what stood at index 1 is expected
    // at index 0 afterwards.
    const Uuid second = saved().snippets[1].id;
    EXPECT_NE(saved().snippets[0].id, second);

    settle();
    // The button is named after the snippet's name, which is "sig" here because the keyword stood
    // in for the empty name.
    rowButton(*view, "Delete snippet sig")->click();
    ASSERT_EQ(saved().snippets.size(), 1u);
    EXPECT_EQ(saved().snippets[0].id, second) << "only the row with that id";
}

// Snippets hold several lines: Return starts a new one, and only the button adds.
TEST_F(SettingsViewTest, TheSnippetTextTakesSeveralLines) {
    auto view = makeView();
    QTest::keyClicks(view->field("Keyword (type this to find it)"), "addr");
    QPlainTextEdit* text = view->snippetText();
    text->setFocus();
    QTest::keyClicks(text, "Ann Smith");
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, "1 High Street");
    EXPECT_TRUE(saved().snippets.empty()) << "Return does not add";
    button(*view, "Add Snippet")->click();
    ASSERT_EQ(saved().snippets.size(), 1u);
    // The stored text keeps its line break; the row alone joins the two lines with a space.
    EXPECT_EQ(saved().snippets[0].text, "Ann Smith\n1 High Street");
    settle();
    EXPECT_NE(withText<QLabel>(*view, "Ann Smith 1 High Street"), nullptr) << "the row shows one line";
}

// Names the user typed are shown as typed, never read as markup.
TEST_F(SettingsViewTest, TypedNamesAreShownAsPlainText) {
    // Filled in through the store, as an import would do it, so the entries do not pass through
    // the form's input fields.
    store->update([](TarvelloSettings& s) {
        s.snippets = {{Uuid{}, "<b>sig</b>", "<i>Signature</i>", "<u>Best</u>"}};
        s.aliases = {{Uuid{}, "<b>docs</b>", "https://example.org/<b>"}};
    });
    auto view = makeView();
    for (const char* rows : {"SnippetRows", "AliasRows"}) {
        const auto labels = view->findChild<QWidget*>(rows)->findChildren<QLabel*>();
        // Without this a renamed or empty list would let the loop below pass with nothing checked.
        ASSERT_FALSE(labels.isEmpty()) << rows;
        for (QLabel* label : labels)
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << rows << ": " << label->text().toStdString();
    }
    EXPECT_NE(withText<QLabel>(*view, "<b>sig</b>: <i>Signature</i>"), nullptr);
}

// Every control that removes or deletes is a button; those that lose data look destructive.
TEST_F(SettingsViewTest, RemoveAndDeleteControlsAreButtonsAndDestructiveOnesSayIt) {
    // Gives every list one entry so that it has a row with a button. Question search is on because
    // button(), used further down, does not find a hidden "Delete the Passage Index".
    store->update([](TarvelloSettings& s) {
        s.questionSearch = true;
        s.roots = {"/data"};
        s.snippets = {{Uuid{}, "sig", "Signature", "Best"}};
        s.aliases = {{Uuid{}, "docs", "https://example.org/"}};
        s.scriptPaths = {"/home/ann/bin/backup.sh"};
        s.webSearches = {{"g", "Google", "https://www.google.com/search?q={query}", false}};
    });
    auto view = makeView();
    int seen = 0;
    for (QPushButton* b : view->findChildren<QPushButton*>()) {
        const QString title = b->text();
        // Picks the buttons by their wording, since nothing else marks them here; a button with
        // another title is passed over.
        if (title != "Remove" && title != "Delete" && !title.startsWith("Delete ") &&
            !title.startsWith("Clear ") && !title.startsWith("Forget "))
            continue;
        ++seen;
        EXPECT_FALSE(b->isFlat()) << title.toStdString() << " " << b->accessibleName().toStdString();
        EXPECT_TRUE(b->styleSheet().isEmpty()) << title.toStdString() << ": a button, not a link";
    }
    // Five rows and three destructive buttons make 8. The count also keeps the loop from passing
    // when no title matched.
    EXPECT_GE(seen, 8) << "folder, snippet, alias, script, web search, three destructive";
    for (const char* destructive : {"Clear Clipboard History", "Delete the Passage Index",
                                    "Forget What Tarvello Has Learned from My Choices"}) {
        QPushButton* b = button(*view, destructive);
        ASSERT_NE(b, nullptr);
        // The red comes from the palette, because the loop above requires the style sheets to stay
        // empty.
        EXPECT_EQ(b->palette().color(QPalette::ButtonText), QColor(0xc0, 0x1c, 0x28)) << destructive;
    }
}

TEST_F(SettingsViewTest, AliasesAreCheckedTrimmedAndDeletedById) {
    auto view = makeView();
    QLineEdit* keyword = view->field("Alias (one word)");
    QLineEdit* target = view->field(QString::fromUtf8("Web address (https://\u2026) or file path"));
    ASSERT_TRUE(keyword && target);

    // Blanks on both sides and a line break at the end of the address: a pasted address can bring
    // them along, and they must not reach the record.
    keyword->setText("  docs ");
    target->setText("  https://example.org/docs \n");
    button(*view, "Add Alias")->click();
    ASSERT_EQ(saved().aliases.size(), 1u);
    EXPECT_EQ(saved().aliases[0].keyword, "docs");
    EXPECT_EQ(saved().aliases[0].target, "https://example.org/docs");
    EXPECT_TRUE(keyword->text().isEmpty() && target->text().isEmpty());

    // The path passes FakePaths, so the keyword, equal to "docs" apart from letter case, is the
    // one thing wrong.
    keyword->setText("DOCS");
    target->setText("/exists/manual.pdf");
    button(*view, "Add Alias")->click();
    // The expected wording is taken from AliasEngine, so the test checks which problem is reported
    // and does not pin its text.
    EXPECT_EQ(view->aliasProblem().toStdString(), AliasEngine::message(AliasEngine::Problem::keywordTaken));
    EXPECT_EQ(keyword->text(), "DOCS") << "both fields keep what was typed";
    EXPECT_EQ(saved().aliases.size(), 1u);

    keyword->setText("manual");
    EXPECT_FALSE(view->aliasProblem().isEmpty()) << "typing does not clear the warning";
    // The keyword is free now and the path lies outside /exists, so the warning has to change from
    // a taken keyword to a missing file.
    target->setText("/elsewhere/manual.pdf");
    button(*view, "Add Alias")->click();
    EXPECT_EQ(view->aliasProblem().toStdString(), AliasEngine::message(AliasEngine::Problem::missing));
    target->setText("/exists/manual.pdf");
    button(*view, "Add Alias")->click();
    EXPECT_TRUE(view->aliasProblem().isEmpty());
    // The warning's label is hidden as well as emptied, so it leaves no gap in the form.
    EXPECT_FALSE(view->findChild<QLabel*>("AliasProblem")->isVisibleTo(view.get()));
    ASSERT_EQ(saved().aliases.size(), 2u);

    settle();
    rowButton(*view, "Delete alias docs")->click();
    ASSERT_EQ(saved().aliases.size(), 1u);
    EXPECT_EQ(saved().aliases[0].keyword, "manual");
}

// A long alias keyword, or a long web search name and keyword without a space to break at, is
// cut or broken in its row: the alias's target and each row's button stay in view in the form,
// which scrolls only up and down.
TEST_F(SettingsViewTest, ALongKeywordLeavesItsTargetAndItsButtonInView) {
    // A run of 160 letters without a break is wider than the form, so a row that did not cut or
    // break it would push its button out of view.
    const std::string longWord(160, 'k');
    store->update([&](TarvelloSettings& s) {
        s.aliases = {{Uuid{}, longWord, "https://example.org/docs"}, {Uuid{}, "docs", "/exists/manual.pdf"}};
        s.webSearches = {{longWord, "Search" + longWord, "https://w.example/?q={query}", false}};
    });
    auto view = makeView();
    settle();
    // The rows get their final widths in the layout, and the geometry below is measured after it.
    QCoreApplication::processEvents();
    auto* scroll = view->findChild<QScrollArea*>("SettingsScroll");
    ASSERT_NE(scroll, nullptr);
    const QRect inView = scroll->viewport()->rect();
    // Gives a widget's rectangle in viewport coordinates, so that widgets nested at different
    // depths can be compared with each other and with the visible area.
    const auto shown = [&](QWidget& widget) {
        return QRect(widget.mapTo(scroll->viewport(), QPoint(0, 0)), widget.size());
    };
    const std::vector<std::string> buttons{"Delete alias " + longWord, "Delete alias docs",
                                           "Delete Search" + longWord};
    for (const std::string& name : buttons) {
        QPushButton* remove = rowButton(*view, name);
        ASSERT_NE(remove, nullptr);
        // The name is cut to 20 characters to keep a failure message readable.
        EXPECT_LE(shown(*remove).right(), inView.right()) << name.substr(0, 20);
        EXPECT_GE(shown(*remove).left(), inView.left()) << name.substr(0, 20);
    }
    QLabel* target = nullptr;
    for (QLabel* label : view->findChild<QWidget*>("AliasRows")->findChildren<QLabel*>())
        if (label->text() == "https://example.org/docs") target = label;
    ASSERT_NE(target, nullptr);
    EXPECT_GE(shown(*target).left(), inView.left());
    // A label at least as wide as its text has room to draw it unbroken. Being in view would not
    // show that, since a squeezed label is in view too.
    EXPECT_GE(target->width(), target->fontMetrics().horizontalAdvance(target->text()))
        << "the target is whole beside the cut keyword";
    // The address has to end before its own row's button begins, so the two do not overlap.
    EXPECT_LE(shown(*target).right(), shown(*rowButton(*view, "Delete alias " + longWord)).left());
}

TEST_F(SettingsViewTest, ChoosingAnAliasTargetShortensTheHomeFolder) {
    auto view = makeView();
    QLineEdit* target = view->field(QString::fromUtf8("Web address (https://\u2026) or file path"));
    // `chosen` is still empty, which stands for a cancelled dialog.
    button(*view, "Choose\u2026")->click();
    EXPECT_TRUE(target->text().isEmpty()) << "cancelled: nothing changes";
    // The home folder at the front becomes "~", while "/srv/share" below lies outside it and is
    // taken over unchanged.
    chosen = "/home/ann/Documents/plan.odt";
    button(*view, "Choose\u2026")->click();
    EXPECT_EQ(target->text(), "~/Documents/plan.odt");
    chosen = "/srv/share";
    button(*view, "Choose Folder\u2026")->click();
    EXPECT_EQ(target->text(), "/srv/share");
    // The cancelled request counts too, hence "chooseFile" twice, and the two buttons ask for
    // different kinds of target.
    EXPECT_EQ(calls, (List{"chooseFile", "chooseFile", "chooseFolder"}));
}

// A list of a hundred thousand snippets, as a large imported file brings: snippet `i` has the
// keyword "k<i>", the name "name <i>" and two lines of text.
class LongSnippetListTest : public SettingsViewTest {
  protected:
    static constexpr std::size_t many = 100000;

    // Runs before the test body, so makeView() opens on the full list rather than receiving it as
    // a later change.
    LongSnippetListTest() {
        std::vector<Snippet> list;
        list.reserve(many);
        for (std::size_t i = 0; i < many; ++i)
            list.push_back(numbered(i));
        store->update([&](TarvelloSettings& s) { s.snippets = std::move(list); });
    }
    static Snippet numbered(std::size_t i) {
        Uuid id;
        // Writes the index into the last eight bytes of the id, lowest byte last, so that no two
        // snippets share an id; deletion goes by id. For 61234, which is 0xEF32, byte 15 becomes
        // 0x32 and byte 14 becomes 0xEF.
        for (std::size_t b = 0; b < 8; ++b)
            id.bytes[15 - b] = std::uint8_t(i >> (8 * b));
        const std::string n = std::to_string(i);
        return {id, "k" + n, "name " + n, "line " + n + "\nsecond"};
    }
    static VisibleRows* rows(QWidget& view) { return view.findChild<VisibleRows*>("SnippetRows"); }
    // The row buttons the list holds now: one per row made.
    static qsizetype buttons(QWidget& view) { return rows(view)->findChildren<QPushButton*>().size(); }
    // Scrolls the form so that the row at `at` stands in the middle of the view.
    static void scrollTo(QWidget& view, std::size_t at) {
        // Works out the row's place by arithmetic, because a row far away has no widget to ask.
        // With n rows there are n - 1 gaps, so one gap is added before dividing: three rows of 40
        // with gaps of 10 are 140 high, and (140 + 10) / 3 gives a pitch of 50. The pitch stays a
        // double, since a lost fraction would be multiplied by the row index. The scroll bar
        // limits the value at both ends.
        auto* scroll = view.findChild<QScrollArea*>("SettingsScroll");
        VisibleRows* list = rows(view);
        const double pitch = double(list->height() + VisibleRows::spacing) / double(list->count());
        const int y = list->mapTo(scroll->widget(), QPoint(0, 0)).y() + int(pitch * double(at));
        scroll->verticalScrollBar()->setValue(y - scroll->viewport()->height() / 2);
    }
    // One turn can post work for the next, such as a layout request after new rows are made, so a
    // few turns are run.
    static void layOut() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // The accessible name uses the snippet's name and not its keyword: "Delete snippet name 5" for
    // snippet 5.
    static std::string deleteName(std::size_t i) { return "Delete snippet name " + std::to_string(i); }
    // The quiet counterpart of rowButton(): it looks in the snippet rows alone and returns null
    // without a failure, because several tests expect a row to be absent.
    static QPushButton* shownButton(QWidget& view, const std::string& name) {
        for (QPushButton* b : rows(view)->findChildren<QPushButton*>()) {
            if (b->accessibleName().toStdString() == name && b->isVisibleTo(&view)) return b;
        }
        return nullptr;
    }
};

// Opening the window makes widgets for the rows in view and a margin, not for every snippet;
// the list still takes the room of all of them.
TEST_F(LongSnippetListTest, OnlyTheRowsInViewHaveWidgets) {
    auto view = makeView();
    layOut();
    // count() speaks of the rows the list stands for, while buttons() counts the widgets really
    // made; the two are far apart here.
    ASSERT_EQ(rows(*view)->count(), many);
    EXPECT_LE(buttons(*view), 100);
    EXPECT_GE(buttons(*view), qsizetype(VisibleRows::wholeList));
    // At 20 pixels a row this asks for at least 2,000,000, so the scroll bar covers the whole list
    // before its rows are made.
    EXPECT_GE(rows(*view)->height(), int(many) * 20) << "room for every row";
    EXPECT_NE(withText<QLabel>(*view, "k0: name 0"), nullptr);
    EXPECT_EQ(shownButton(*view, deleteName(many - 1)), nullptr);
}

// Scrolling to the end shows the last snippets with their texts and buttons, in list order,
// and lets go of the rows scrolled away.
TEST_F(LongSnippetListTest, ScrollingToTheEndShowsTheLastRows) {
    auto view = makeView();
    layOut();
    scrollTo(*view, many - 1);
    layOut();
    EXPECT_LE(buttons(*view), 100);
    EXPECT_EQ(shownButton(*view, deleteName(0)), nullptr);
    // Starts below zero so that the first comparison passes whatever the first row's position is.
    int previousTop = -1;
    for (std::size_t i = many - 5; i < many; ++i) {
        const std::string n = std::to_string(i);
        QLabel* title = withText<QLabel>(*view, QString::fromStdString("k" + n + ": name " + n));
        ASSERT_NE(title, nullptr) << i;
        // The stored text has a line break between its two parts, which the row shows as a space.
        EXPECT_NE(withText<QLabel>(*view, QString::fromStdString("line " + n + " second")), nullptr);
        QPushButton* remove = shownButton(*view, deleteName(i));
        ASSERT_NE(remove, nullptr) << i;
        EXPECT_EQ(remove->text(), "Delete");
        // Measured inside the list rather than the viewport, so the scroll position plays no part.
        const int top = title->mapTo(rows(*view), QPoint(0, 0)).y();
        EXPECT_GT(top, previousTop) << "rows in list order";
        previousTop = top;
    }
    EXPECT_GE(previousTop, rows(*view)->height() - 100) << "the last row at the foot of the list";
}

// Deleting a row deep in the list removes exactly that snippet and saves it; the focus goes to
// the row that takes its place and the form does not scroll.
TEST_F(LongSnippetListTest, DeletingADeepRowRemovesThatSnippetAndKeepsThePlace) {
    auto view = makeView();
    layOut();
    constexpr std::size_t deep = 61234;
    scrollTo(*view, deep);
    layOut();
    QPushButton* remove = shownButton(*view, deleteName(deep));
    ASSERT_NE(remove, nullptr);
    // Held as a plain pointer from before the click, to show later that the very same widget moved
    // up and was not made anew.
    QPushButton* below = shownButton(*view, deleteName(deep + 1));
    ASSERT_NE(below, nullptr);
    // A QPointer turns null when its object is destroyed, so the moment of deletion can be checked
    // without touching a dead button.
    QPointer<QPushButton> clicked(remove);
    // click() does not move the focus, so the button is given it here; otherwise there would be no
    // focus to hand on.
    remove->setFocus();
    auto* bar = view->findChild<QScrollArea*>("SettingsScroll")->verticalScrollBar();
    const int scrolled = bar->value();
    remove->click();

    defaults->flush(); // a record this large is written in the background
    const TarvelloSettings after = saved();
    ASSERT_EQ(after.snippets.size(), many - 1);
    // Both neighbours are checked: index 61233 still holds k61233, and index 61234 now holds
    // k61235.
    EXPECT_EQ(after.snippets[deep - 1].keyword, "k" + std::to_string(deep - 1));
    EXPECT_EQ(after.snippets[deep].keyword, "k" + std::to_string(deep + 1)) << "only that one";
    EXPECT_EQ(rows(*view)->count(), many - 1);
    // The click signal is still running inside this button while the row is removed, so the button
    // may not be destroyed before control returns from click().
    EXPECT_TRUE(clicked) << "the button is deleted after its click";
    settle();
    layOut();
    EXPECT_FALSE(clicked);
    EXPECT_EQ(shownButton(*view, deleteName(deep)), nullptr);
    EXPECT_EQ(shownButton(*view, deleteName(deep + 1)), below) << "the rows that stay keep their widgets";
    // Asks the window for its own focus widget, which works even if the window is not the active
    // one on the desktop.
    EXPECT_EQ(view->focusWidget(), below);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_LE(buttons(*view), 100);
}

// A snippet added at the end shows there; a change of another setting keeps every row's widget.
TEST_F(LongSnippetListTest, AnAddShowsAndOtherEditsKeepTheRows) {
    auto view = makeView();
    layOut();
    // Guarded pointers, so a row that was thrown away and rebuilt shows up as null.
    std::vector<QPointer<QPushButton>> before;
    for (QPushButton* b : rows(*view)->findChildren<QPushButton*>())
        before.emplace_back(b);
    // The change touches nothing in the snippet list, yet the form hears of it, so it must see
    // that the rows can stay.
    store->update([](TarvelloSettings& s) { s.clipboard.enabled = !s.clipboard.enabled; });
    settle();
    layOut();
    for (const auto& b : before)
        EXPECT_TRUE(b && b->isVisibleTo(view.get()));
    EXPECT_EQ(buttons(*view), qsizetype(before.size()));

    view->field("Keyword (type this to find it)")->setText("zz");
    view->field("Name")->setText("Last one");
    view->snippetText()->setPlainText("The end");
    button(*view, "Add Snippet")->click();
    defaults->flush();
    ASSERT_EQ(saved().snippets.size(), many + 1);
    EXPECT_EQ(rows(*view)->count(), many + 1);
    settle();
    for (const auto& b : before)
        EXPECT_TRUE(b) << "rows at the top stay as they were";
    // The list had `many` entries counted from 0, so the added one has the index `many`.
    scrollTo(*view, many);
    layOut();
    EXPECT_NE(withText<QLabel>(*view, "zz: Last one"), nullptr);
    EXPECT_NE(shownButton(*view, "Delete snippet Last one"), nullptr);
}

// Tab goes from row to row in list order, scrolling to each, then on to the snippet form;
// Shift+Tab comes back to the last row.
TEST_F(LongSnippetListTest, TabReachesEveryRowInOrder) {
    auto view = makeView();
    view->activateWindow();
    // QApplication::focusWidget() gives null while no window of the program is active, so the key
    // presses wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    layOut();
    scrollTo(*view, many - 30);
    layOut();
    QPushButton* start = shownButton(*view, deleteName(many - 30));
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::TabFocusReason);
    auto* scroll = view->findChild<QScrollArea*>("SettingsScroll");
    // Starts one row past the focused one and presses Tab 29 times, up to the last row. The rows
    // ahead may not have widgets yet; laying out after each press lets the list make and scroll to
    // them before the next one.
    for (std::size_t i = many - 29; i < many; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        layOut();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        ASSERT_EQ(focused->accessibleName().toStdString(), deleteName(i));
        const QPoint inView = focused->mapTo(scroll->viewport(), QPoint(0, 0));
        EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << "scrolled to row " << i;
    }
    EXPECT_LE(buttons(*view), 100);
    // The last row has no successor in the list, so the focus leaves it for the field that
    // follows; going back has to find the last row again and not the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->field("Keyword (type this to find it)"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName().toStdString(), deleteName(many - 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName().toStdString(), deleteName(many - 2));

    // From the control before the list, Tab comes to its first row.
    QPushButton* before = button(*view, "Clear Clipboard History");
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The form stood at the far end of the list just before, so the first row has to be made again
    // for the focus to land on it.
    EXPECT_EQ(QApplication::focusWidget()->accessibleName().toStdString(), deleteName(0));
    EXPECT_LE(buttons(*view), 100);
}

// Hidden results and left-out folders grow with the user's choices (and a settings file may
// bring thousands): their rows are made only in view, after the folders to search, and a row
// still removes its own entry.
TEST_F(SettingsViewTest, ALongListOfHiddenResultsMakesRowsOnlyInView) {
    constexpr std::size_t many = 50000;
    std::vector<std::string> hidden;
    hidden.reserve(many);
    // The index is part of the path, so a lookup by name tells exactly one entry from the others.
    for (std::size_t i = 0; i < many; ++i)
        hidden.push_back("/home/ann/hidden-" + std::to_string(i) + ".txt");
    store->update([&](TarvelloSettings& s) {
        s.roots = {"/data"};
        s.hiddenResults = std::move(hidden);
        s.excludedPaths = {"/data/cache"};
    });
    auto view = makeView();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    auto* rows = view->findChild<VisibleRows*>("HiddenAndLeftOutRows");
    ASSERT_NE(rows, nullptr);
    // The 50000 hidden results and the one left-out folder share this list; the folder to search,
    // "/data", is not counted in it.
    EXPECT_EQ(rows->count(), many + 1);
    EXPECT_LE(rows->findChildren<QPushButton*>().size(), 100);
    EXPECT_NE(withText<QLabel>(*view, "/data"), nullptr) << "the folders to search come first";

    rowButton(*view, "Show ~/hidden-1.txt in results again")->click();
    defaults->flush(); // a record this large is written in the background
    ASSERT_EQ(saved().hiddenResults.size(), many - 1);
    // Entry 1 was removed, so hidden-2 moves up to index 1. Had another row's entry gone, a
    // different path would stand here.
    EXPECT_EQ(saved().hiddenResults[1], "/home/ann/hidden-2.txt");
    settle();
    // 49999 hidden results and the left-out folder are left, which makes 50000 again.
    EXPECT_EQ(rows->count(), many);
    EXPECT_LE(rows->findChildren<QPushButton*>().size(), 100);
}

// Names from outside in the window's lists (typed, or brought by a settings file): each shown as
// the panel shows names, on one line that no direction control can turn around, and as written
// in its tool tip, so a hidden "…txt.exe" never reads "…exe.txt" and a snippet's name with a
// line break makes no second line.
TEST_F(SettingsViewTest, NamesInTheListsAreShownOnOneLineUnturnedAndAsWritten) {
    store->update([](TarvelloSettings& s) {
        s.roots = {"/home/ann/zqa02 \u202Eslaicnanif"};
        s.hiddenResults = {"/home/ann/zqa01 rlo \u202Etxt.exe", "/home/ann/<img src=\"/some/file\">"};
        s.excludedPaths = {"/data/two\nlines"};
        s.webSearches = {{"g\u202E", "Goo\u202Egle", "https://g.example/?q={query}", false}};
        s.snippets = {{Uuid{}, "sig", "two\nlines", "<b>Best</b>\u202Eyrev"}};
        s.aliases = {{Uuid{}, "do\u202Ecs", "https://example.org/\u202Ex"}};
        s.scriptPaths = {"/home/ann/bin/\u202Ehs.exe"};
    });
    auto view = makeView();
    settle();
    struct Row {
        const char* list;
        QString shown;  // the row's text, and its tool tip where it has one
        QString spoken; // its button's accessible name, or nothing
    };
    // The replacement character U+FFFD stands where the override or the line break was, and the
    // letters after it keep their order. The button's spoken name is cleaned the same way; for a
    // script it holds just the file name, while the row shows the path.
    const Row rows[] = {
        {"FolderRows", "~/zqa02 \uFFFDslaicnanif", "Remove folder ~/zqa02 \uFFFDslaicnanif"},
        {"FolderRows", "Hidden: ~/zqa01 rlo \uFFFDtxt.exe",
         "Show ~/zqa01 rlo \uFFFDtxt.exe in results again"},
        {"FolderRows", "Hidden: ~/<img src=\"/some/file\">",
         "Show ~/<img src=\"/some/file\"> in results again"},
        {"FolderRows", "Left out: /data/two\uFFFDlines", "Include /data/two\uFFFDlines in the index again"},
        {"SnippetRows", "sig: two\uFFFDlines", "Delete snippet two\uFFFDlines"},
        {"SnippetRows", "<b>Best</b>\uFFFDyrev", ""},
        {"AliasRows", "do\uFFFDcs", "Delete alias do\uFFFDcs"},
        {"AliasRows", "https://example.org/\uFFFDx", ""},
        {"ScriptRows", "~/bin/\uFFFDhs.exe", "Remove \uFFFDhs.exe"},
    };
    // What a tool tip draws: markup is read as markup there.
    const auto drawnTip = [](const QString& tip) {
        // Qt decides from the text whether a tool tip is markup. Passing such a tip through a text
        // document gives the characters a user would see, so an escaped "<img" has to come out as
        // written instead of loading a picture.
        if (!Qt::mightBeRichText(tip)) return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    for (const Row& row : rows) {
        QLabel* found = nullptr;
        for (QLabel* label : view->findChild<QWidget*>(row.list)->findChildren<QLabel*>())
            if (label->text() == row.shown) found = label;
        ASSERT_NE(found, nullptr) << row.shown.toStdString();
        EXPECT_EQ(found->textFormat(), Qt::PlainText) << row.shown.toStdString();
        if (!found->toolTip().isEmpty()) // an alias's keyword is short and has none
            EXPECT_EQ(drawnTip(found->toolTip()), row.shown) << row.shown.toStdString();
        // Snippet text and alias target are second labels in their rows, whose button is already
        // checked with the first label.
        if (!row.spoken.isEmpty()) EXPECT_NE(rowButton(*view, row.spoken.toStdString()), nullptr);
    }
    // The web search's name and keyword: the override turns neither the name nor the keyword.
    QStringList searches;
    // A web search row shows its name and keyword as the text of a check box, so these are
    // collected apart from the labels above.
    for (QCheckBox* box : view->findChild<QWidget*>("WebSearchRows")->findChildren<QCheckBox*>())
        searches << FormParts::unwrapped(box->text());
    // Comparing the whole list also shows that the single search made a single row. The two
    // replaced characters sit in different parts, the name and the keyword.
    EXPECT_EQ(searches, QStringList{"Goo\uFFFDgle  (g\uFFFD)"});
    EXPECT_NE(rowButton(*view, "Delete Goo\uFFFDgle"), nullptr);
}

} // namespace
} // namespace tarvello
