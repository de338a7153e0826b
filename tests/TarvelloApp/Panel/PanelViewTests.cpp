// The launcher panel on the offscreen platform: typing fills rows, keys move and act, Escape
// hides and resets, clicks and the context menu reach the model.

#include "Panel/PanelRows.h"
#include "Panel/PanelView.h"
#include "Panel/PanelWindow.h"
#include "TarvelloApp/Panel/PanelTestSupport.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using testing::PanelFixture;

class PanelViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::qtTestApp();
        fixture = std::make_unique<PanelFixture>();
        fixture->controller.show();
        view = fixture->controller.view();
        ASSERT_NE(view, nullptr);
        field = view->searchField();
    }
    void TearDown() override { fixture.reset(); }

    PanelModel& model() { return fixture->controller.model(); }
    int shownRows() { return view->resultList()->model()->rowCount(); }
    // Types the text and waits until the rows of the whole query are shown.
    void type(const char* text) {
        QTest::keyClicks(field, QString::fromUtf8(text));
        waitForRowsOf(model().query());
    }
    void waitForRowsOf(const std::string& query) {
        const auto expected = testing::rowsFor(query);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().isSearchPending() && model().items() == expected; }, 20000))
            << "rows of '" << query << "' never arrived";
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(field, key, modifiers);
    }

    std::unique_ptr<PanelFixture> fixture;
    PanelView* view = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(PanelViewTest, EmptyPanelShowsOnlyTheSearchRow) {
    EXPECT_TRUE(field->hasFocus() || QApplication::focusWidget() == field || !QApplication::activeWindow());
    EXPECT_FALSE(view->resultList()->isVisible());
    EXPECT_FALSE(view->hintBar()->isVisible());
    EXPECT_FALSE(view->webSearchButton()->isVisible());
    EXPECT_EQ(view->height(), view->emptyHeight());
}

TEST_F(PanelViewTest, TypingFillsRowsWithoutWaiting) {
    QTest::keyClicks(field, QStringLiteral("a"));
    // Only a blank query runs on the main thread; the first character searches in the
    // background like every other, so typing never waits.
    EXPECT_EQ(model().query(), "a");
    waitForRowsOf("a");
    EXPECT_EQ(shownRows(), 2);

    QTest::keyClicks(field, QStringLiteral("bc"));
    EXPECT_EQ(model().query(), "abc");
    waitForRowsOf("abc");
    EXPECT_EQ(shownRows(), 4);
    EXPECT_TRUE(view->resultList()->isVisible());
    EXPECT_TRUE(view->hintBar()->isVisible());
    EXPECT_TRUE(view->webSearchButton()->isVisible());

    const QModelIndex first = view->resultList()->model()->index(0, 0);
    EXPECT_EQ(first.data(Qt::DisplayRole).toString(), QStringLiteral("a file"));
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), QStringLiteral("a file, ~/Documents/a.txt"));
    const QModelIndex calc = view->resultList()->model()->index(3, 0);
    EXPECT_EQ(calc.data(Qt::AccessibleTextRole).toString(), QStringLiteral("= 42"))
        << "no subtitle: the title alone";
    EXPECT_TRUE(first.data(PanelRows::SelectedRole).toBool());
    EXPECT_FALSE(first.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(calc.data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(PanelViewTest, ArrowsMoveTheSelectionAndWrap) {
    type("ab"); // a file, b file, = 42
    key(Qt::Key_Down);
    EXPECT_EQ(model().selected(), 1);
    EXPECT_TRUE(view->resultList()->model()->index(1, 0).data(PanelRows::SelectedRole).toBool());
    EXPECT_FALSE(view->resultList()->model()->index(0, 0).data(PanelRows::SelectedRole).toBool());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(model().selected(), 0) << "Down on the last row selects the first";
    key(Qt::Key_Up);
    EXPECT_EQ(model().selected(), 2) << "Up on the first row selects the last";
    EXPECT_EQ(model().query(), "ab") << "arrows never reach the field";
}

TEST_F(PanelViewTest, ControlNAndPMoveButPlainNAndPAreTyped) {
    type("ab");
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(model().selected(), 1);
    key(Qt::Key_P, Qt::ControlModifier);
    key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(model().selected(), 2);
    EXPECT_EQ(model().query(), "ab");

    QTest::keyClicks(field, QStringLiteral("np"));
    EXPECT_EQ(model().query(), "abnp");
}

TEST_F(PanelViewTest, ReturnCarriesOutTheSelectedRowWithItsModifiers) {
    type("ab");
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    key(Qt::Key_Return, Qt::ControlModifier);
    key(Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    key(Qt::Key_Return, Qt::MetaModifier);
    ASSERT_EQ(fixture->activations.size(), 4u);
    for (const auto& activation : fixture->activations)
        EXPECT_EQ(activation.id, "b-file");
    EXPECT_EQ(fixture->activations[0].modifiers, 0u);
    EXPECT_EQ(fixture->activations[1].modifiers, PanelModel::commandFlag);
    EXPECT_EQ(fixture->activations[2].modifiers, PanelModel::optionFlag);
    EXPECT_EQ(fixture->activations[3].modifiers, PanelModel::commandFlag);

    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(fixture->webSearches, (std::vector<std::string>{"ab"}));
    EXPECT_EQ(fixture->activations.size(), 4u);
}

TEST_F(PanelViewTest, ReturnWhileTheSearchRunsActsOnTheRowsThatArrive) {
    type("a");
    QTest::keyClicks(field, QStringLiteral("b"));
    key(Qt::Key_Return, Qt::AltModifier); // before the rows of "ab" came back
    waitForRowsOf("ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture->activations.empty(); }, 5000));
    EXPECT_EQ(fixture->activations[0].id, "a-file");
    EXPECT_EQ(fixture->activations[0].modifiers, PanelModel::optionFlag);
}

TEST_F(PanelViewTest, EscapeHidesAndResets) {
    type("abc");
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    EXPECT_FALSE(fixture->controller.isVisible());
    EXPECT_EQ(model().query(), "");
    EXPECT_TRUE(model().items().empty());
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(shownRows(), 0);

    fixture->controller.show();
    EXPECT_TRUE(fixture->controller.isVisible());
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(view->resultList()->isVisible());
}

TEST_F(PanelViewTest, ControlBackspaceHidesFileRowsOnlyAndBackspaceEdits) {
    type("ab");
    key(Qt::Key_Down);
    key(Qt::Key_Down); // the calculation row
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(fixture->hidden.empty());
    EXPECT_EQ(model().query(), "ab") << "the key is consumed even when nothing is hidden";

    key(Qt::Key_Up); // "b file"
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(fixture->hidden, (std::vector<std::string>{"b-file"}));
    EXPECT_EQ(model().selected(), 0);

    key(Qt::Key_Backspace);
    EXPECT_EQ(model().query(), "a");
}

TEST_F(PanelViewTest, WebSearchButtonFollowsTheQuery) {
    QTest::keyClicks(field, QStringLiteral("  "));
    EXPECT_FALSE(view->webSearchButton()->isVisible());
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_TRUE(view->webSearchButton()->isVisible());
    EXPECT_EQ(view->webSearchButton()->accessibleName(), QStringLiteral("Search Google for   x"));
    QTest::mouseClick(view->webSearchButton(), Qt::LeftButton);
    EXPECT_EQ(fixture->webSearches, (std::vector<std::string>{"  x"}));
    key(Qt::Key_Backspace);
    EXPECT_FALSE(view->webSearchButton()->isVisible());
}

TEST_F(PanelViewTest, ClickSelectsTheRowAndRunsItWithTheModifiersHeld) {
    type("abc");
    QListView* list = view->resultList();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    EXPECT_EQ(model().selected(), 1);
    ASSERT_EQ(fixture->activations.size(), 1u);
    EXPECT_EQ(fixture->activations[0].id, "b-file");
    EXPECT_EQ(fixture->activations[0].modifiers, PanelModel::commandFlag);
}

TEST_F(PanelViewTest, ContextMenuOnAFileRowExplainsHidesAndLeavesOut) {
    type("ab");
    auto pick = [&](int row, int entry) {
        auto menu = view->contextMenu(row);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 3);
        menu->actions().at(entry)->trigger();
    };
    {
        auto menu = view->contextMenu(0);
        ASSERT_NE(menu, nullptr);
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << action->text();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Why this result?"), QStringLiteral("Hide this result"),
                                       QStringLiteral("Leave this folder out of search")}));
    }

    pick(1, 0); // "Why this result?" on "b file"
    EXPECT_EQ(model().selected(), 1);
    EXPECT_EQ(model().explanation(), std::optional<std::string>("why b-file for ab"));
    EXPECT_TRUE(view->explanationLabel()->isVisible());
    EXPECT_EQ(view->explanationLabel()->text(), QStringLiteral("why b-file for ab"));

    pick(0, 2); // "Leave this folder out of search" on "a file"
    EXPECT_EQ(fixture->leftOut, (std::vector<std::string>{"a-file"}));
    EXPECT_FALSE(model().explanation().has_value()) << "leaving a folder out searches again";
    EXPECT_FALSE(view->explanationLabel()->isVisible());
    waitForRowsOf("ab");

    pick(1, 1); // "Hide this result" on "b file"
    EXPECT_EQ(fixture->hidden, (std::vector<std::string>{"b-file"}));

    EXPECT_EQ(view->contextMenu(2), nullptr) << "a calculation row has no menu";
    EXPECT_EQ(view->contextMenu(7), nullptr);
}

TEST_F(PanelViewTest, ListGrowsWithTheRowsUpToItsLimitThenScrolls) {
    type("ab");
    const int few = view->resultList()->height();
    fixture->controller.hide();
    fixture->controller.show();
    type("abcdefghijklmnop");
    EXPECT_EQ(view->resultList()->height(), PanelView::maximumListHeight);
    EXPECT_GT(view->resultList()->height(), few);
    for (int i = 0; i < 16; ++i)
        key(Qt::Key_Down); // the last row, "= 42"
    QListView* list = view->resultList();
    const QRect last = list->visualRect(list->model()->index(16, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(last)) << "the selected row is scrolled into view";
}

} // namespace
} // namespace tarvello
