#include "Panel/ActionToast.h"

#include "Panel/Announcer.h"
#include "Panel/Glyphs.h"
#include "Panel/RoundedWindow.h"
#include "Panel/TextLines.h"
#include "Support/Text.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace tarvello {
namespace {

constexpr int inset = 14;
constexpr int spacing = 10;
constexpr int iconSize = 22;
constexpr int cornerRadius = 12;
constexpr int topGap = 24;
// The room left between a card placed beside a window and that window.
constexpr int sideGap = 12;
// A window just shown may not have its title bar yet: the window manager adds it above, or
// keeps the frame where the window asked to be and moves the window down by the title bar.
constexpr int titleBarRoom = 40;

// The places of a card of `size` on a screen whose free area is `available`, in order of
// preference: centred near the top, centred near the bottom, then the corners.
std::vector<QRect> places(const QRect& available, const QSize& size) {
    const int top = available.top() + topGap;
    const int centre = available.x() + (available.width() - size.width()) / 2;
    const int left = available.x() + topGap;
    const int right = available.right() + 1 - topGap - size.width();
    const int bottom = available.bottom() + 1 - topGap - size.height();
    return {QRect({centre, top}, size), QRect({centre, bottom}, size), QRect({right, top}, size),
            QRect({left, top}, size),   QRect({right, bottom}, size),  QRect({left, bottom}, size)};
}

QScreen* screenUnderPointer() {
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

} // namespace

// The card itself: an icon beside the title and the optional detail.
class ToastWindow final : public QWidget {
  public:
    explicit ToastWindow(std::function<void()> dismiss)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus),
          dismiss_(std::move(dismiss)) {
        setObjectName(QStringLiteral("ActionToast"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        RoundedWindow::prepare(*this);

        icon_ = new QLabel(this);
        icon_->setFixedSize(iconSize, iconSize);
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);

        title_ = new QLabel(this);
        QFont titleFont = font();
        titleFont.setPixelSize(14);
        titleFont.setWeight(QFont::DemiBold);
        title_->setFont(titleFont);
        title_->setAttribute(Qt::WA_TransparentForMouseEvents);
        title_->setTextFormat(Qt::PlainText);

        detail_ = new QLabel(this);
        detail_->setTextFormat(Qt::PlainText);
        detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        detail_->setCursor(Qt::IBeamCursor);
        // The label's own menu would copy the lines as wrapped; this one copies the text.
        detail_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(detail_, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& at) { showCopyMenu(detail_->mapToGlobal(at)); });
        QPalette secondary = detail_->palette();
        QColor text = secondary.color(QPalette::WindowText);
        text.setAlphaF(0.62f);
        secondary.setColor(QPalette::WindowText, text);
        detail_->setPalette(secondary);
        detail_->installEventFilter(this);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->addWidget(title_);
        texts->addWidget(detail_);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(inset, inset, inset, inset);
        row->setSpacing(spacing);
        row->addWidget(icon_, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
        row->setSizeConstraint(QLayout::SetFixedSize);
    }

    // What the card says, and the widest it was laid out for.
    struct Content {
        QString title;
        QString detail;
        bool failed = false;
        ActionToast::Detail kind = ActionToast::Detail::output;
        int widest = ActionToast::maximumWidth;
    };
    Content content() const { return content_; }
    void restore(const Content& content) {
        setContent(content.title, content.detail, content.failed, content.kind, content.widest);
    }

    // Lays out the texts for a card at most `widest` wide and returns the card's size.
    QSize setContent(const QString& title, const QString& detail, bool failed, ActionToast::Detail kind,
                     int widest) {
        content_ = {title, detail, failed, kind, widest};
        QFont detailFont = kind == ActionToast::Detail::output
                               ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                               : font();
        detailFont.setPixelSize(12);
        detail_->setFont(detailFont);
        const QColor none;
        icon_->setPixmap(Glyphs::icon(failed ? Glyphs::Glyph::failure : Glyphs::Glyph::success, none)
                             .pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
        const int chrome = 2 * inset + iconSize + spacing;
        const int natural = std::max(TextLines::naturalWidth(title, title_->font()),
                                     detail.isEmpty() ? 0 : TextLines::naturalWidth(detail, detail_->font()));
        const int width =
            std::clamp(chrome + natural + 1, ActionToast::minimumWidth,
                       std::clamp(widest, ActionToast::minimumWidth, ActionToast::maximumWidth));
        const int textWidth = width - chrome;
        // A card made narrower to stay beside a window takes more lines, so that it shows as much
        // as a card of the full width.
        auto lines = [&](int atFullWidth) {
            const int full = ActionToast::maximumWidth - chrome;
            return (atFullWidth * full + textWidth - 1) / textWidth;
        };
        title_->setText(TextLines::wrapped(title, title_->font(), textWidth, lines(ActionToast::titleLines)));
        title_->setFixedWidth(textWidth);
        detailText_ = detail;
        detail_->setText(
            TextLines::wrapped(detail, detail_->font(), textWidth, lines(ActionToast::detailLines)));
        detail_->setFixedWidth(textWidth);
        detail_->setVisible(!detail.isEmpty());
        setAccessibleName(title);
        setAccessibleDescription(detail);
        layout()->activate();
        adjustSize();
        return size();
    }

    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }

    // The detail as written of what is selected in it; all of it when nothing is.
    QString selectedDetail() const {
        if (!detail_->hasSelectedText()) return detailText_;
        return TextLines::copied(detailText_, detail_->text(), detail_->selectionStart(),
                                 detail_->selectedText().size());
    }

    // Starts the time until the card hides itself again: `shownFor` from now.
    void restartTime() {
        if (shownFor.count() > 0) hideTimer.start(shownFor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor fill = palette().color(QPalette::Window);
        if (testAttribute(Qt::WA_TranslucentBackground)) fill.setAlphaF(0.97f);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.16f);
        RoundedWindow::paintCard(painter, QRectF(rect()), cornerRadius, fill, border);
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        RoundedWindow::updateShape(*this, cornerRadius);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) dismiss_();
    }

    // A click on the detail dismisses too, unless it selected some of the text. While the
    // text is being selected the card stays; once selected it stays its whole time again, so
    // that the selection can be copied.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == detail_ && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            hideTimer.stop();
        if (watched == detail_ && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const bool selecting = detail_->hasSelectedText();
            if (!selecting) {
                dismiss_();
                return true;
            }
            restartTime();
            // The label hands the lines as wrapped to the selection others paste with the
            // middle button; the text as written replaces them once it has.
            QTimer::singleShot(0, this, [this] {
                QClipboard* clipboard = QGuiApplication::clipboard();
                if (clipboard->supportsSelection() && detail_->hasSelectedText())
                    clipboard->setText(selectedDetail(), QClipboard::Selection);
            });
        }
        return QWidget::eventFilter(watched, event);
    }

  private:
    // Qt's own words for copying, in the language of its translations.
    void showCopyMenu(const QPoint& at) {
        hideTimer.stop();
        QMenu menu(this);
        QAction* copy = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"));
        QAction* all = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"));
        if (QAction* chosen = menu.exec(at); chosen == copy)
            QGuiApplication::clipboard()->setText(selectedDetail());
        else if (chosen == all)
            detail_->setSelection(0, int(detail_->text().size()));
        restartTime();
    }

    std::function<void()> dismiss_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QString detailText_;
    Content content_;

  public:
    QTimer hideTimer;
    // How long the card shows before it hides itself.
    std::chrono::milliseconds shownFor{0};
};

ActionToast::ActionToast(std::shared_ptr<Announcer> announcer, Timing timing)
    : announcer_(std::move(announcer)), timing_(timing) {}

ActionToast::~ActionToast() = default;

void ActionToast::show(const std::string& title, const std::string& detail, bool failed, Detail kind) {
    present(title, detail, failed, kind, false);
}

bool ActionToast::showBesideWindows(const std::string& title, const std::string& detail, bool failed,
                                    Detail kind) {
    return present(title, detail, failed, kind, true);
}

bool ActionToast::present(const std::string& title, const std::string& detail, bool failed, Detail kind,
                          bool besideOnly) {
    if (!window_) {
        window_ = std::make_unique<ToastWindow>([this] { hide(); });
        window_->hideTimer.setSingleShot(true);
        window_->hideTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&window_->hideTimer, &QTimer::timeout, window_.get(), [this] { hide(); });
    }

    // Names and messages from outside (a file name, what an opener printed) can neither add
    // lines to the title nor turn any text around.
    const QString titleText = QString::fromStdString(text::shownOnOneLine(title));
    const QString detailText = QString::fromStdString(text::shownAsLines(detail));
    auto sizeFor = [&](int widest) {
        return window_->setContent(titleText, detailText, failed, kind, widest);
    };
    if (QScreen* screen = screenUnderPointer()) {
        std::vector<QRect> windows;
        for (const QWidget* widget : QApplication::topLevelWidgets())
            if (widget != window_.get() && widget->isVisible() && widget->isWindow())
                windows.push_back(widget->frameGeometry().adjusted(0, -titleBarRoom, 0, titleBarRoom));
        // Laying the card out for its places changes the card: one showing keeps what it says.
        const ToastWindow::Content before = window_->content();
        const std::optional<QRect> beside = placeBeside(screen->availableGeometry(), sizeFor, windows);
        if (!beside && besideOnly) {
            if (window_->isVisible()) window_->restore(before);
            return false;
        }
        const QRect place = beside ? *beside : placement(screen->availableGeometry(), sizeFor, windows);
        // The last layout asked for may have been one that was not taken.
        if (window_->size() != place.size()) sizeFor(place.width());
        window_->move(place.topLeft());
    } else {
        sizeFor(maximumWidth);
    }
    // The window's name is its title too, for tools that list windows by name.
    window_->setWindowTitle(titleText);
    window_->show();

    if (announcer_)
        announcer_->announce((titleText + QStringLiteral(". ") + detailText).toStdString(),
                             AnnouncementPriority::high);
    window_->shownFor = failed ? timing_.failure : timing_.success;
    window_->restartTime();
    return true;
}

std::optional<QRect> ActionToast::placeBeside(const QRect& available,
                                              const std::function<QSize(int widest)>& sizeFor,
                                              const std::vector<QRect>& windows) {
    auto covers = [&](const QRect& card) {
        return std::any_of(windows.begin(), windows.end(),
                           [&](const QRect& window) { return card.intersects(window); });
    };
    const int top = available.top() + topGap;
    const QSize size = sizeFor(maximumWidth);
    for (const QRect& place : places(available, size))
        if (!covers(place)) return place;

    // A window too wide for any of them (a setup window as tall as the screen leaves strips on
    // its sides): a narrower card in a top corner beside the windows, on the wider side.
    QRect shown;
    for (const QRect& window : windows)
        shown |= window.intersected(available);
    const int leftRoom = shown.left() - sideGap - (available.x() + topGap);
    const int rightRoom = available.right() + 1 - topGap - (shown.right() + 1) - sideGap;
    const int room = std::min(std::max(leftRoom, rightRoom), maximumWidth);
    if (room >= minimumWidth) {
        const QSize narrower = sizeFor(room);
        const int x = rightRoom >= leftRoom ? available.right() + 1 - topGap - narrower.width()
                                            : available.x() + topGap;
        const QRect beside({x, top}, narrower);
        if (!covers(beside)) return beside;
    }
    return std::nullopt;
}

QRect ActionToast::placement(const QRect& available, const std::function<QSize(int widest)>& sizeFor,
                             const std::vector<QRect>& windows) {
    if (const auto beside = placeBeside(available, sizeFor, windows)) return *beside;
    // Else the full card where it covers least, the first of equals.
    auto covered = [&](const QRect& card) {
        long long area = 0;
        for (const QRect& window : windows) {
            const QRect overlap = card.intersected(window);
            if (!overlap.isEmpty()) area += static_cast<long long>(overlap.width()) * overlap.height();
        }
        return area;
    };
    const std::vector<QRect> full = places(available, sizeFor(maximumWidth));
    QRect best = full.front();
    long long least = covered(best);
    for (const QRect& place : full) {
        const long long area = covered(place);
        if (area < least) {
            best = place;
            least = area;
        }
    }
    return best;
}

void ActionToast::hide() {
    if (!window_) return;
    window_->hideTimer.stop();
    window_->hide();
}

bool ActionToast::isVisible() const {
    return window_ && window_->isVisible();
}

QWidget* ActionToast::window() const {
    return window_.get();
}

std::chrono::milliseconds ActionToast::pendingHide() const {
    if (!window_ || !window_->hideTimer.isActive()) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(window_->hideTimer.remainingTime());
}

} // namespace tarvello
