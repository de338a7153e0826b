// The sections "Clipboard history", "Snippets" and "Aliases" of the settings window.

#include "Windows/SettingsView.h"

#include "Actions/AliasEngine.h"
#include "Localization/Localization.h"
#include "Platform/OutsideText.h"
#include "Shell/SettingsStore.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "Windows/FormParts.h"
#include "Windows/ListRows.h"
#include "Windows/SettingsEdits.h"
#include "Windows/VisibleRows.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvello {

using FormParts::caption;
using FormParts::text;

namespace {

// Reads the bytes as UTF-8 and changes nothing else. Row keys and the target field take their text
// this way; what a row shows goes through named() instead.
QString qs(const std::string& value) {
    return QString::fromStdString(value);
}

// Names and texts the user typed or a settings file brought are shown as typed, never read as
// markup, each on one line that it cannot turn around.
QString named(const std::string& value) {
    return OutsideText::line(value);
}

// The most an alias's keyword takes of its row, in pixels.
constexpr int keywordWidth = 160;

// Cuts the text to `width` pixels as measured in the label's present font, so a caller that wants
// another font sets it before this call. The tool tip is made from the uncut text. The label that
// came in is returned, so a row can create and fill it in one expression.
QLabel* oneLine(QLabel* label, const QString& shown, Qt::TextElideMode mode, int width) {
    OutsideText::plain(label);
    label->setWordWrap(false);
    label->setText(label->fontMetrics().elidedText(shown, mode, width));
    label->setToolTip(OutsideText::toolTip(shown));
    // Never wider than the room the row leaves it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// A snippet's row reads its keyword, ": " and its name; under it the text, where the text's own
// line breaks read as spaces.
QString snippetTitle(const Snippet& snippet) {
    return named(snippet.keyword) + QStringLiteral(": ") + named(snippet.name);
}
QString snippetBody(const Snippet& snippet) {
    QString body = qs(snippet.text);
    // The pair is replaced first so that a Windows line break becomes one space: "a\r\nb" reads "a
    // b". With the single "\n" first, the pair would no longer be found and the "\r" would stay in
    // the text.
    body.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return named(body.toStdString());
}

} // namespace

// None of the switches here can be refused: their write functions return true, which makes
// boundSwitch save the changed settings. The steppers have no such answer and save each new value.
void SettingsView::buildClipboard() {
    QGroupBox* box = section("Clipboard history");
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    boundSwitch(
        column, "Keep clipboard history", [](const TarvelloSettings& s) { return s.clipboard.enabled; },
        [](TarvelloSettings& s, bool on) {
            s.clipboard.enabled = on;
            return true;
        });
    boundSwitch(
        column,
        "Skip card numbers, one-time codes, access tokens, long keys and passwords that mix letters, a digit "
        "and a "
        "symbol",
        [](const TarvelloSettings& s) { return s.clipboard.skipSensitive; },
        [](TarvelloSettings& s, bool on) {
            s.clipboard.skipSensitive = on;
            return true;
        });
    boundSwitch(
        column, "Keep history in memory only (never written to disk)",
        [](const TarvelloSettings& s) { return s.clipboard.memoryOnly; },
        [](TarvelloSettings& s, bool on) {
            s.clipboard.memoryOnly = on;
            return true;
        });
    column->addWidget(
        caption(text("Turning this on deletes the saved history file, including pinned items. What "
                     "is in memory stays until you quit."),
                box));
    // The step of 20 holds for the arrows only. A typed number such as 25 is accepted too, as long
    // as it lies within 20 to 1000.
    boundStepper(
        column, "Keep %lld items", 20, 1000, 20,
        [](const TarvelloSettings& s) { return int(s.clipboard.maxItems); },
        [](TarvelloSettings& s, int value) { s.clipboard.maxItems = value; });
    boundStepper(
        column, "Delete after %lld days", 1, 365, 1,
        [](const TarvelloSettings& s) { return int(s.clipboard.maxAgeDays); },
        [](TarvelloSettings& s, int value) { s.clipboard.maxAgeDays = value; });
    column->addWidget(
        caption(text("Password managers, and anything an app marks as private, are never recorded."), box));
    column->addWidget(
        caption(text("Type \u201Cclip links\u201D to see only copied web addresses, or \u201Cclip "
                     "text\u201D to leave them out. Words after it search within those."),
                box));
    auto* clear = FormParts::button(text("Clear Clipboard History"), callbacks_.clearClipboard, box);
    FormParts::markDestructive(clear);
    column->addWidget(clear, 0, Qt::AlignLeft);
}

// The list is filled by its refresher, not here, so it is empty until the constructor's first
// refresh. The fields below it are members because addSnippet() reads and clears them later.
void SettingsView::buildSnippets() {
    QGroupBox* box = section("Snippets");
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    auto* rows = new VisibleRows(box);
    rows->setObjectName(QStringLiteral("SnippetRows"));
    column->addWidget(rows);
    // A list the store's record still shares with the one shown is unchanged: thousands of
    // snippets are not turned into rows again at every edit of another setting. A changed list
    // is handed over as it is; only the rows made turn their snippets into texts.
    refreshers_.push_back([this, rows, shown = SharedList<Snippet>()](const TarvelloSettings& s) mutable {
        // Works only because `shown` lives on in the lambda from one refresh to the next, which is
        // why the lambda is mutable.
        if (s.snippets.sharesWith(shown)) return;
        // The next refresh compares against this. If it were not set, the rows would be handed
        // over again at every settings change.
        shown = s.snippets;
        // The rows are described by a count, a function for the key and one that makes the widget.
        // Both functions hold the same list the count was taken from, so a position below the
        // count stays valid for them even after the store has moved on to another list.
        rows->setRows(
            {shown.size(),
             [list = shown](std::size_t at) {
                 const Snippet& snippet = list[at];
                 // The id keeps two snippets with the same texts apart, and the texts give an
                 // edited snippet a new key although its id stays. The null characters mark where
                 // one part ends: without them "ab" with "c" and "a" with "bc" would join to the
                 // same key.
                 return qs(snippet.id.text()) + QChar(0) + snippetTitle(snippet) + QChar(0) +
                        snippetBody(snippet);
             },
             [this, list = shown](std::size_t at, QWidget* parent) {
                 const Snippet& snippet = list[at];
                 // The button keeps the id, not the position or the reference: by the time of the
                 // click another snippet may have been removed, and the same position would then
                 // mean a different one.
                 auto* remove = FormParts::button(text("Delete"), [this, id = snippet.id] {
                     store_.update([id](TarvelloSettings& s) { SettingsEdits::removeSnippet(s, id); });
                 });
                 // Every row's button reads "Delete"; the accessible name tells a screen reader
                 // which snippet it belongs to. The name is the user's own text, so the finished
                 // sentence goes through named() as well.
                 remove->setAccessibleName(named(l10n::trf("Delete snippet %@", {snippet.name})));
                 auto* first = oneLine(new QLabel, snippetTitle(snippet), Qt::ElideRight, 400);
                 auto* second = oneLine(caption(QString()), snippetBody(snippet), Qt::ElideRight, 400);
                 return listRow(parent, {first, second}, remove, true);
             }});
    });
    newKeyword_ = new QLineEdit(box);
    newKeyword_->setPlaceholderText(text("Keyword (type this to find it)"));
    newName_ = new QLineEdit(box);
    newName_->setPlaceholderText(text("Name"));
    // Snippets often hold several lines: Return starts a new line here, "Add Snippet" adds.
    newText_ = new QPlainTextEdit(box);
    newText_->setPlaceholderText(text("Text. {date} {time} {clipboard} are filled in."));
    // Tab moves on to the next control instead of being typed into the text, so the form can be
    // walked through by keyboard.
    newText_->setTabChangesFocus(true);
    // Four lines of the field's own font and 12 pixels more: with a line spacing of 17 that is 80
    // pixels. Longer texts scroll inside the field, so the form does not change its height while
    // someone types.
    newText_->setFixedHeight(newText_->fontMetrics().lineSpacing() * 4 + 12);
    column->addWidget(newKeyword_);
    column->addWidget(newName_);
    column->addWidget(newText_);
    snippetProblem_ = FormParts::warningLine(box);
    snippetProblem_->setObjectName(QStringLiteral("SnippetProblem"));
    column->addWidget(snippetProblem_);
    column->addWidget(FormParts::button(
                          text("Add Snippet"), [this] { addSnippet(); }, box),
                      0, Qt::AlignLeft);
}

// The edit is tried on a copy of the settings. Only a copy that was accepted is handed to the
// store, so a refused snippet leaves the stored settings as they were.
void SettingsView::addSnippet() {
    TarvelloSettings settings = store_.settings();
    // The id is drawn for each attempt, before it is known whether the snippet is accepted; that
    // of a refused attempt is dropped with the copy.
    const auto problem =
        SettingsEdits::addSnippet(settings, newKeyword_->text().toStdString(), newName_->text().toStdString(),
                                  newText_->toPlainText().toStdString(), Uuid::random(*random_));
    if (problem) {
        // Incomplete: nothing said. Nothing is saved, and the fields keep what was typed.
        if (const auto* taken = std::get_if<SettingsEdits::SnippetKeywordTaken>(&*problem))
            FormParts::setWarning(snippetProblem_, qs(SettingsEdits::message(*taken)));
        // The problem is one of several kinds and holds a single one at a time, so at most one of
        // these two messages is set.
        if (const auto* control = std::get_if<SettingsEdits::SnippetKeywordControl>(&*problem))
            FormParts::setWarning(snippetProblem_, qs(SettingsEdits::message(*control)));
        return;
    }
    // The new row is not added here: the store's change signal leads to refresh(), and the
    // refresher sees a list it does not share.
    store_.setSettings(settings);
    newKeyword_->clear();
    newName_->clear();
    newText_->clear();
    // Takes away the message that an earlier, refused attempt may have left.
    FormParts::setWarning(snippetProblem_, QString());
}

// Built like the snippets: a list that follows the store through a refresher, and below it the
// fields that addAlias() reads. The target can be typed or filled in by one of the two choosers.
void SettingsView::buildAliases() {
    QGroupBox* box = section("Aliases");
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(
        caption(text("Type an alias and press Return to open the app, file or web page it names."), box));
    auto* rows = new VisibleRows(box);
    rows->setObjectName(QStringLiteral("AliasRows"));
    column->addWidget(rows);
    refreshers_.push_back([this, rows, shown = SharedList<UserAlias>()](const TarvelloSettings& s) mutable {
        if (s.aliases.sharesWith(shown)) return; // unchanged
        shown = s.aliases;
        rows->setRows({shown.size(),
                       [list = shown](std::size_t at) {
                           const UserAlias& alias = list[at];
                           // The key takes keyword and target as stored, not as named() shows
                           // them, so entries that differ only in what named() changes still have
                           // different keys.
                           return qs(alias.id.text()) + QChar(0) + qs(alias.keyword) + QChar(0) +
                                  qs(alias.target);
                       },
                       [this, list = shown](std::size_t at, QWidget* parent) {
                           const UserAlias& alias = list[at];
                           // Held by id for the same reason as in the snippet rows: positions
                           // shift when another alias is removed.
                           auto* remove = FormParts::button(text("Delete"), [this, id = alias.id] {
                               store_.update(
                                   [id](TarvelloSettings& s) { SettingsEdits::removeAlias(s, id); });
                           });
                           remove->setAccessibleName(named(l10n::trf("Delete alias %@", {alias.keyword})));
                           // A long keyword is cut (whole in its tool tip): the target and the
                           // button stay in view beside it.
                           auto* word = new QLabel;
                           // Set before oneLine(), which measures with it. Set afterwards, the
                           // wider fixed font could need more than the 160 pixels the text was cut
                           // for.
                           word->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
                           oneLine(word, named(alias.keyword), Qt::ElideRight, keywordWidth);
                           // Replaces the Ignored policy that oneLine() has just set. The keyword
                           // then asks for the width of its own text, and the target, still
                           // Ignored, takes what the row has left.
                           word->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
                           auto* where =
                               oneLine(caption(QString()), named(alias.target), Qt::ElideMiddle, 320);
                           return listRow(parent, {word, where}, remove);
                       }});
    });
    newAliasKeyword_ = new QLineEdit(box);
    newAliasKeyword_->setPlaceholderText(text("Alias (one word)"));
    column->addWidget(newAliasKeyword_);
    auto* targetLine = new QHBoxLayout;
    newAliasTarget_ = new QLineEdit(box);
    newAliasTarget_->setPlaceholderText(text("Web address (https://\u2026) or file path"));
    // The stretch gives the field all the width that the two buttons beside it do not need.
    targetLine->addWidget(newAliasTarget_, 1);
    // One chooser cannot take both files and folders here: one button for each.
    targetLine->addWidget(FormParts::button(
        text("Choose\u2026"), [this] { chooseAliasTarget(false); }, box));
    targetLine->addWidget(FormParts::button(
        text("Choose Folder\u2026"), [this] { chooseAliasTarget(true); }, box));
    column->addLayout(targetLine);
    aliasProblem_ = FormParts::warningLine(box);
    aliasProblem_->setObjectName(QStringLiteral("AliasProblem"));
    column->addWidget(aliasProblem_);
    column->addWidget(FormParts::button(
                          text("Add Alias"), [this] { addAlias(); }, box),
                      0, Qt::AlignLeft);
}

// Only fills in the target field. Nothing is stored until "Add Alias" is pressed, so the chosen
// path can still be edited or replaced.
void SettingsView::chooseAliasTarget(bool folder) {
    // The chooser is optional: where none was given, both buttons do nothing.
    if (!callbacks_.chooseAliasTarget) return;
    const auto chosen = callbacks_.chooseAliasTarget(folder);
    // No choice was made, so whatever was typed in the field stays.
    if (!chosen) return;
    // A path below the home folder is written with "~": with the home /home/ann, /home/ann/Notes
    // becomes ~/Notes. addAlias() later receives it in that form.
    newAliasTarget_->setText(qs(paths::abbreviateHome(*chosen, callbacks_.home)));
}

// Follows the same course as addSnippet(): a copy is edited, and only an accepted one is saved.
// The path test is dereferenced without a check because the constructor makes sure there is one.
void SettingsView::addAlias() {
    TarvelloSettings settings = store_.settings();
    const auto problem = SettingsEdits::addAlias(settings, newAliasKeyword_->text().toStdString(),
                                                 newAliasTarget_->text().toStdString(), *callbacks_.paths,
                                                 Uuid::random(*random_));
    // Every problem has a message here, an empty field included. The fields keep their text so
    // that it can be corrected.
    if (problem) {
        FormParts::setWarning(aliasProblem_, qs(AliasEngine::message(*problem)));
        return;
    }
    store_.setSettings(settings);
    newAliasKeyword_->clear();
    newAliasTarget_->clear();
    FormParts::setWarning(aliasProblem_, QString());
}

} // namespace tarvello
