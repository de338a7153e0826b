#include "Panel/PanelView.h"

#include "Localization/Localization.h"
#include "Panel/FooterHints.h"
#include "Panel/Glyphs.h"
#include "Panel/PanelModifiers.h"
#include "Panel/PanelRowDelegate.h"
#include "Panel/PanelRows.h"
#include "Panel/RowIcons.h"
#include "Panel/TextLines.h"
#include "Platform/OutsideText.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvello {
namespace {

QString qtr(const char* english) {
    return QString::fromStdString(l10n::tr(english));
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// A hairline between the panel's sections.
class Divider final : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), withAlpha(palette().color(QPalette::WindowText), 0.11));
    }
};

// The capsule "Google" button of the search row.
class WebSearchButton final : public QAbstractButton {
  public:
    explicit WebSearchButton(QWidget* parent) : QAbstractButton(parent) {
        setText(qtr("Google"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        QFont label = font();
        label.setPixelSize(12);
        label.setWeight(QFont::Medium);
        setFont(label);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return QSize(9 + glyph + 4 + metrics.horizontalAdvance(text()) + 9,
                     std::max(glyph, metrics.height()) + 8);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath capsule;
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        // The secondary colour at 0.16: a light wash of the text colour, a little darker under the mouse.
        const double wash = isDown() ? 0.2 : (underMouse() ? 0.14 : 0.09);
        painter.fillPath(capsule, withAlpha(palette().color(QPalette::WindowText), wash));
        const QRectF glyphRect(9, (height() - glyph) / 2.0, glyph, glyph);
        Glyphs::paint(painter, glyphRect, Glyphs::Glyph::magnifier, palette().color(QPalette::WindowText));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(glyphRect.right() + 4, 0, width() - glyphRect.right() - 4 - 9, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }

  private:
    static constexpr int glyph = 11;
};

// The result list: padded inside its scroll area, never taking the keyboard focus.
class ResultList final : public QListView {
  public:
    explicit ResultList(QWidget* parent) : QListView(parent) {
        const int pad = PanelView::listPadding;
        setViewportMargins(pad, pad, pad, pad);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Answers are taller than the other rows.
        setUniformItemSizes(false);
        setMouseTracking(true);
        setContextMenuPolicy(Qt::CustomContextMenu);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setStyleSheet(
            QStringLiteral("QListView { background: transparent; }"
                           "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 1px; }"
                           "QScrollBar::handle:vertical { background: rgba(128,128,128,110);"
                           " border-radius: 3px; min-height: 28px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
                           " background: transparent; }"));
    }
};

QLabel* hintLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(PanelView::hintFont(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, withAlpha(palette.color(QPalette::WindowText), 0.55));
    label->setPalette(palette);
    return label;
}

} // namespace

QFont PanelView::hintFont(QFont base) {
    base.setPixelSize(11);
    return base;
}

const char* PanelView::placeholderText() {
    return l10n::textKey("Search files, apps, clipboard, math");
}

PanelView::PanelView(PanelModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("PanelView"));
    setFixedWidth(panelWidth);
    const QPalette base = palette();

    // The search row.
    auto* searchRow = searchRow_ = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 14, 16, 14);
    searchLayout->setSpacing(10);
    auto* magnifier = new QLabel(searchRow);
    magnifier->setFixedSize(20, 20);
    magnifier->setPixmap(
        Glyphs::icon(Glyphs::Glyph::magnifier, withAlpha(base.color(QPalette::WindowText), 0.55))
            .pixmap(QSize(20, 20), devicePixelRatioF()));
    field_ = new QLineEdit(searchRow);
    field_->setFrame(false);
    field_->setPlaceholderText(qtr(placeholderText()));
    field_->setAccessibleName(qtr("Search"));
    QFont searchFont = field_->font();
    searchFont.setPixelSize(22);
    field_->setFont(searchFont);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(fieldPalette);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    field_->installEventFilter(this);
    webSearch_ = new WebSearchButton(searchRow);
    webSearch_->setToolTip(qtr("Search Google for this in your browser (Shift+↩)"));
    webSearch_->hide();
    searchLayout->addWidget(magnifier);
    searchLayout->addWidget(field_, 1);
    searchLayout->addWidget(webSearch_);

    // The result list.
    listDivider_ = new Divider(this);
    rows_ = new PanelRows(
        RowIcons(base.color(QPalette::Highlight), withAlpha(base.color(QPalette::Text), 0.55)), this);
    list_ = new ResultList(this);
    list_->setModel(rows_);
    delegate_ = new PanelRowDelegate(rowWidth(), list_);
    list_->setItemDelegate(delegate_);

    // The explanation and the hint bar.
    explanationDivider_ = new Divider(this);
    explanation_ = new QLabel(this);
    explanation_->setWordWrap(true);
    explanation_->setTextFormat(Qt::PlainText);
    explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    explanation_->setContentsMargins(16, 8, 16, 8);
    QFont callout = explanation_->font();
    callout.setPixelSize(13);
    explanation_->setFont(callout);
    QPalette secondary = explanation_->palette();
    secondary.setColor(QPalette::WindowText, withAlpha(secondary.color(QPalette::WindowText), 0.62));
    explanation_->setPalette(secondary);
    hintDivider_ = new Divider(this);
    hints_ = new QWidget(this);
    auto* hintLayout = new QHBoxLayout(hints_);
    hintLayout->setContentsMargins(16, 8, 16, 8);
    hintLayout->setSpacing(14);
    hintLayout->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(searchRow);
    column->addWidget(listDivider_);
    column->addWidget(list_);
    column->addWidget(explanationDivider_);
    column->addWidget(explanation_);
    column->addWidget(hintDivider_);
    column->addWidget(hints_);

    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setQuery(text.toStdString()); });
    connect(webSearch_, &QAbstractButton::clicked, this, [this] {
        if (model_.googleSearch) model_.googleSearch(model_.query());
    });
    connect(list_, &QListView::clicked, this, &PanelView::rowClicked);
    connect(list_, &QListView::customContextMenuRequested, this, &PanelView::showContextMenu);

    model_.onChange = [this](PanelModel::Field field) { modelChanged(field); };
    field_->setText(QString::fromStdString(model_.query()));
    updateRows();
    updateExplanation();
    updateWebSearchButton();
}

PanelView::~PanelView() {
    model_.onChange = nullptr;
}

QAbstractButton* PanelView::webSearchButton() const {
    return webSearch_;
}

int PanelView::emptyHeight() const {
    return searchRow_->sizeHint().height();
}

void PanelView::focusSearchField() {
    field_->setFocus(Qt::OtherFocusReason);
    field_->deselect();
    field_->setCursorPosition(static_cast<int>(field_->text().size()));
}

void PanelView::modelChanged(PanelModel::Field field) {
    switch (field) {
    case PanelModel::Field::query: {
        const QString query = QString::fromStdString(model_.query());
        if (field_->text() != query) field_->setText(query);
        updateWebSearchButton();
        updateHints();
        break;
    }
    case PanelModel::Field::items:
        updateRows();
        break;
    case PanelModel::Field::selected:
        updateSelection();
        break;
    case PanelModel::Field::explanation:
        updateExplanation();
        break;
    case PanelModel::Field::focusTick:
        focusSearchField();
        // Once more after the window has taken the focus it is being given.
        QTimer::singleShot(0, this, [this] { focusSearchField(); });
        break;
    }
}

void PanelView::updateRows() {
    rows_->setRows(model_.items());
    const bool any = !model_.items().empty();
    listDivider_->setVisible(any);
    list_->setVisible(any);
    hintDivider_->setVisible(any);
    hints_->setVisible(any);
    updateExplanation();
    updateSelection();
    fitList();
}

void PanelView::fitList() {
    if (model_.items().empty()) return;
    // The list's maximum: 416 points, or eight rows of one line each where their fonts make
    // them taller (a long answer takes two lines and does not count its second).
    int content = 2 * listPadding;
    int eightLines = 2 * listPadding;
    for (int row = 0; row < rows_->rowCount(); ++row) {
        const QModelIndex index = rows_->index(row);
        content += PanelRowDelegate::rowHeight(index, list_->font(), shownRowWidth());
        if (row < rowsInFullList)
            eightLines += PanelRowDelegate::rowHeight(PanelRowDelegate::lineHeights(index, list_->font()));
    }
    const int full = std::max(maximumListHeight, eightLines);
    // What the rest of the panel takes: the search row, the dividers, the explanation and the
    // hint bar. The list keeps room for one row at least.
    int rest = emptyHeight() + 2 + hintBarHeight();
    if (explanation_->isVisibleTo(this)) rest += 1 + explanation_->heightForWidth(width_);
    const int smallest = 2 * listPadding + PanelRowDelegate::rowHeight(list_->font());
    const int room = room_ == QWIDGETSIZE_MAX ? full : std::max(smallest, room_ - rest);
    list_->setFixedHeight(std::min({content, full, room}));
}

int PanelView::hintBarHeight() const {
    const QMargins margins = hints_->layout()->contentsMargins();
    int line = QFontMetrics(hintFont(font())).height();
    for (const QString& text : hintTexts())
        line = std::max(line, TextLines::lineHeight(text, hintFont(font())));
    return margins.top() + line + margins.bottom();
}

int PanelView::smallestHeight() const {
    constexpr int rows = 3;
    return emptyHeight() + 2 + 2 * listPadding + rows * PanelRowDelegate::rowHeight(list_->font()) +
           hintBarHeight();
}

void PanelView::setRoom(int height) {
    room_ = height;
    fitList();
}

void PanelView::setWidthRoom(int width) {
    const int wanted = std::clamp(width, 1, panelWidth);
    if (wanted == width_) return;
    width_ = wanted;
    setFixedWidth(width_);
    // Answers wrap at the new width: the rows are measured again.
    delegate_->setRowWidth(shownRowWidth());
    list_->doItemsLayout();
    fitList();
}

void PanelView::updateSelection() {
    const std::int64_t selected = model_.selected();
    rows_->setSelected(selected);
    if (selected >= 0 && selected < static_cast<std::int64_t>(model_.items().size()))
        list_->scrollTo(rows_->index(static_cast<int>(selected)), QAbstractItemView::EnsureVisible);
    updateHints();
}

int PanelView::rowWidth() {
    return panelWidth - 2 * listPadding;
}

int PanelView::shownRowWidth() const {
    return width_ - 2 * listPadding;
}

QStringList PanelView::hintTexts() const {
    QStringList texts;
    for (int i = 0; i < hints_->layout()->count(); ++i)
        if (const auto* label = qobject_cast<QLabel*>(hints_->layout()->itemAt(i)->widget()))
            texts << label->text();
    return texts;
}

void PanelView::updateHints() {
    const PanelModel::Rows& items = model_.items();
    const std::int64_t selected = model_.selected();
    if (selected < 0 || selected >= static_cast<std::int64_t>(items.size())) return;
    const RowKind kind = rowKind(items[static_cast<std::size_t>(selected)]);
    QStringList texts;
    for (const std::string& hint : FooterHints::forKind(kind, model_.canSearchGoogle()))
        texts << QString::fromStdString(hint);
    if (texts == hintTexts()) return;

    auto* layout = static_cast<QHBoxLayout*>(hints_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& text : texts)
        layout->addWidget(hintLabel(text, hints_));
    layout->addStretch(1);
    fitList();
}

void PanelView::updateExplanation() {
    const bool shown = model_.explanation().has_value() && !model_.items().empty();
    // The explanation quotes words of the query and names: one paragraph that none can turn.
    explanation_->setText(shown ? OutsideText::line(*model_.explanation()) : QString());
    explanationDivider_->setVisible(shown);
    explanation_->setVisible(shown);
    fitList();
}

void PanelView::updateWebSearchButton() {
    webSearch_->setVisible(model_.canSearchGoogle());
    webSearch_->setAccessibleName(OutsideText::line(l10n::trf("Search Google for %@", {model_.query()})));
}

void PanelView::rowClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    model_.select(index.row());
    model_.runSelected(PanelModifiers::flags(QGuiApplication::keyboardModifiers()));
}

std::unique_ptr<QMenu> PanelView::contextMenu(int row) {
    if (row < 0 || row >= static_cast<int>(model_.items().size())) return nullptr;
    const Suggestion item = model_.items()[static_cast<std::size_t>(row)];
    if (!std::holds_alternative<Suggestion::File>(item.payload)) return nullptr;

    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(qtr("Why this result?"), this, [this, row] {
        model_.select(row);
        model_.explainSelected();
    });
    menu->addAction(qtr("Hide this result"), this, [this, row] {
        model_.select(row);
        model_.hideSelected();
    });
    menu->addAction(qtr("Leave this folder out of search"), this, [this, item] {
        if (model_.leaveOutFolder) model_.leaveOutFolder(item);
        model_.refresh();
    });
    return menu;
}

void PanelView::showContextMenu(const QPoint& position) {
    const QModelIndex index = list_->indexAt(position);
    if (!index.isValid()) return;
    if (auto menu = contextMenu(index.row())) menu->exec(list_->viewport()->mapToGlobal(position));
}

bool PanelView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool PanelView::handleKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Down:
        model_.move(+1);
        return true;
    case Qt::Key_Up:
        model_.move(-1);
        return true;
    case Qt::Key_Escape:
        if (model_.close) model_.close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat()) model_.runSelected(PanelModifiers::flags(modifiers));
        return true;
    case Qt::Key_Backspace:
        if (!command) return false; // the field deletes as usual
        if (!event->isAutoRepeat()) model_.hideSelected();
        return true;
    case Qt::Key_N:
        if (!control) return false;
        if (!event->isAutoRepeat()) model_.move(+1);
        return true;
    case Qt::Key_P:
        if (!control) return false;
        if (!event->isAutoRepeat()) model_.move(-1);
        return true;
    default:
        return false;
    }
}

} // namespace tarvello
