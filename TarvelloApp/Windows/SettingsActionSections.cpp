// The sections "Actions", "Scripts", "Web and AI" and "Settings file" of the settings window.

#include "Windows/SettingsView.h"

#include "Actions/SystemCommands.h"
#include "Localization/Localization.h"
#include "Platform/OutsideText.h"
#include "Shell/SettingsStore.h"
#include "Support/Paths.h"
#include "Windows/FormParts.h"
#include "Windows/ListRows.h"
#include "Windows/SettingsEdits.h"
#include "Windows/SetupBindings.h"
#include "Windows/VisibleRows.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvello {

using FormParts::caption;
using FormParts::text;

namespace {

// Reads the bytes as UTF-8. The script rows keep the std::string beside this text and remove by
// that, so a path never has to be converted back.
QString qs(const std::string& value) {
    return QString::fromStdString(value);
}

// The name of a listed script path, for the "Remove" button's accessible name.
std::string lastComponent(const std::string& path) {
    return paths::lastComponent(paths::standardize(path));
}

} // namespace

// Adds one switch for each action that can be turned off. The box holds no truth of its own: the
// first function reads its state from the record and the second edits the record, answering
// whether there is anything to store.
void SettingsView::buildActions() {
    QGroupBox* box = section("Actions");
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(
        caption(text("Type an action's name, for example lock, sleep, dark mode or restart, and "
                     "press Return. Restart, shut down, log out and Empty Trash ask first. Dark "
                     "mode is offered on desktops that have the setting, such as GNOME."),
                box));
    for (const SystemCommands::Toggle& toggle : SystemCommands::toggleable()) {
        // Both functions hold their own copy of the id, so neither depends on the loop's reference
        // to the toggle.
        QCheckBox* on = boundSwitch(
            column, OutsideText::onButton(qs(toggle.title)),
            [id = toggle.id](const TarvelloSettings& s) { return SettingsEdits::actionEnabled(s, id); },
            [id = toggle.id](TarvelloSettings& s, bool enable) {
                return SettingsEdits::setActionEnabled(s, id, enable);
            });
        on->setObjectName(qs("Action:" + toggle.id));
    }
    // The switch for Shortcuts and its caption are left out: that facility does not exist here.
}

// Builds the script list and its two add buttons. The rows are not filled here but by the function
// put into refreshers_, which takes the settings record and redraws from it; the buttons and
// "Remove" therefore change only the store and never touch a row.
void SettingsView::buildScripts() {
    QGroupBox* box = section("Scripts");
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(caption(text("Add a shell script or a folder of them. Type the script's name, or run "
                                   "followed by part of it, and press Return; what it prints shows for a "
                                   "few seconds. Scripts run as you, with your permissions, so add only "
                                   "scripts you trust."),
                              box));
    auto* rows = new VisibleRows(box);
    rows->setObjectName(QStringLiteral("ScriptRows"));
    column->addWidget(rows);
    // The list drawn last lives inside the lambda, which is why it is mutable. Comparing by
    // sharing avoids going through the paths when some other setting has changed.
    refreshers_.push_back([this, rows, shown = SharedList<std::string>()](const TarvelloSettings& s) mutable {
        if (s.scriptPaths.sharesWith(shown)) return; // unchanged
        shown = s.scriptPaths;
        // A path on one line that cannot turn itself around.
        const auto named = [this](const std::string& path) {
            return OutsideText::line(paths::abbreviateHome(path, callbacks_.home));
        };
        // The rows are given as a count and two functions of an index: one for the key, one for
        // the widget. Each function holds its own copy of the list, so an index below the count
        // stays valid for it even after the record has moved on to another list.
        rows->setRows(
            {shown.size(),
             [list = shown, named](std::size_t at) { return named(list[at]) + QChar(0) + qs(list[at]); },
             [this, list = shown, named](std::size_t at, QWidget* parent) {
                 // A reference into the list held by this function. The button's lambda below
                 // captures the string itself by value, so a click does not need that list to be
                 // alive.
                 const std::string& path = list[at];
                 const QString line = named(path);
                 auto* remove = FormParts::button(text("Remove"), [this, path] {
                     store_.update(
                         [&](TarvelloSettings& s) { SetupBindings::removeAll(s.scriptPaths, path); });
                 });
                 remove->setAccessibleName(OutsideText::line(l10n::trf("Remove %@", {lastComponent(path)})));
                 auto* label = OutsideText::plain(new QLabel);
                 label->setWordWrap(false);
                 // Shortened in the middle to at most 440 pixels, which keeps both the start of
                 // the path and the script's own name in view; the tooltip carries the whole line.
                 label->setText(label->fontMetrics().elidedText(line, Qt::ElideMiddle, 440));
                 label->setToolTip(OutsideText::toolTip(line));
                 // Never wider than the room the row leaves it.
                 label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                 return listRow(parent, {label}, remove);
             }});
    });
    // One chooser cannot take both files and folders here: one button for each.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FormParts::button(
        text("Add Scripts\u2026"), [this] { addScripts(false); }, box));
    buttons->addWidget(FormParts::button(
        text("Add a Folder of Scripts\u2026"), [this] { addScripts(true); }, box));
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// Adds what the chooser returns, files or a folder according to the flag. An empty answer saves
// nothing, and without a chooser callback the buttons do nothing.
void SettingsView::addScripts(bool folder) {
    if (!callbacks_.chooseScripts) return;
    // Each new path is its own save; one already listed writes nothing.
    for (const std::string& path : callbacks_.chooseScripts(folder)) {
        // Read afresh for each path, so that the second path is added to a record that already
        // holds the first. One copy taken before the loop would be the same for all the saves only
        // if each addition were kept in it.
        TarvelloSettings settings = store_.settings();
        if (SettingsEdits::addScriptPath(settings, path)) store_.setSettings(settings);
    }
}

// Builds the list of web searches with their switches and, below it, the form that adds one. Each
// refresh has two steps: setRows replaces the rows if a keyword or name has changed, then all
// switches are set from fallbackKeywords. The second step is needed even when the first does
// nothing, because turning a switch on or off changes no key.
void SettingsView::buildWebSearches() {
    QGroupBox* box = section("Web and AI");
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(caption(text("Type a keyword and some words, for example claude why is the sky blue, g "
                                   "swift actors, or ask followed by a question to try each assistant. "
                                   "Pressing Return opens the page in your browser; nothing is sent before "
                                   "that, and it goes to that site under your own login."),
                              box));
    auto* rows = new ListRows(box);
    rows->setObjectName(QStringLiteral("WebSearchRows"));
    column->addWidget(rows);
    refreshers_.push_back([this, rows](const TarvelloSettings& s) {
        std::vector<ListRows::Row> made;
        for (const WebSearch& search : s.webSearches) {
            const QString keyword = qs(search.keyword);
            const QString name = qs(search.name);
            // The key holds just what the row displays. A change to a search's address alone
            // leaves the row as it is, which is right because its buttons work by keyword and look
            // the rest up in the store.
            made.push_back(
                {keyword + QChar(0) + name, [this, keyword, search](QWidget* parent) {
                     auto* offered = new QCheckBox;
                     // Ties the box to its search, so that the refresh below can find the right
                     // state for rows it did not build itself.
                     offered->setProperty("keyword", keyword);
                     // The name and the keyword as the panel shows names: a direction control in
                     // the name can turn neither it nor the keyword around. An "&" is shown.
                     const QString label =
                         OutsideText::onButton(OutsideText::line(search.name) + QStringLiteral("  (") +
                                               OutsideText::line(search.keyword) + QLatin1Char(')'));
                     // A QCheckBox does not break its label into lines, so the breaks are put into
                     // the text, measured in the box's own font.
                     offered->setText(FormParts::wrapped(label, offered->fontMetrics(), width - 200));
                     connect(offered, &QCheckBox::clicked, this, [this, keyword](bool on) {
                         TarvelloSettings settings = store_.settings();
                         // By the time clicked arrives the box has already changed its mark. If
                         // the keyword was listed already there is nothing to save, and refresh
                         // brings the box back in line with the record instead.
                         if (SettingsEdits::setFallback(settings, keyword.toStdString(), on)) {
                             store_.setSettings(settings);
                         } else {
                             refresh();
                         }
                     });
                     auto* remove = FormParts::button(text("Delete"), [this, keyword] {
                         const std::string word = keyword.toStdString();
                         // The search goes first, then its place among the last rows.
                         store_.update(
                             [word](TarvelloSettings& s) { SettingsEdits::removeWebSearch(s, word); });
                         // removeWebSearch leaves fallbackKeywords alone. Without this second
                         // edit, a search added later under the same keyword would start out
                         // switched on.
                         store_.update(
                             [&](TarvelloSettings& s) { SettingsEdits::setFallback(s, word, false); });
                     });
                     remove->setAccessibleName(OutsideText::line(l10n::trf("Delete %@", {search.name})));
                     return listRow(parent, {offered}, remove);
                 }});
        }
        rows->setRows(std::move(made));
        // Rows are kept while the searches stay the same: their switches follow the record here.
        for (QCheckBox* offered : rows->findChildren<QCheckBox*>()) {
            const QSignalBlocker quiet(offered);
            offered->setChecked(
                SettingsEdits::fallbackOn(s, offered->property("keyword").toString().toStdString()));
        }
    });
    column->addWidget(caption(text("A switched-on service is also offered as a last row for what you type "
                                   "once it has three characters (one is enough in Chinese, Japanese or "
                                   "Korean), unless it begins with a web search’s keyword or “ask”, or a "
                                   "calculation, a quick answer or a command answers it, "
                                   "so a question reaches it without its keyword."),
                              box));
    // Runs only while the section is being built, so capturing the local box and column by
    // reference is enough.
    auto addField = [&](const char* placeholder, const char* name) {
        auto* edit = new QLineEdit(box);
        edit->setPlaceholderText(text(placeholder));
        edit->setObjectName(QString::fromLatin1(name));
        column->addWidget(edit);
        return edit;
    };
    newSearchKeyword_ = addField("Keyword", "SearchKeyword");
    newSearchName_ = addField("Name", "SearchName");
    newSearchURL_ = addField("Address, with {query} where the words go (https://\u2026)", "SearchAddress");
    newSearchAsk_ = new QCheckBox(box);
    newSearchAsk_->setObjectName(QStringLiteral("SearchAsk"));
    newSearchAsk_->setText(FormParts::wrapped(
        text("This is an assistant (the row says Ask, and \u201Cask \u2026\u201D includes it)"),
        newSearchAsk_->fontMetrics(), width - 130));
    column->addWidget(newSearchAsk_);
    searchProblem_ = FormParts::warningLine(box);
    searchProblem_->setObjectName(QStringLiteral("SearchProblem"));
    // Keeps the label from guessing at rich text, so a message with angle brackets would appear as
    // written.
    searchProblem_->setTextFormat(Qt::PlainText);
    column->addWidget(searchProblem_);
    // A warning is about the form as it was: any change to the form clears it.
    const auto clearProblem = [this] { FormParts::setWarning(searchProblem_, QString()); };
    // textChanged also fires when code changes a field, so emptying the form after a successful
    // add clears the warning too.
    for (QLineEdit* edit : {newSearchKeyword_, newSearchName_, newSearchURL_})
        connect(edit, &QLineEdit::textChanged, this, clearProblem);
    connect(newSearchAsk_, &QCheckBox::toggled, this, clearProblem);
    column->addWidget(FormParts::button(
                          text("Add"), [this] { addWebSearch(); }, box),
                      0, Qt::AlignLeft);
}

// Tries the form's contents on a copy of the settings. SettingsEdits::addWebSearch either appends
// to that copy or names a problem, so a refusal leaves the store untouched and causes no save.
void SettingsView::addWebSearch() {
    TarvelloSettings settings = store_.settings();
    const auto problem = SettingsEdits::addWebSearch(
        settings, newSearchKeyword_->text().toStdString(), newSearchName_->text().toStdString(),
        newSearchURL_->text().toStdString(), newSearchAsk_->isChecked());
    if (problem) {
        // What was typed stays, to be mended.
        FormParts::setWarning(searchProblem_, qs(SettingsEdits::message(*problem)));
        return;
    }
    store_.setSettings(settings);
    // The fields are emptied only after the new search has been stored, leaving the form ready for
    // another one.
    newSearchKeyword_->clear();
    newSearchName_->clear();
    newSearchURL_->clear();
    newSearchAsk_->setChecked(false);
    FormParts::setWarning(searchProblem_, QString());
}

// Lays out the file buttons in pairs. Their callbacks are handed on as they stand while the
// section is built, whereas addScripts looks its callback up at each click.
void SettingsView::buildSettingsFile() {
    QGroupBox* box = section("Settings file");
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    // Two lines: four buttons do not fit the form's width on one.
    auto line = [&](const char* first, const std::function<void()>& firstAction, const char* second,
                    const std::function<void()>& secondAction) {
        auto* row = new QHBoxLayout;
        row->addWidget(FormParts::button(text(first), firstAction, box));
        row->addWidget(FormParts::button(text(second), secondAction, box));
        row->addStretch(1);
        column->addLayout(row);
    };
    line("Export Settings\u2026", callbacks_.exportSettings, "Import Settings\u2026",
         callbacks_.importSettings);
    line("Import Alfred Snippets\u2026", callbacks_.importAlfredSnippets, "Import Raycast Snippets\u2026",
         callbacks_.importRaycastSnippets);
    column->addWidget(caption(text("Saves your shortcuts, preferences, folders, hidden results, snippets, "
                                   "aliases and web searches to a file you can open on another computer. "
                                   "The index and the clipboard history are not included."),
                              box));
}

} // namespace tarvello
