/*
 * Builds a scrolling page of ticks over a settings record, with a fixed bar below it. Data runs in
 * a circle: a click hands a change to the store, the store's settingsChanged signal calls
 * refresh(), and refresh() sets the boxes from the record again, so the record and not the box
 * holds the truth. Fixed ticks are kept in `ticks_` with their readers, while ticks for added
 * folders are rebuilt whenever that list changes. The login switch and the shortcut row stand
 * outside this circle and are given what they need when they are made.
 */
#include "Windows/SetupView.h"

#include "Model/ModelStatusView.h"
#include "Platform/OutsideText.h"
#include "Shell/SettingsStore.h"
#include "Windows/FormParts.h"
#include "Windows/HotKeyRow.h"
#include "Windows/SetupBindings.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvello {

namespace {

using FormParts::text;

// A group: the headline, its explanation, and a column for its controls.
QVBoxLayout* addGroup(QVBoxLayout& page, QWidget* parent, const char* headline, const char* explanation) {
    // The new layouts have no parent at first; addLayout hands `controls` to `group` and `group`
    // to the page. The labels belong to `parent`, so the caller only fills the returned column and
    // deletes nothing.
    auto* group = new QVBoxLayout;
    group->setSpacing(8);
    auto* title = new QLabel(text(headline), parent);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    group->addWidget(title);
    auto* about = new QLabel(text(explanation), parent);
    about->setWordWrap(true);
    FormParts::useSecondaryColour(about);
    group->addWidget(about);
    auto* controls = new QVBoxLayout;
    controls->setSpacing(6);
    controls->setContentsMargins(0, 2, 0, 0);
    group->addLayout(controls);
    page.addLayout(group);
    return controls;
}

} // namespace

// The parameter `callbacks` is moved from here, so the body must read `callbacks_`. The order of
// the body matters at its end: refresh() needs `ticks_`, `modelGroup_` and `addedFolders_` to be
// in place.
SetupView::SetupView(SettingsStore& store, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), store_(store), callbacks_(std::move(callbacks)) {
    resize(width, height);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    // The content follows the width of the viewport, so the wrapping labels break their lines to
    // fit. Without this, text could run past the right edge, where no horizontal bar is there to
    // reach it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(24, 24, 24, 24);
    page->setSpacing(20);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* title = new QLabel(text("Set up Tarvello"), content);
    QFont big = title->font();
    big.setPointSizeF(19.5); // 26 px at 96 dpi
    big.setWeight(QFont::DemiBold);
    title->setFont(big);
    header->addWidget(title);
    auto* intro =
        new QLabel(text("Everything below is your choice, and you can change all of it later in Settings. "
                        "Searching your folders and the web rows start ticked; the search model, the "
                        "clipboard and opening at login stay off unless you turn them on."),
                   content);
    intro->setWordWrap(true);
    FormParts::useSecondaryColour(intro);
    header->addWidget(intro);
    page->addLayout(header);

    // A tick that reads the record and stores what `write` changes.
    auto addTick = [&](QVBoxLayout* column, const char* label,
                       std::function<bool(const TarvelloSettings&)> read,
                       std::function<bool(TarvelloSettings&, bool)> write) {
        auto* box = new QCheckBox(content);
        // A check box does not wrap its own text, so the label is broken beforehand for 640 - 110
        // = 530 pixels. tick() undoes the breaks when it compares labels.
        box->setText(FormParts::wrapped(text(label), box->fontMetrics(), width - 110));
        // `clicked` comes from the user's action and not from setChecked(), so refresh() setting a
        // box cannot write back to the store.
        connect(box, &QCheckBox::clicked, this, [this, write](bool on) {
            // Made on the record in force when it is made (after an import being saved, on it).
            TarvelloSettings probe = store_.settings();
            // The writer is tried on a copy first, because its answer decides whether there is
            // anything to store. Ticking "Desktop" when "~/Desktop" is already in `roots` answers
            // false, for example.
            if (write(probe, on)) {
                // The copy is thrown away and the writer runs again on the record that update()
                // passes in, so only this one change is applied and not a whole older record. That
                // is why a writer must give the same result when run twice from the same start.
                store_.update([write, on](TarvelloSettings& s) { write(s, on); });
            } else {
                // The box has already flipped itself by the time of the click. As nothing is
                // stored on this path, it has to be set back to the record here.
                refresh();
            }
        });
        column->addWidget(box);
        ticks_.emplace_back(box, std::move(read));
    };
    // `path` is captured by value in both lambdas, since they are kept by the tick and its
    // connection long after this constructor has returned.
    auto folderTick = [&](QVBoxLayout* column, const char* label, std::string path) {
        addTick(
            column, label, [path](const TarvelloSettings& s) { return SetupBindings::folderTicked(s, path); },
            [path](TarvelloSettings& s, bool on) { return SetupBindings::setFolder(s, path, on); });
    };

    QVBoxLayout* where =
        addGroup(*page, content, "Where to search",
                 "Tarvello keeps a small index of file names and the start of text files in the "
                 "folders you pick.");
    folderTick(where, "Desktop", "~/Desktop");
    folderTick(where, "Documents", "~/Documents");
    folderTick(where, "Downloads", "~/Downloads");
    // One box stands for three entries of `roots`. With only two of them present it shows as off,
    // and clicking it appends just the third.
    addTick(where, "Applications", SetupBindings::applicationsTicked, SetupBindings::setApplications);
    // "~" is compared as text like the other paths, so ticking it does not tick "Desktop" or the
    // others, and unticking it leaves their entries in place.
    folderTick(where, "My whole home folder (everything except hidden items)", "~");
    // The folders added with the button below, each a tick of its own that takes it away.
    addedFolders_ = new QWidget(content);
    auto* added = new QVBoxLayout(addedFolders_);
    added->setContentsMargins(0, 0, 0, 0);
    added->setSpacing(6);
    where->addWidget(addedFolders_);
    auto* another = FormParts::linkButton(text("Add another folder\u2026"), content);
    // Nothing is added to the page here. Once the new folder is in the store's `roots`,
    // settingsChanged leads through refresh() to showAddedFolders(), which makes its tick.
    connect(another, &QPushButton::clicked, this, [this] {
        if (callbacks_.addFolder) callbacks_.addFolder();
    });
    where->addWidget(another);
    addTick(
        where,
        "Search inside files, not only their names (text files, code, notes and the first pages of PDFs)",
        [](const TarvelloSettings& s) { return s.indexContents; },
        [](TarvelloSettings& s, bool on) {
            s.indexContents = on;
            return true;
        });

    QVBoxLayout* questions = addGroup(*page, content, "Ask questions",
                                      "Find the file and the passage that answers \u201Cwhich file mentions "
                                      "the refund policy?\u201D by reading "
                                      "inside your documents (PDFs, Word, notes and text files). It works "
                                      "without any download, keeps the text "
                                      "on this computer in a separate file you can delete, and reads in the "
                                      "background only when the computer "
                                      "is cool and has power. A better-matching model is an optional "
                                      "download, offered below once this is on, "
                                      "and you can add or remove it later in Settings.");
    addTick(
        questions, "Search inside documents and answer questions",
        [](const TarvelloSettings& s) { return s.questionSearch; },
        [](TarvelloSettings& s, bool on) {
            s.questionSearch = on;
            return true;
        });
    // A widget of its own around the heading and the model view lets refresh() show or hide both
    // with one call, following `questionSearch`.
    modelGroup_ = new QWidget(content);
    auto* model = new QVBoxLayout(modelGroup_);
    model->setContentsMargins(0, 4, 0, 0);
    model->addWidget(new QLabel(text("Optional: a better-matching model"), modelGroup_));
    if (callbacks_.model) model->addWidget(new ModelStatusView(*callbacks_.model, store_, modelGroup_));
    questions->addWidget(modelGroup_);

    QVBoxLayout* clipboard = addGroup(*page, content, "Clipboard history",
                                      "Keep what you copy so you can search it and paste an older item. "
                                      "Turning this on lets Tarvello read the "
                                      "clipboard. Password managers, anything an app marks as private, card "
                                      "numbers, one-time codes and tokens "
                                      "are skipped, and you can keep history in memory only.");
    addTick(
        clipboard, "Keep clipboard history", [](const TarvelloSettings& s) { return s.clipboard.enabled; },
        [](TarvelloSettings& s, bool on) {
            s.clipboard.enabled = on;
            return true;
        });

    QVBoxLayout* web =
        addGroup(*page, content, "Web and AI",
                 "Show Search Google, Ask Claude and Ask ChatGPT as the last rows for what you type "
                 "once it has three characters (one is enough in Chinese, Japanese or Korean), unless "
                 "it begins with a web search’s keyword or “ask”, or a calculation, a quick answer or "
                 "a command answers it. Pressing Return opens the "
                 "page in your browser; nothing is sent before that. The Google button beside the "
                 "search box is always there.");
    addTick(web, "Show those rows", SetupBindings::webTicked, SetupBindings::setWeb);

    QVBoxLayout* login = addGroup(*page, content, "Start with your computer",
                                  "Open Tarvello when you log in, so the shortcut is always ready.");
    // This switch is not in `ticks_`: opening at login is not read from the settings record, so
    // refresh() leaves it alone.
    login_ = new LoginSwitch(text("Open Tarvello when I log in"), callbacks_.login, content);
    login->addWidget(login_);

    QVBoxLayout* shortcut = addGroup(*page, content, "Shortcut", "Open Tarvello from anywhere.");
    shortcut_ = new HotKeyRow(text("Open Tarvello"), HotKeyRules::Slot::panel, store_,
                              callbacks_.shortcutRecording, content);
    shortcut->addWidget(shortcut_);
    page->addStretch(1);
    // Handed over only now that the content has its layout, which QScrollArea requires; the scroll
    // area owns the content from here on.
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    everything_ = FormParts::linkButton(text("Turn everything on"), this);
    connect(everything_, &QPushButton::clicked, this, [this] { turnEverythingOn(); });
    bar->addWidget(everything_);
    bar->addStretch(1);
    auto* later = FormParts::caption(text("You can change all of this later in Settings."), this);
    later->setWordWrap(false);
    bar->addWidget(later);
    bar->addSpacing(8);
    done_ = new QPushButton(text("Done"), this);
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, [this] {
        if (callbacks_.finish) callbacks_.finish();
    });
    bar->addWidget(done_);
    outer->addLayout(bar);

    // Changes made elsewhere, such as in the settings window, arrive by the same signal as the
    // view's own, so both windows can be open on one store. The direct call after it fills in the
    // starting state.
    connect(&store_, &SettingsStore::settingsChanged, this, [this] { refresh(); });
    refresh();
    // The keyboard starts on the first tick, so Tab walks the page from the top.
    ticks_.front().first->setFocus();
}

// The login switch comes last and goes through its own setOn(), as it has no step in the settings
// record. Running this again is harmless to the record: the steps set fixed values and append
// nothing.
void SetupView::turnEverythingOn() {
    for (SetupBindings::Step step : SetupBindings::everythingOnSteps()) {
        store_.update(step);
    }
    login_->setOn(true);
}

// `label` is the text before line breaks or ampersand handling. The fixed ticks are searched
// first, then the added folders, whose boxes are replaced when the list changes, so a returned
// pointer should not be kept.
QCheckBox* SetupView::tick(const QString& label) const {
    for (const auto& [box, read] : ticks_) {
        if (FormParts::unwrapped(box->text()) == label) return box;
    }
    for (QCheckBox* box : addedFolders_->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
        if (box->text() == OutsideText::onButton(label)) return box;
    return nullptr;
}

// Goes one way, from the record to the widgets, and stores nothing.
void SetupView::refresh() {
    const TarvelloSettings& settings = store_.settings();
    for (const auto& [box, read] : ticks_) {
        // Keeps setChecked() from sending `toggled` while the boxes are being brought into line;
        // signals come back at the end of each round.
        const QSignalBlocker quiet(box);
        box->setChecked(read(settings));
    }
    modelGroup_->setVisible(settings.questionSearch);
    showAddedFolders(SetupBindings::addedFolders(settings));
}

void SetupView::showAddedFolders(const std::vector<std::string>& folders) {
    // refresh() runs on any settings change. Leaving an unchanged list alone keeps its boxes, and
    // with them the keyboard focus.
    if (folders == shownFolders_) return;
    shownFolders_ = folders;
    // Made again from the list; a tick clicked now is still in its click, so it goes later.
    for (QCheckBox* box : addedFolders_->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
        // Hidden at once, because the old boxes live until the event loop runs again and would
        // otherwise show beside the new ones.
        box->hide();
        box->deleteLater();
    }
    for (const std::string& folder : folders) {
        // The folder as the settings window's rows show it: on one line, "&" shown.
        auto* box = new QCheckBox(OutsideText::onButton(OutsideText::line(folder)), addedFolders_);
        box->setChecked(true);
        // Captures the folder as stored, not the label: setFolder matches exact text, and the
        // label has been altered for display. Unticking removes every equal entry, after which the
        // changed list drops this box.
        connect(box, &QCheckBox::clicked, this, [this, folder](bool on) {
            TarvelloSettings probe = store_.settings();
            if (SetupBindings::setFolder(probe, folder, on))
                store_.update([folder, on](TarvelloSettings& s) { SetupBindings::setFolder(s, folder, on); });
        });
        addedFolders_->layout()->addWidget(box);
        box->show(); // the window may be showing already
    }
    // Hidden when empty, so the page's layout leaves no gap for it.
    addedFolders_->setVisible(!folders.empty());
}

} // namespace tarvello
