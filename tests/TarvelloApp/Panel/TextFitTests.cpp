// Every text of a place with a fixed width fits it in every shipped language, laid out in the
// font the program draws it with, with a tenth to spare: users' fonts are often a little wider
// than the one the tests have. The texts come from the places themselves (the panel's hint
// list and placeholder, the buttons a view shows, the notice a toast carries), so texts
// added later are measured too.
#include "Engine/StatusLine.h"
#include "Localization/Localization.h"
#include "Model/ModelStatusView.h"
#include "Panel/ActionToast.h"
#include "Panel/FooterHints.h"
#include "Panel/PanelView.h"
#include "Panel/TextLines.h"
#include "Shell/AppDelegate.h"
#include "Shell/SettingsStore.h"
#include "Shell/StatusMenu.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/Model/ModelTestSupport.h"
#include "TarvelloApp/Panel/PanelTestSupport.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "Windows/FormParts.h"
#include "Windows/SettingsView.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarvello {
namespace {

constexpr double spare = 1.1; // a tenth more than the text needs in our font

const std::vector<const char*> languages = {"en", "de", "ja", "zh-Hans"};

QString qtr(const char* english) {
    return QString::fromStdString(l10n::tr(english));
}

// The width a text needs in `font`, with the spare tenth.
double needed(const QString& text, const QFont& font) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text) * spare);
}

class TextFit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::qtTestApp(); }
    void TearDown() override { l10n::setLanguage("en"); }
};

TEST_F(TextFit, TheFontsOfEveryLanguageAreThere) {
    // Without a font for the script, widths are those of empty boxes and the test below
    // proves nothing ("fonts-noto-cjk" in scripts/install-deps.sh).
    const QFont font;
    const QFontMetrics metrics(font);
    EXPECT_TRUE(metrics.inFont(QChar(u'a')));
    EXPECT_NE(metrics.horizontalAdvance(QStringLiteral("iiii")),
              metrics.horizontalAdvance(QStringLiteral("WWWW")));
    EXPECT_TRUE(QFontMetrics(QFont(QStringLiteral("Noto Sans CJK JP"))).inFontUcs4(U'検'));
    EXPECT_TRUE(QFontMetrics(QFont(QStringLiteral("Noto Sans CJK SC"))).inFontUcs4(U'设'));
}

TEST_F(TextFit, PanelPlaceholderAndHintBar) {
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        l10n::setLanguage(language);
        testing::PanelFixture fixture;
        fixture.controller.show();
        PanelView* view = fixture.controller.view();
        ASSERT_NE(view, nullptr);
        view->layout()->activate();

        // The placeholder: the field's text rectangle, as the line edit computes it.
        QLineEdit* field = view->searchField();
        QStyleOptionFrame option;
        option.initFrom(field);
        option.rect = field->contentsRect();
        option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QRect textRect = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field) -
                               field->textMargins();
        const QString placeholder = qtr(PanelView::placeholderText());
        EXPECT_EQ(field->placeholderText(), placeholder);
        const int horizontalMargin = 2; // QLineEdit's own inset on each side
        EXPECT_LE(needed(placeholder, field->font()), textRect.width() - 2 * horizontalMargin)
            << placeholder.toStdString();

        // The hint bar: the hints of each kind of row side by side in their labels' font.
        QWidget* bar = view->hintBar();
        const QFont hintFont = PanelView::hintFont(bar->font());
        auto* row = qobject_cast<QHBoxLayout*>(bar->layout());
        ASSERT_NE(row, nullptr);
        const QMargins margins = row->contentsMargins();
        for (const RowKind kind :
             {RowKind::file, RowKind::copy, RowKind::open, RowKind::run, RowKind::search, RowKind::hint}) {
            const std::vector<std::string> hints = FooterHints::forKind(kind, true);
            double total = row->spacing() * double(hints.size() - 1);
            std::string shown;
            for (const std::string& hint : hints) {
                total += needed(QString::fromStdString(hint), hintFont);
                shown += hint + " | ";
            }
            EXPECT_LE(total, PanelView::panelWidth - margins.left() - margins.right()) << shown;
        }
    }
}

TEST_F(TextFit, ButtonsKeepRoomOnBothSidesOfTheirText) {
    // The model section's "Try again" in each language: wide enough for its text, a tenth more
    // and the side padding.
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        l10n::setLanguage(language);
        testing::ModelWorld world;
        world.publishModel();
        world.serveText(503, "busy");
        auto main = std::make_shared<testing::HeldMainExecutor>();
        testing::HeldJobs jobs;
        ModelController::Services services;
        services.main = main;
        services.fetches = jobs.runner();
        services.installs = jobs.runner();
        ModelController controller(world.downloader, world.manifestAddress(), services);
        testing::TempFolder folder;
        DefaultsStore defaults(folder.file("defaults.json"));
        SettingsStore store(defaults);
        QWidget window;
        auto* view = new ModelStatusView(controller, store, &window);
        window.show();
        jobs.runAll();
        main->runAll();
        const auto buttons = view->findChildren<QPushButton*>();
        int plain = 0;
        for (QPushButton* button : buttons) {
            if (button->isFlat() || !button->isVisibleTo(view)) continue;
            ++plain;
            EXPECT_GE(button->width(),
                      needed(button->text(), button->font()) + 2 * FormParts::buttonSidePadding)
                << button->text().toStdString() << " is " << button->width() << " wide";
        }
        EXPECT_GE(plain, 1) << "no button to measure";
    }
}

TEST_F(TextFit, TheSettingsWindowNeedsNoSidewaysRoom) {
    // Its rows of buttons and unwrapped lines must fit the window's fixed width, or the
    // right edge of the form is cut off (the window has no sideways scrolling).
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        l10n::setLanguage(language);
        testing::TempFolder folder;
        DefaultsStore defaults(folder.file("defaults.json"));
        SettingsStore store(defaults);
        SettingsView::Callbacks callbacks;
        callbacks.home = "/home/ann";
        SettingsView view(store, std::move(callbacks), "Indexed 12,480 items");
        view.show();
        auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("SettingsScroll"));
        ASSERT_NE(scroll, nullptr);
        const int room = scroll->viewport()->width();
        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), room);
        for (QWidget* part : scroll->widget()->findChildren<QWidget*>()) {
            auto* button = qobject_cast<QAbstractButton*>(part);
            auto* label = qobject_cast<QLabel*>(part);
            const QString text = button                        ? button->text()
                                 : label && !label->wordWrap() ? label->text()
                                                               : QString();
            if (!text.isEmpty() && part->minimumSizeHint().width() > room)
                ADD_FAILURE() << "wider than the window: " << text.toStdString();
        }
    }
}

TEST_F(TextFit, TheHotKeyNoticeFitsTheToastsLines) {
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        l10n::setLanguage(language);
        ActionToast toast(nullptr);
        const auto [title, detail] = AppDelegate::hotKeyNotice("Ctrl+Alt+Space, Super+Shift+V");
        toast.show(title, detail, true);
        const auto labels = toast.window()->findChildren<QLabel*>();
        ASSERT_GE(labels.size(), 3);
        QLabel* titleLabel = labels.at(1);
        QLabel* detailLabel = labels.at(2);
        // Laid out a tenth narrower, neither needs more lines than the toast shows.
        const int titleWidth = int(titleLabel->width() / spare);
        const int detailWidth = int(detailLabel->width() / spare);
        const QString t = QString::fromStdString(title);
        const QString d = QString::fromStdString(detail);
        EXPECT_EQ(TextLines::wrapped(t, titleLabel->font(), titleWidth, ActionToast::titleLines),
                  TextLines::wrapped(t, titleLabel->font(), titleWidth, 100))
            << title;
        EXPECT_EQ(TextLines::wrapped(d, detailLabel->font(), detailWidth, ActionToast::detailLines),
                  TextLines::wrapped(d, detailLabel->font(), detailWidth, 100))
            << detail;
    }
}

TEST_F(TextFit, TrayMenuLinesFitASmallScreen) {
    // The menu takes the width of its longest line; a menu wider than the screen is cut at its
    // edge. The status line and the hot-key notes are the long ones.
    constexpr int widest = 1024;
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        l10n::setLanguage(language);
        StatusMenu::Actions actions;
        actions.statusLine = [] { return StatusLine::compose(123456, 12, std::int64_t(120000)); };
        actions.statusNotes = [] {
            return std::vector<std::string>{
                l10n::trf("Panel hot key not available: %@", {std::string("Ctrl+Alt+Space")}),
                l10n::trf("Clipboard hot key not available: %@", {std::string("Super+Shift+V")})};
        };
        StatusMenu menu(actions);
        menu.rebuild();
        const QFont font = menu.menu()->font();
        for (QAction* action : menu.menu()->actions()) {
            if (action->isSeparator()) continue;
            EXPECT_LE(needed(action->text(), font), widest) << action->text().toStdString();
        }
    }
}

} // namespace
} // namespace tarvello
