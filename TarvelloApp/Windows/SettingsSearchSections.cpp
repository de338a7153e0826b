// The sections "Search" and "Question search" of the settings window.

#include "Windows/SettingsView.h"

#include "Model/ModelStatusView.h"
#include "Shell/SettingsStore.h"
#include "Windows/FormParts.h"
#include "Windows/HotKeyRow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvello {

using FormParts::caption;
using FormParts::text;

namespace {

// Calling an empty std::function throws, so a callback that was not given turns its button into
// one that does nothing. The callback is looked at when the button is clicked, not when the form
// is built.
void call(const std::function<void()>& callback) {
    if (callback) callback();
}

} // namespace

// The two shortcut rows are given the store itself and register no refresher here. The stored
// options below them go through boundSwitch and boundStepper, which save a change and let
// refresh() bring the control back in step.
void SettingsView::buildSearch() {
    QGroupBox* box = section("Search");
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    // Both rows are the same kind of widget and share one recording callback; the slot says which
    // of the two shortcuts a row is for.
    column->addWidget(new HotKeyRow(text("Open Tarvello"), HotKeyRules::Slot::panel, store_,
                                    callbacks_.shortcutRecording, box));
    column->addWidget(new HotKeyRow(text("Clipboard history (or type \u201Cclip\u201D)"),
                                    HotKeyRules::Slot::clipboard, store_, callbacks_.shortcutRecording, box));
    column->addWidget(caption(text("Click a shortcut, then press the keys you want. Escape cancels."), box));
    boundSwitch(
        column, "Search inside files, not only names (text files and the first pages of PDFs)",
        [](const TarvelloSettings& s) { return s.indexContents; },
        [](TarvelloSettings& s, bool on) {
            s.indexContents = on;
            return true;
        });
    boundSwitch(
        column, "Search connected drives by name (external SSDs, USB drives)",
        [](const TarvelloSettings& s) { return s.indexExternalDrives; },
        [](TarvelloSettings& s, bool on) {
            s.indexExternalDrives = on;
            return true;
        });
    column->addWidget(
        caption(text("Names only: files on a drive are not opened, unless you add a folder on it "
                     "below. Drives mounted under /media, /run/media and /mnt are searched."),
                box));
    auto* setup = FormParts::linkButton(text("Run Setup Again\u2026"), box);
    // The callback is wrapped instead of connected directly, so that the test for an empty one is
    // made at each click.
    connect(setup, &QPushButton::clicked, this, [this] { call(callbacks_.runSetup); });
    column->addWidget(setup);
    // Controls that remove or delete are buttons, those that lose data in the destructive style.
    auto* forget = FormParts::button(
        text("Forget What Tarvello Has Learned from My Choices"), [this] { call(callbacks_.forgetLearning); },
        box);
    FormParts::markDestructive(forget);
    column->addWidget(forget, 0, Qt::AlignLeft);
    // This system has no sentence model to find files by meaning with: the switch shows the
    // stored value and cannot be changed here.
    QCheckBox* meaning = boundSwitch(
        column, "Also find files by meaning", [](const TarvelloSettings& s) { return s.semanticSearch; },
        [](TarvelloSettings& s, bool on) {
            // boundSwitch needs a write function, but this one does not run from here: it is
            // called on a click, and a disabled box sends none.
            s.semanticSearch = on;
            return true;
        });
    // Disabling stops the user only. The refresher still sets the tick, so the box keeps following
    // the stored value.
    meaning->setEnabled(false);
    column->addWidget(
        caption(text("Not available on this system: it has no built-in sentence model to compare "
                     "meanings with."),
                box));
    // Tied to the login callbacks and not to a field of the settings, so no refresher is
    // registered for it here.
    login_ = new LoginSwitch(text("Open Tarvello when I log in"), callbacks_.login, box);
    column->addWidget(login_);
    // The number of results can be set from 3 to 15. The stored field is converted to int because
    // that is what a spin box works with.
    boundStepper(
        column, "Results shown: %lld", 3, 15, 1, [](const TarvelloSettings& s) { return int(s.resultLimit); },
        [](TarvelloSettings& s, int value) { s.resultLimit = value; });
}

// Has to run before the first refresh(), which writes to passages_ and shows or hides the widgets
// in questionRows_.
void SettingsView::buildQuestions() {
    QGroupBox* box = section("Question search");
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    // A click saves the setting; the store's change signal then leads to refresh(), which shows or
    // hides the rows that depend on this switch. Nothing is hidden from here directly.
    boundSwitch(
        column, "Answer questions from your documents",
        [](const TarvelloSettings& s) { return s.questionSearch; },
        [](TarvelloSettings& s, bool on) {
            s.questionSearch = on;
            return true;
        });
    column->addWidget(
        caption(text("Finds the file and the passage that answers a question such as \u201Cwhich "
                     "file mentions the refund policy?\u201D, by reading inside your documents. "
                     "Works without any download."),
                box));
    // Left empty here: refreshPassages() writes the text, at every refresh, whenever the window is
    // shown and with each new status.
    passages_ = caption(QString(), box);
    passages_->setObjectName(QStringLiteral("PassageSummary"));
    column->addWidget(passages_);
    auto* about =
        caption(text("Starts with a question word, ends with a question mark, or begins with \u201C?"
                     "\u201D. The text of your documents is stored in a separate file in Tarvello\u2019s "
                     "data folder and never leaves your computer. Files whose names look like they hold "
                     "passwords or keys are skipped."),
                box);
    column->addWidget(about);
    auto* remove = FormParts::button(
        text("Delete the Passage Index"), [this] { call(callbacks_.deletePassages); }, box);
    FormParts::markDestructive(remove);
    column->addWidget(remove, 0, Qt::AlignLeft);
    // These three are visible only while question search is on. The explanation under the switch
    // and the part about the model are not in the list and stay visible either way, so a row added
    // later must be put in here if it is to follow the switch.
    questionRows_ = {passages_, about, remove};
    column->addWidget(
        caption(text("Optional: a downloaded model can improve matching when you word a question "
                     "differently from the document."),
                box));
    // The model is dereferenced, so its view is added only where one was given.
    if (callbacks_.model) column->addWidget(new ModelStatusView(*callbacks_.model, store_, box));
}

} // namespace tarvello
