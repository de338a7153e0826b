// The hint bar names the keys that act on the selected row: what Return does for its kind,
// the file keys only on files, nothing of its own on a hint.

#include "Panel/FooterHints.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tarvello {
namespace {

using Texts = std::vector<std::string>;

// The name is what follows the last slash: "/d/a.txt" gives "a.txt". Without a slash, npos + 1
// wraps to 0 and the whole path is the name.
FileRecord record(const std::string& path) {
    FileRecord file;
    file.path = path;
    file.name = path.substr(path.rfind('/') + 1);
    return file;
}

TEST(FooterHintsTest, EachRowNamesWhatItsKeysDo) {
    l10n::setLanguage("en");
    // Vectors are compared item by item, so the order of the hints is part of what is tested.
    const Texts fileKeys = {"↩ open",         "Ctrl+↩ reveal", "Alt+↩ copy path",
                            "Shift+↩ Google", "Ctrl+⌫ hide",   "esc close"};
    // The payload type alone does not settle the hints. Three rows carry a WebSearch, but the one
    // whose address is "settings:display" must say open, not search. An answer row is a File under
    // a "passage-" id and keeps the full set of file keys.
    const struct {
        const char* name;
        Suggestion row;
        Texts hints;
    } cases[] = {
        {"file", {"file-/d/a.txt", "a.txt", "~/d/a.txt", Suggestion::File{record("/d/a.txt")}}, fileKeys},
        {"answer",
         {"passage-/d/a.txt", "a.txt", "page 2: the review is on Thursday",
          Suggestion::File{record("/d/a.txt")}},
         fileKeys},
        {"calculation",
         {"calc", "= 42", "", Suggestion::Calculation{"42"}},
         {"↩ copy", "Shift+↩ Google", "esc close"}},
        {"snippet",
         {"snip-1", "Address", "", Suggestion::Snippet{"Main St 1"}},
         {"↩ copy", "Shift+↩ Google", "esc close"}},
        {"clip",
         {"clip-1", "copied text", "", Suggestion::Clip{}},
         {"↩ copy", "Shift+↩ Google", "esc close"}},
        {"web search",
         {"web-g", "Search Google for “x”", "", Suggestion::WebSearch{"https://www.google.com/"}},
         {"↩ search", "Shift+↩ Google", "esc close"}},
        {"fallback search",
         {"fallback-ddg", "Search DuckDuckGo", "", Suggestion::WebSearch{"https://duckduckgo.com/"}},
         {"↩ search", "Shift+↩ Google", "esc close"}},
        {"settings page",
         {"pane-display", "Displays", "Settings", Suggestion::WebSearch{"settings:display"}},
         {"↩ open", "Shift+↩ Google", "esc close"}},
        {"system",
         {"sys-lock", "Lock Screen", "", Suggestion::System{"lock"}},
         {"↩ run", "Shift+↩ Google", "esc close"}},
        {"script",
         {"script-/s/x.sh", "Run x", "", Suggestion::Script{}},
         {"↩ run", "Shift+↩ Google", "esc close"}},
        {"hint",
         {"hint-note", "Showing results for “grocery”", "", Suggestion::Hint{}},
         {"Shift+↩ Google", "esc close"}},
    };
    // Each row goes through rowKind first, so a wrong kind and a wrong hint list both fail here,
    // under the case's name.
    for (const auto& c : cases) {
        EXPECT_EQ(FooterHints::forKind(rowKind(c.row), true), c.hints) << c.name;
    }
    // Shift+Return searches the web only for a query with text.
    EXPECT_EQ(FooterHints::forKind(RowKind::copy, false), (Texts{"↩ copy", "esc close"}));
    // These indexes rely on the table order: 0 is the plain file, 1 the answer. A File payload
    // alone does not make an answer row.
    EXPECT_TRUE(isAnswerRow(cases[1].row));
    EXPECT_FALSE(isAnswerRow(cases[0].row));
    // Nor does the id alone: this one starts with "passage-" but carries a Hint.
    EXPECT_FALSE(
        isAnswerRow(Suggestion{"passage-none", "No clear answer in your files", "", Suggestion::Hint{}}));
}

TEST(FooterHintsTest, AllListsEveryHintOnceInTheCurrentLanguage) {
    l10n::setLanguage("en");
    const Texts english = FooterHints::all();
    // A set drops duplicates, so equal sizes mean that no hint is listed twice.
    EXPECT_EQ(std::set<std::string>(english.begin(), english.end()).size(), english.size());
    for (const char* text : {"↩ open", "↩ copy", "↩ run", "↩ search", "Ctrl+↩ reveal", "Alt+↩ copy path",
                             "Shift+↩ Google", "Ctrl+⌫ hide", "esc close"})
        EXPECT_NE(std::find(english.begin(), english.end(), text), english.end()) << text;
    // Nine different texts, with the nine above all found, leave no room for an unexpected one;
    // their order is left open.
    EXPECT_EQ(english.size(), 9u);

    l10n::setLanguage("de");
    const Texts german = FooterHints::all();
    // all() is called again after the switch, since the first list keeps its English texts.
    EXPECT_EQ(german.size(), english.size());
    EXPECT_NE(std::find(german.begin(), german.end(), "↩ kopieren"), german.end());
    // The language outlasts the test, so it is put back for tests that run later in the same
    // process.
    l10n::setLanguage("en");
}

} // namespace
} // namespace tarvello
