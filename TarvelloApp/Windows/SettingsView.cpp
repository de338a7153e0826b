/*
 * Builds the settings window as one scrolling form and keeps its controls in step with the
 * settings store. The constructor completes the callbacks, has each build method add its section,
 * connects the store's signals and then refreshes for the first time. A build method registers a
 * refresher for what it shows from the settings; refresh() runs them all whenever the store
 * reports a change. In the other direction, a bound control edits the store's settings and saves
 * them, and does not touch other controls itself. During an import the form is disabled and a
 * notice stands above it.
 */
#include "Windows/SettingsView.h"

#include "Localization/Localization.h"
#include "Localization/TarvelloLanguages.h"
#include "Platform/Linux/LinuxApplicationFolders.h"
#include "Platform/Linux/LinuxPathTest.h"
#include "Platform/OutsideText.h"
#include "Shell/SettingsStore.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "Windows/FormParts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tarvello {

using FormParts::text;

SettingsView::SettingsView(SettingsStore& store, Callbacks callbacks, std::string status, QWidget* parent)
    : QWidget(parent), store_(store), callbacks_(std::move(callbacks)),
      random_(std::make_unique<SystemRandomSource>()) {
    // The gaps in the callbacks are filled before any section is built, because the folder rows
    // and addAlias() dereference these two without a test.
    if (!callbacks_.paths)
        callbacks_.paths = std::make_shared<LinuxPathTest>(LinuxPathTest::fromEnvironment());
    if (!callbacks_.applicationFolders)
        callbacks_.applicationFolders =
            std::make_shared<LinuxApplicationFolders>(LinuxApplicationFolders::fromEnvironment());
    if (callbacks_.home.empty()) callbacks_.home = paths::homeFolder();
    resize(width, height);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // While an import is being saved no edit is made beside it: the form is shut and says why.
    importing_ = new QLabel(this);
    importing_->setObjectName(QStringLiteral("ImportingNotice"));
    importing_->setWordWrap(true);
    importing_->setContentsMargins(16, 12, 16, 0);
    // Translators: Shown at the top of the settings window while imported settings are being
    // saved; the settings cannot be changed until then.
    importing_->setText(text("Importing settings… They can be changed again once they are saved."));
    importing_->hide();
    outer->addWidget(importing_);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("SettingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling the content has to fit the width, which is why long switch labels
    // are wrapped in boundSwitch().
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content_ = content;
    form_ = new QVBoxLayout(content);
    form_->setContentsMargins(16, 16, 16, 16);
    form_->setSpacing(14);

    // A beta translation in use is said first, in the warning colour.
    if (TarvelloLanguages::betaLanguage({l10n::language()})) {
        auto* beta = new QLabel(QString::fromStdString(TarvelloLanguages::betaNotice()), content);
        beta->setObjectName(QStringLiteral("BetaNotice"));
        beta->setWordWrap(true);
        FormParts::useWarningColour(beta);
        form_->addWidget(beta);
    }
    // The order of these calls is the order of the sections on screen.
    buildSearch();
    buildQuestions();
    buildFolders();
    // Possible only after buildFolders(), which creates the status line.
    status_->setText(OutsideText::line(status));
    buildClipboard();
    buildSnippets();
    buildAliases();
    buildActions();
    buildScripts();
    buildWebSearches();
    buildSettingsFile();
    // Must stay the last item: appendSection() counts on it.
    form_->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    connect(&store_, &SettingsStore::settingsChanged, this, [this] { refresh(); });
    connect(&store_, &SettingsStore::importingChanged, this, [this] { showImporting(); });
    // Gives the controls their first values; without it they would show defaults until the store
    // next changed.
    refresh();
    // An import may already be under way when the window is opened, and then no signal announces
    // its start.
    showImporting();
}

void SettingsView::showImporting() {
    const bool importing = store_.importing();
    importing_->setVisible(importing);
    // Disables every control of the form at once. The notice is outside this widget and stays
    // readable. Enabling it again leaves alone a control that was disabled on its own, such as the
    // switch for finding files by meaning.
    content_->setEnabled(!importing);
}

SettingsView::~SettingsView() = default;

// Gives the box a QVBoxLayout, and the build methods cast box->layout() to that type without a
// check. Another kind of layout here would break them.
QGroupBox* SettingsView::section(const char* title) {
    auto* box = new QGroupBox(text(title));
    new QVBoxLayout(box);
    form_->addWidget(box);
    sections_.push_back(box);
    return box;
}

// For use once the constructor is done. With 12 items the stretch has index 11, and the new widget
// takes that index and pushes the stretch to 12.
void SettingsView::appendSection(QWidget* added) {
    // Before the stretch that keeps the form at the top.
    form_->insertWidget(form_->count() - 1, added);
    if (auto* box = qobject_cast<QGroupBox*>(added)) sections_.push_back(box);
}

std::vector<QGroupBox*> SettingsView::sections() const {
    return sections_;
}

// Takes the English text and translates it; the other overload expects a label that is ready to
// show.
QCheckBox* SettingsView::boundSwitch(QVBoxLayout* layout, const char* label, Read read, Write write) {
    return boundSwitch(layout, text(label), std::move(read), std::move(write));
}

QCheckBox* SettingsView::boundSwitch(QVBoxLayout* layout, const QString& label, Read read, Write write) {
    auto* box = new QCheckBox;
    // Room beside the box inside a section, less the scroll bar.
    box->setText(FormParts::wrapped(label, box->fontMetrics(), width - 130));
    // Listens to clicked, which setChecked() does not send, so only the user's own action leads to
    // a save.
    connect(box, &QCheckBox::clicked, this, [this, write](bool on) {
        TarvelloSettings settings = store_.settings();
        if (write(settings, on)) {
            store_.setSettings(settings);
        } else {
            // The edit was refused, but the click has already changed the tick: refreshing sets it
            // back to what is stored.
            refresh();
        }
    });
    refreshers_.push_back([box, read](const TarvelloSettings& s) {
        const QSignalBlocker quiet(box);
        box->setChecked(read(s));
    });
    layout->addWidget(box);
    return box;
}

QSpinBox* SettingsView::boundStepper(QVBoxLayout* layout, const char* format, int minimum, int maximum,
                                     int step, std::function<int(const TarvelloSettings&)> read,
                                     std::function<void(TarvelloSettings&, int)> write) {
    auto* stepper = new QSpinBox;
    stepper->setRange(minimum, maximum);
    stepper->setSingleStep(step);
    // A typed number counts once it is complete: 365 gives one change and one save, not one each
    // for 3, 36 and 365.
    stepper->setKeyboardTracking(false);
    // The number stands where the localised text has "%lld"; the words around it take the
    // form of the value shown ("1 day", "2 days").
    auto label = [stepper, format](int value) {
        const QString whole = QString::fromStdString(l10n::trCounted(format, {std::int64_t(value)}));
        const qsizetype at = whole.indexOf(QStringLiteral("%lld"));
        // A text without the placeholder leaves prefix and suffix as they are.
        if (at < 0) return;
        stepper->setPrefix(whole.left(at));
        // Skips the four characters of "%lld". "Delete after %lld days" gives the prefix "Delete
        // after " and the suffix " days".
        stepper->setSuffix(whole.mid(at + 4));
    };
    label(minimum);
    connect(stepper, &QSpinBox::valueChanged, this, [this, write, label](int value) {
        label(value);
        store_.update([write, value](TarvelloSettings& s) { write(s, value); });
    });
    refreshers_.push_back([stepper, read, label](const TarvelloSettings& s) {
        // Without the blocker setValue() would send valueChanged and write to the store in the
        // middle of a refresh.
        const QSignalBlocker quiet(stepper);
        stepper->setValue(read(s));
        // The blocked signal does not update the words, so it is done here, from the value the box
        // really took. With a range up to 1000, a stored 5000 shows as 1000, and the store keeps
        // 5000 until the user changes the number.
        label(stepper->value());
    });
    layout->addWidget(stepper, 0, Qt::AlignLeft);
    return stepper;
}

void SettingsView::refresh() {
    const TarvelloSettings& settings = store_.settings();
    for (const auto& refresher : refreshers_)
        refresher(settings);
    for (QWidget* row : questionRows_)
        row->setVisible(settings.questionSearch);
    refreshPassages();
}

// An absent callback and an empty summary are treated alike: both show the general explanation.
void SettingsView::refreshPassages() {
    const std::string summary = callbacks_.passageSummary ? callbacks_.passageSummary() : std::string();
    passages_->setText(summary.empty() ? text("Documents are read in the background after each scan, newest "
                                              "first. Nothing is read while the computer is hot or on a low "
                                              "battery.")
                                       : OutsideText::line(summary));
}

void SettingsView::showEvent(QShowEvent* event) {
    // The summary can change without any setting changing, so it is asked for again each time the
    // window is shown.
    refreshPassages();
    QWidget::showEvent(event);
}

void SettingsView::setStatus(const std::string& status) {
    status_->setText(OutsideText::line(status));
    refreshPassages();
}

void SettingsView::setReport(const QString& report) {
    report_->setText(report);
    // An empty report hides the line, so it takes no room in the form.
    report_->setVisible(!report.isEmpty());
}

void SettingsView::checkIndex() {
    // Set before the check starts: an answer that came during the call would otherwise be
    // overwritten.
    setReport(text("Checking\u2026"));
    // The window may be gone when the answer arrives. The pointer is null by then, and the answer
    // is dropped.
    QPointer<SettingsView> self(this);
    const bool running = callbacks_.checkIndex && callbacks_.checkIndex([self](IndexHealth health) {
        if (self) self->setReport(OutsideText::line(health.summary()));
    });
    // Reached when there is no callback or it returns false; this then replaces "Checking…".
    if (!running) setReport(text("The index is not running yet, so it cannot be checked."));
}

QString SettingsView::indexReport() const {
    return report_->text();
}
QString SettingsView::statusLine() const {
    return status_->text();
}
QString SettingsView::passageLine() const {
    return passages_->text();
}
QString SettingsView::aliasProblem() const {
    return aliasProblem_->text();
}
QString SettingsView::snippetProblem() const {
    return snippetProblem_->text();
}
QString SettingsView::searchProblem() const {
    return searchProblem_->text();
}

// Compares with the placeholder as shown, so the caller passes the translated text. The first
// match is returned, or null if there is none. The snippet's text field is not a QLineEdit and is
// not found this way.
QLineEdit* SettingsView::field(const QString& placeholder) const {
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        if (edit->placeholderText() == placeholder) return edit;
    }
    return nullptr;
}

} // namespace tarvello
