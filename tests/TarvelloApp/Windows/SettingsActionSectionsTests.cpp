// The sections "Actions", "Scripts", "Web and AI" and "Settings file" of the settings window.

#include "Actions/SystemCommands.h"
#include "Localization/Localization.h"
#include "TarvelloApp/Windows/WindowTestSupport.h"
#include "Windows/FormParts.h"
#include "Windows/SettingsView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tarvello {
namespace {

using List = std::vector<std::string>;

// The view under test works on the store of the base fixture, while its dialogs and file commands
// are replaced by callbacks that note their name in a list. No real file dialog opens.
class SettingsActionSectionsTest : public testing::WindowTest {
  protected:
    std::unique_ptr<SettingsView> makeView() {
        SettingsView::Callbacks callbacks;
        // The home folder is fixed so that the shortened paths in the rows, such as
        // ~/bin/backup.sh, do not depend on the machine.
        callbacks.home = "/home/ann";
        callbacks.chooseScripts = [this](bool folder) {
            // Both script buttons share this callback; the flag tells a choice of folders from a
            // choice of files.
            calls.push_back(folder ? "chooseFolder" : "chooseFiles");
            // Stands for what the user picked in the dialog. An empty list is a cancelled dialog.
            return chosen;
        };
        callbacks.exportSettings = [this] { calls.push_back("exportSettings"); };
        callbacks.importSettings = [this] { calls.push_back("importSettings"); };
        callbacks.importAlfredSnippets = [this] { calls.push_back("importAlfredSnippets"); };
        callbacks.importRaycastSnippets = [this] { calls.push_back("importRaycastSnippets"); };
        auto view = std::make_unique<SettingsView>(*store, std::move(callbacks), "Indexed");
        view->show();
        return view;
    }

    template <class Widget> static Widget* withText(QWidget& view, const QString& text) {
        for (Widget* widget : view.findChildren<Widget*>()) {
            // The text is compared after FormParts::unwrapped, so a label prepared for line
            // wrapping still matches its plain wording. isVisibleTo asks about visibility inside
            // the view and skips controls hidden there. The first match wins.
            if (FormParts::unwrapped(widget->text()) == text && widget->isVisibleTo(&view)) return widget;
        }
        // The failure is recorded here, but the test runs on with a null pointer, so a caller that
        // needs to stop has to assert on the result.
        ADD_FAILURE() << "no control reads " << text.toStdString();
        return nullptr;
    }
    static QCheckBox* toggle(QWidget& view, const std::string& text) {
        return withText<QCheckBox>(view, QString::fromStdString(text));
    }
    static QPushButton* button(QWidget& view, const char* text) {
        return withText<QPushButton>(view, QString::fromUtf8(text));
    }
    static QPushButton* rowButton(QWidget& view, const std::string& name) {
        for (QPushButton* b : view.findChildren<QPushButton*>()) {
            // Buttons in list rows are told apart by their accessible name, which includes the
            // entry, such as "Remove backup.sh".
            if (b->accessibleName().toStdString() == name && b->isVisibleTo(&view)) return b;
        }
        ADD_FAILURE() << "no row button " << name;
        return nullptr;
    }
    static QLineEdit* edit(QWidget& view, const char* name) {
        // findChild looks for the object name, so the names used by the tests are part of what the
        // view must keep.
        auto* found = view.findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The texts shown in a list's rows, in order.
    template <class Widget> static QStringList rowTexts(QWidget& view, const char* list) {
        QStringList texts;
        // The list is looked up by object name and must exist, since its pointer is used
        // unchecked. Hidden widgets are left out, so the result is what a user could read.
        for (Widget* widget : view.findChild<QWidget*>(QString::fromLatin1(list))->findChildren<Widget*>()) {
            if (widget->isVisibleTo(&view)) texts << FormParts::unwrapped(widget->text());
        }
        return texts;
    }
    // Deleted rows go at the next turn of the event loop.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Names of the commands called, in order of the calls.
    std::vector<std::string> calls;
    // What the next script dialog returns; a test sets it before it clicks.
    std::vector<std::string> chosen;
};

TEST_F(SettingsActionSectionsTest, TheSectionsFollowAliasesWithoutUpdatesOrShortcuts) {
    auto view = makeView();
    QStringList titles;
    for (QGroupBox* section : view->sections())
        titles << section->title();
    EXPECT_EQ(titles, (QStringList{"Search", "Question search", "Folders", "Clipboard history", "Snippets",
                                   "Aliases", "Actions", "Scripts", "Web and AI", "Settings file"}));
    for (QCheckBox* box : view->findChildren<QCheckBox*>()) {
        EXPECT_FALSE(box->text().contains(QStringLiteral("Shortcuts"))) << box->text().toStdString();
    }
    // Nothing here names a facility this system does not have.
    for (std::size_t i = 6; i < view->sections().size(); ++i) {
        // Index 6 is "Actions" in the list of titles above, so the check runs over the last four
        // sections.
        for (QLabel* label : view->sections()[i]->findChildren<QLabel*>()) {
            for (const char* foreign : {"macOS", "Mac", "Finder", "AppleScript", "System Events"}) {
                EXPECT_FALSE(label->text().contains(QString::fromLatin1(foreign)))
                    << label->text().toStdString();
            }
        }
    }
}

TEST_F(SettingsActionSectionsTest, EveryActionSwitchEditsTheDisabledList) {
    // "sleep" is listed twice on purpose: one switch stands for both entries, and turning it on
    // has to remove both.
    store->update([](TarvelloSettings& s) { s.disabledActions = {"sleep", "emptytrash", "sleep"}; });
    auto view = makeView();
    const auto toggles = SystemCommands::toggleable();
    // Pins the last switch, and fails if the list of actions ends differently.
    ASSERT_EQ(toggles.back().id, "quit");
    for (const auto& entry : toggles) {
        QCheckBox* box = toggle(*view, entry.title);
        ASSERT_NE(box, nullptr);
        // The two listed actions begin switched off; the others begin on, as the stored list names
        // what is disabled.
        const bool offAtFirst = entry.id == "sleep" || entry.id == "emptytrash";
        EXPECT_EQ(box->isChecked(), !offAtFirst) << entry.id;
        // A switch that is on goes off and on again, while one that is off just goes on. Both ways
        // end with the action enabled, so the disabled list is empty after the loop.
        if (box->isChecked()) {
            box->click();
            EXPECT_FALSE(box->isChecked()) << entry.id;
            // Read from the saved settings, so a click has to be written at once and must add the
            // id a single time.
            EXPECT_EQ(std::ranges::count(saved().disabledActions, entry.id), 1) << entry.id;
        }
        box->click();
        EXPECT_TRUE(box->isChecked()) << entry.id;
        EXPECT_EQ(std::ranges::count(saved().disabledActions, entry.id), 0)
            << entry.id << ": on removes every entry of the id";
    }
    EXPECT_TRUE(saved().disabledActions.empty());
}

TEST_F(SettingsActionSectionsTest, ScriptsAreAddedOnceAndRemovedByTheirExactPath) {
    // One path lies under the home folder given to the view and one outside it, so one row is
    // shortened and the other is not.
    store->update([](TarvelloSettings& s) {
        s.scriptPaths = {"/home/ann/bin/backup.sh", "/opt/tools/report.py"};
    });
    auto view = makeView();
    EXPECT_EQ(rowTexts<QLabel>(*view, "ScriptRows"),
              (QStringList{"~/bin/backup.sh", "/opt/tools/report.py"}));

    int saves = 0;
    // Connected after the setup above, so the counter sees just the saves made by the buttons.
    QObject::connect(store.get(), &SettingsStore::settingsChanged, [&] { ++saves; });
    // The folder is new and the script is already listed, so this choice makes one save.
    chosen = {"/home/ann/scripts", "/home/ann/bin/backup.sh"};
    button(*view, "Add a Folder of Scripts\u2026")->click();
    // The listed script is skipped again and two paths are new, which brings the count to three.
    // The script inside the new folder is stored too: paths are compared as text, and a folder
    // does not cover its files.
    chosen = {"/home/ann/bin/backup.sh", "/home/ann/more", "/home/ann/more/x.sh"};
    button(*view, "Add Scripts\u2026")->click();
    EXPECT_EQ(calls, (List{"chooseFolder", "chooseFiles"}));
    EXPECT_EQ(saves, 3) << "each new path is its own save; a listed one writes nothing";
    EXPECT_EQ(saved().scriptPaths, (List{"/home/ann/bin/backup.sh", "/opt/tools/report.py",
                                         "/home/ann/scripts", "/home/ann/more", "/home/ann/more/x.sh"}))
        << "full paths, not abbreviated";

    chosen = {};
    button(*view, "Add Scripts\u2026")->click();
    EXPECT_EQ(saves, 3) << "cancelled: nothing written";

    // The additions changed the list, and rows that were replaced may still wait for their
    // deletion. They have to go before a button is looked up, or the search could find one of an
    // old row.
    settle();
    // The name shows the last part of the path, but the entry that goes is the one with the full
    // path of that row.
    rowButton(*view, "Remove backup.sh")->click();
    settle();
    EXPECT_EQ(saved().scriptPaths,
              (List{"/opt/tools/report.py", "/home/ann/scripts", "/home/ann/more", "/home/ann/more/x.sh"}));
    EXPECT_EQ(rowTexts<QLabel>(*view, "ScriptRows"),
              (QStringList{"/opt/tools/report.py", "~/scripts", "~/more", "~/more/x.sh"}));
}

TEST_F(SettingsActionSectionsTest, AWebSearchRowSwitchesItsLastRowAndDeletesOnlyItself) {
    store->update([](TarvelloSettings& s) {
        // The two keywords differ in letter case alone, and "wiki" is a last row twice while "g"
        // belongs to no search listed here. That way the test shows exact comparison, removal of
        // duplicates and that foreign entries stay.
        s.webSearches = {{"wiki", "Wikipedia", "https://w.example/?q={query}", false},
                         {"Wiki", "AT&T Wiki", "https://v.example/?q={query}", false}};
        s.fallbackKeywords = {"wiki", "g", "wiki"};
    });
    auto view = makeView();
    // A checkbox takes a single ampersand as the mark of a shortcut letter, so the row text
    // doubles it: "AT&T Wiki" is set as "AT&&T Wiki".
    EXPECT_EQ(rowTexts<QCheckBox>(*view, "WebSearchRows"),
              (QStringList{"Wikipedia  (wiki)", "AT&&T Wiki  (Wiki)"}))
        << "the ampersand is shown, not a mnemonic";
    QCheckBox* lower = toggle(*view, "Wikipedia  (wiki)");
    QCheckBox* upper = toggle(*view, "AT&&T Wiki  (Wiki)");
    EXPECT_TRUE(lower->isChecked());
    EXPECT_FALSE(upper->isChecked()) << "keywords compare exactly";

    // Turning on appends at the end and leaves the order of the others, including the doubled
    // "wiki", as it was.
    upper->click();
    EXPECT_EQ(saved().fallbackKeywords, (List{"wiki", "g", "wiki", "Wiki"}));
    lower->click();
    EXPECT_EQ(saved().fallbackKeywords, (List{"g", "Wiki"})) << "off removes every entry of the keyword";
    EXPECT_FALSE(lower->isChecked());

    // An import elsewhere shows at once.
    store->update([](TarvelloSettings& s) { s.fallbackKeywords.push_back("wiki"); });
    // This is the checkbox fetched before the update, so an existing row has to follow the store.
    EXPECT_TRUE(lower->isChecked());

    // The accessible name keeps the single ampersand, unlike the text of the checkbox.
    rowButton(*view, "Delete AT&T Wiki")->click();
    settle();
    const TarvelloSettings after = saved();
    ASSERT_EQ(after.webSearches.size(), 1u);
    EXPECT_EQ(after.webSearches[0].keyword, "wiki");
    // Before the deletion the list was "g", "Wiki", "wiki". The deleted search takes its own
    // keyword along, and the other spelling stays.
    EXPECT_EQ(after.fallbackKeywords, (List{"g", "wiki"})) << "the deleted search is no last row any more";
    EXPECT_EQ(rowTexts<QCheckBox>(*view, "WebSearchRows"), QStringList{"Wikipedia  (wiki)"});
}

// The caption under the web searches says when a switched-on service is offered, as the setup
// window says it: from three characters (one in Chinese, Japanese or Korean), and not when a
// calculation answers. A caption promising a row for anything typed is untrue for "ab" and "2+2".
TEST_F(SettingsActionSectionsTest, TheWebCaptionSaysWhenTheLastRowsAreOffered) {
    // l10n::tr looks the translation up by the English text, so this has to match the sentence of
    // the setup window letter for letter.
    const char* setupSentence =
        "Show Search Google, Ask Claude and Ask ChatGPT as the last rows for what you type once it has "
        "three characters (one is enough in Chinese, Japanese or Korean), unless it begins with a web "
        "search’s keyword or “ask”, or a calculation, a quick answer or a command answers it. Pressing "
        "Return opens the page in your browser; nothing is sent "
        "before that. The Google button beside the search box is always there.";
    const struct {
        const char* language;
        // Fragments that both the setup sentence and the caption must contain in that language.
        // The rest of the two texts may differ.
        std::vector<const char*> conditions;
    } cases[] = {
        {"en", {"three characters", "Chinese", "calculation", "keyword or “ask”"}},
        {"de", {"drei Zeichen", "Chinesisch", "Rechnung", "Stichwort einer Websuche oder mit „ask“"}},
        {"ja", {"3 文字", "中国語", "計算", "Web 検索のキーワードや「ask」"}},
        {"zh-Hans", {"三个字符", "中文", "计算", "网页搜索的关键词或“ask”"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the view is built, so that its titles and captions are made in this language.
        l10n::setLanguage(c.language);
        auto view = makeView();
        QGroupBox* web = nullptr;
        // The section title is translated as well, so it is found through the same lookup and not
        // by its English words.
        for (QGroupBox* section : view->sections())
            if (section->title() == QString::fromStdString(l10n::tr("Web and AI"))) web = section;
        ASSERT_NE(web, nullptr);
        QString captions;
        // The captions of all labels in the section are joined, so a condition may stand in any of
        // them. U+2060 is an invisible word joiner; left in, it would split a fragment and
        // contains() would miss it.
        for (QLabel* label : web->findChildren<QLabel*>())
            captions += FormParts::unwrapped(label->text()).remove(QChar(0x2060)) + QLatin1Char('\n');
        const QString setup = QString::fromStdString(l10n::tr(setupSentence));
        for (const char* condition : c.conditions) {
            // Checked in the setup sentence first: a failure here means that the fragment in the
            // table no longer fits the translation, not that the caption is wrong.
            EXPECT_TRUE(setup.contains(QString::fromUtf8(condition))) << condition;
            EXPECT_TRUE(captions.contains(QString::fromUtf8(condition)))
                << condition << " missing from: " << captions.toStdString();
        }
    }
    // The language outlives the view, and other tests look controls up by their English text.
    l10n::setLanguage("en");
}

TEST_F(SettingsActionSectionsTest, TheAddFormWarnsKeepsWhatWasTypedAndClearsAfterAdding) {
    auto view = makeView();
    QLineEdit* keyword = edit(*view, "SearchKeyword");
    QLineEdit* name = edit(*view, "SearchName");
    QLineEdit* address = edit(*view, "SearchAddress");
    auto* ask = view->findChild<QCheckBox*>(QStringLiteral("SearchAsk"));
    auto* warning = view->findChild<QLabel*>(QStringLiteral("SearchProblem"));
    // Missing fields end the test here, before the pointers are used.
    ASSERT_TRUE(keyword && name && address && ask && warning);
    EXPECT_EQ(address->placeholderText(), "Address, with {query} where the words go (https://\u2026)");
    EXPECT_FALSE(warning->isVisibleTo(view.get()));
    // Taken from the saved settings after the view was built, so the comparisons below cover just
    // what the form does.
    const TarvelloSettings before = saved();

    struct Case {
        const char* keyword;
        const char* address;
        const char* message;
    };
    // Each case fails at a later check than the one before. The first has a wrong address too, but
    // the keyword is judged first; "G" collides with the existing "g" because letter case is
    // ignored here, unlike in the last-row switches.
    const Case cases[] = {
        {"my site", "http://example.org/?q={query}", "The keyword is one word, with no spaces."},
        {"G", "https://example.org/?q={query}", "That keyword is already used."},
        {"site", "http://example.org/?q={query}",
         "The address must start with https:// and contain {query}."},
    };
    for (const Case& c : cases) {
        keyword->setText(QString::fromUtf8(c.keyword));
        name->setText(QStringLiteral("My Site"));
        address->setText(QString::fromUtf8(c.address));
        ask->setChecked(true);
        button(*view, "Add")->click();
        // A new refusal replaces the message of the previous case, which was still showing when
        // the fields were filled again.
        EXPECT_EQ(view->searchProblem(), QString::fromUtf8(c.message)) << c.keyword;
        EXPECT_TRUE(warning->isVisibleTo(view.get()));
        EXPECT_EQ(keyword->text(), QString::fromUtf8(c.keyword)) << "what was typed stays";
        EXPECT_EQ(address->text(), QString::fromUtf8(c.address));
        EXPECT_TRUE(ask->isChecked());
        EXPECT_EQ(saved(), before) << "nothing written";
    }

    // The spaces are trimmed and the empty name is filled with the keyword, which gives the row
    // "site  (site)". The ask switch is still on from the last refused case and is stored as true.
    keyword->setText(QStringLiteral(" site "));
    name->clear();
    address->setText(QStringLiteral("https://example.org/?q={query}"));
    button(*view, "Add")->click();
    EXPECT_TRUE(view->searchProblem().isEmpty());
    EXPECT_FALSE(warning->isVisibleTo(view.get()));
    EXPECT_TRUE(keyword->text().isEmpty() && name->text().isEmpty() && address->text().isEmpty());
    EXPECT_FALSE(ask->isChecked());
    const TarvelloSettings after = saved();
    EXPECT_EQ(after.webSearches.back(), (WebSearch{"site", "site", "https://example.org/?q={query}", true}));
    // Adding a search leaves the last rows alone, which is why its own switch starts off.
    EXPECT_EQ(after.fallbackKeywords, before.fallbackKeywords);
    EXPECT_EQ(rowTexts<QCheckBox>(*view, "WebSearchRows").back(), "site  (site)");
    EXPECT_FALSE(toggle(*view, "site  (site)")->isChecked()) << "a new search is not switched on";
}

// An empty field says what is missing, and the warning goes as soon as the form changes.
TEST_F(SettingsActionSectionsTest, AnEmptyFieldSaysWhatIsMissingUntilTheFormChanges) {
    auto view = makeView();
    button(*view, "Add")->click();
    EXPECT_EQ(view->searchProblem(), "Type a keyword.") << "every field empty: the first one missing";
    QLineEdit* keyword = edit(*view, "SearchKeyword");
    QLineEdit* name = edit(*view, "SearchName");
    auto* ask = view->findChild<QCheckBox*>(QStringLiteral("SearchAsk"));
    ASSERT_TRUE(keyword && name && ask);
    QTest::keyClicks(keyword, "site");
    EXPECT_TRUE(view->searchProblem().isEmpty()) << "typing clears it";
    // With a keyword typed, the address is the next thing missing. The name is still empty too,
    // but it is optional and gives no warning.
    button(*view, "Add")->click();
    EXPECT_EQ(view->searchProblem(), "Type a web address with {query} in it.");
    QTest::keyClicks(name, "Site");
    EXPECT_TRUE(view->searchProblem().isEmpty());
    // Brings the warning back, so that the click on the switch has something to clear.
    button(*view, "Add")->click();
    ask->click();
    EXPECT_TRUE(view->searchProblem().isEmpty()) << "the switch is part of the form too";
}

TEST_F(SettingsActionSectionsTest, TheSettingsFileButtonsCallTheirCommands) {
    auto view = makeView();
    for (const char* title : {"Export Settings\u2026", "Import Settings\u2026",
                              "Import Alfred Snippets\u2026", "Import Raycast Snippets\u2026"}) {
        button(*view, title)->click();
    }
    // The exact list shows that a click calls its own command once and none of the others.
    EXPECT_EQ(calls,
              (List{"exportSettings", "importSettings", "importAlfredSnippets", "importRaycastSnippets"}));
}

} // namespace
} // namespace tarvello
