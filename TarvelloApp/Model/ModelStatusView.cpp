/*
 * Builds a fresh set of widgets for whatever state the model controller is in and sends clicks
 * back to the controller or the settings store. Each notice from the controller runs redraw(),
 * which drops the old widgets, picks one show method by the type of the state, and then fits the
 * new controls into the window's Tab order. The show methods fill `content_` and read the state
 * for themselves where they need more than one value, so they may run only from redraw(), once the
 * new `content_` has its layout. The texts and buttons reported to callers are read back from
 * those widgets.
 */
#include "Model/ModelStatusView.h"

#include "Localization/Localization.h"
#include "Model/ModelController.h"
#include "Platform/OutsideText.h"
#include "Shell/SettingsStore.h"
#include "Support/ByteCountText.h"
#include "Support/PercentFormat.h"
#include "Windows/FormParts.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvello {

using FormParts::text;

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

void useSmallFont(QWidget* widget) {
    // A font sized in pixels reports a point size of -1; it is left at its size, as there is
    // nothing to scale. Otherwise 10 points become 9.
    QFont font = widget->font();
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.9);
    widget->setFont(font);
}

// A row added to `column` with `spacing` pixels between its items (the style's own when -1).
QHBoxLayout* row(QVBoxLayout* column, int spacing = -1) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) layout->setSpacing(spacing);
    column->addLayout(layout);
    return layout;
}

} // namespace

ModelStatusView::ModelStatusView(ModelController& model, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings) {
    setObjectName(QStringLiteral("ModelStatus"));
    // Must exist before the first redraw(), which adds the content to it.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    observation_ = model_.observe([this] { redraw(); });
    connect(&settings_, &SettingsStore::settingsChanged, this, [this] {
        // The switch exists only while the offer is on show, hence the test. When setChecked()
        // does change it, `toggled` fires, but the handler in showOffer() finds the setting
        // already equal and stops there.
        if (metered_) metered_->setChecked(settings_.settings().modelAllowsExpensiveNetwork);
    });
    redraw();
}

void ModelStatusView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The controller ignores this while the model is installed or a download runs.
    model_.refresh();
}

// The old content is hidden at once, so that it takes no room beside the new one, but deleted only
// later: the redraw may have been set off by a click on one of its own buttons, which must outlive
// the handling of that click.
void ModelStatusView::redraw() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // Both point into the old content and would dangle once it is deleted; only showOffer() and
    // showProgress() set them again.
    metered_ = nullptr;
    progress_ = nullptr;
    content_ = new QWidget(this);
    // The show methods fetch this layout through `content_->layout()` and cast it unchecked, so it
    // has to stay a QVBoxLayout.
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column_->addWidget(content_);
    // The branches are chosen at compile time because `message` and `fraction` exist only in some
    // of the cases. The last branch takes every case not named before it, and showInstalled()
    // throws std::bad_variant_access for any but Installed.
    std::visit(
        [this](const auto& state) {
            using Case = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<Case, ModelController::Checking>) {
                showChecking();
            } else if constexpr (std::is_same_v<Case, ModelController::NotInstalled>) {
                showOffer();
            } else if constexpr (std::is_same_v<Case, ModelController::Unavailable> ||
                                 std::is_same_v<Case, ModelController::Failed>) {
                showMessage(state.message);
            } else if constexpr (std::is_same_v<Case, ModelController::Downloading>) {
                showProgress(state.fraction);
            } else {
                showInstalled();
            }
        },
        model_.state());
    placeInTabOrder();
    // A child made after its parent was shown would appear only at the next turn of the event loop.
    content_->show();
}

void ModelStatusView::placeInTabOrder() {
    // Controls made after the rest of the window would come last in the Tab order (after a
    // window's "Done"): they go where the block stands, after the last control before it.
    QWidget* anchor = previousInFocusChain();
    // Walks backwards to the nearest control that takes Tab and lies outside this view, which also
    // passes over old content still waiting to be deleted. Reaching the window itself means no
    // such control comes before the block, and the order is left as it is.
    while (anchor && anchor != window() && !((anchor->focusPolicy() & Qt::TabFocus) && !isAncestorOf(anchor)))
        anchor = anchor->previousInFocusChain();
    if (!anchor || anchor == window() || anchor == this) return;
    // Children come in the order they were made, so that order decides the Tab order: each control
    // is hung after the one before it, as in anchor, Download, switch.
    for (QWidget* control : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!(control->focusPolicy() & Qt::TabFocus)) continue;
        QWidget::setTabOrder(anchor, control);
        anchor = control;
    }
}

void ModelStatusView::showChecking() {
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    QHBoxLayout* line = row(column, 8);
    // Qt has no spinning indicator: a small busy bar stands in for it.
    auto* spinner = new QProgressBar(content_);
    // With minimum and maximum both 0, Qt shows the bar as busy instead of at a value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 10);
    line->addWidget(spinner, 0, Qt::AlignVCenter);
    auto* label = new QLabel(text("Checking what is available\u2026"), content_);
    line->addWidget(label, 0, Qt::AlignVCenter);
    line->addStretch(1);
}

void ModelStatusView::showOffer() {
    const auto& manifest = std::get<ModelController::NotInstalled>(model_.state()).manifest;
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    column->addWidget(FormParts::caption(
        qs(l10n::trf("%@, %@ to download, %@ license. It helps find the right file when you word a question "
                     "differently from the document. It is downloaded once from %@, checked against a "
                     "signature, and then runs on this computer, so nothing you search for leaves it. While "
                     "it works it uses about 150 MB of memory, and the first pass over your documents takes "
                     "some battery and time, so it runs only when the computer has power and is cool.",
                     // The catalogue's names, as names from outside are shown.
                     {OutsideText::line(manifest.name).toStdString(), manifest.sizeDescription(),
                      OutsideText::line(manifest.license).toStdString(),
                      OutsideText::line(model_.siteDomain()).toStdString()})),
        content_));
    QHBoxLayout* line = row(column);
    // The setting is read at the click, not when the button is made, so a switch changed in
    // between counts.
    auto* download = FormParts::button(
        qs(l10n::trf("Download %@", {manifest.sizeDescription()})),
        [this] { model_.download(settings_.settings().modelAllowsExpensiveNetwork); }, content_);
    line->addWidget(download, 0, Qt::AlignVCenter);
    metered_ = new QCheckBox(text("Allow on a phone hotspot or other metered connection"), content_);
    useSmallFont(metered_);
    // Set before the handler is connected, so that showing the stored value is not taken for an
    // edit.
    metered_->setChecked(settings_.settings().modelAllowsExpensiveNetwork);
    connect(metered_, &QCheckBox::toggled, this, [this](bool on) {
        if (settings_.settings().modelAllowsExpensiveNetwork == on) return;
        settings_.update([on](TarvelloSettings& s) { s.modelAllowsExpensiveNetwork = on; });
    });
    line->addWidget(metered_, 0, Qt::AlignVCenter);
    line->addStretch(1);
    if (!model_.canTellMeteredNetwork()) {
        column->addWidget(FormParts::caption(
            text("NetworkManager cannot be asked on this system whether a connection is metered, so this "
                 "switch has no effect here."),
            content_));
    }
}

// Serves both Unavailable and Failed. The button calls refresh() in either case; it does not start
// a failed download again by itself.
void ModelStatusView::showMessage(const std::string& message) {
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    QLabel* warning = FormParts::warningLine(content_);
    // Already in the user's language; it may carry what a server or the system said.
    FormParts::setWarning(warning, OutsideText::lines(message));
    column->addWidget(warning);
    QHBoxLayout* line = row(column);
    line->addWidget(FormParts::button(
        text("Try again"), [this] { model_.refresh(); }, content_));
    line->addStretch(1);
}

void ModelStatusView::showProgress(double fraction) {
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    QHBoxLayout* line = row(column, 8);
    progress_ = new QProgressBar(content_);
    progress_->setRange(0, 1000);
    // Counted in thousandths, so that the bar moves in finer steps than whole percents: 0.4567
    // gives 457. Clamping comes first, so 1.2 gives 1000 and not a value outside the range, which
    // the bar would ignore.
    progress_->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(220);
    line->addWidget(progress_, 1, Qt::AlignVCenter);
    auto* label = new QLabel(qs(percentformat::whole(fraction)), content_);
    // Digits of one width, so that the figure does not jitter while it counts up.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (font().pointSizeF() > 0) digits.setPointSizeF(font().pointSizeF() * 0.9);
    label->setFont(digits);
    // Keeps room for the text of a full download from the start; otherwise the label would widen
    // as the figure gains digits and push the bar and Cancel about.
    label->setMinimumWidth(QFontMetrics(digits).horizontalAdvance(qs(percentformat::whole(1.0))));
    line->addWidget(label, 0, Qt::AlignVCenter);
    auto* cancel = FormParts::linkButton(text("Cancel"), content_);
    connect(cancel, &QPushButton::clicked, this, [this] { model_.cancelDownload(); });
    line->addWidget(cancel, 0, Qt::AlignVCenter);
    line->addStretch(1);
}

void ModelStatusView::showInstalled() {
    const auto& installed = std::get<ModelController::Installed>(model_.state());
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    QHBoxLayout* line = row(column);
    auto* mark = new QLabel(QStringLiteral("\u2714"), content_);
    // texts() knows the tick by this name and leaves it out, so the two must change together.
    mark->setObjectName(QStringLiteral("InstalledMark"));
    mark->setStyleSheet(QStringLiteral("color: #2ea043;"));
    line->addWidget(mark, 0, Qt::AlignVCenter);
    auto* label = OutsideText::plain(new QLabel(content_));
    label->setText(OutsideText::line(
        l10n::trf("Installed, version %@, %@ on disk",
                  {installed.record.version, bytecount::fileStyle(installed.bytesOnDisk)})));
    line->addWidget(label, 0, Qt::AlignVCenter);
    line->addStretch(1);
    auto* remove = FormParts::button(
        text("Remove"), [this] { model_.remove(); }, content_);
    line->addWidget(remove, 0, Qt::AlignVCenter);
}

// Lists direct children in the order they were made, not by their place in the layout, so a show
// method has to create its widgets in reading order. The switch counts as a button here; progress
// bars add nothing.
QStringList ModelStatusView::texts() const {
    QStringList out;
    if (!content_) return out;
    for (QWidget* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* label = qobject_cast<QLabel*>(child)) {
            if (label->objectName() != QLatin1String("InstalledMark")) out << label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            out << button->text();
        }
    }
    return out;
}

// Matches the whole text exactly and returns the first hit. The switch is no QPushButton and is
// never found here. The pointer is good only until the next redraw() replaces the content.
QPushButton* ModelStatusView::button(const QString& title) const {
    if (!content_) return nullptr;
    for (auto* candidate : content_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (candidate->text() == title) return candidate;
    return nullptr;
}

} // namespace tarvello
