// The launcher panel on the offscreen platform: typing fills rows, keys move and act, Escape
// hides and resets, clicks and the context menu reach the model.

#include "Panel/PanelRowDelegate.h"
#include "Panel/PanelRows.h"
#include "Panel/PanelView.h"
#include "Panel/PanelWindow.h"
#include "TarvelloApp/Panel/PanelTestSupport.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using testing::PanelFixture;

// Drives a shown panel through simulated keys, clicks and menu entries, and checks what reaches
// the widgets, the model and the fixture's records. A key goes to the search field, which sets the
// model's query; a background job makes the rows, and the event loop delivers them to the list.
// Tests therefore wait for the rows before they act on them, unless showRows() has switched the
// model to a search that answers in place. Each test gets its own fixture, with view and field
// fetched anew from its controller.
class PanelViewTest : public ::testing::Test {
  protected:
    // The application has to exist before the first widget is made. The ASSERT ends SetUp before a
    // null view is used, and GoogleTest then skips the test's body.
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
    // Counts the rows of the list's own model rather than model().items(), so a list that did not
    // follow the panel's model is noticed.
    int shownRows() { return view->resultList()->model()->rowCount(); }
    // Types the text and waits until the rows of the whole query are shown.
    void type(const char* text) {
        // The text is added to what the field already holds, so the wait is for the model's whole
        // query and not just for the text passed in.
        QTest::keyClicks(field, QString::fromUtf8(text));
        waitForRowsOf(model().query());
    }
    // Compares with the same rowsFor() that the fixture's search uses, so this fits only while
    // that search is in place, not after showRows(). Both conditions count: no search may be
    // pending, and the rows must belong to this query. qWaitFor runs the event loop meanwhile,
    // which the delivery needs. A failed ASSERT leaves only this helper, and the test goes on.
    void waitForRowsOf(const std::string& query) {
        const auto expected = testing::rowsFor(query);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !model().isSearchPending() && model().items() == expected; }, 20000))
            << "rows of '" << query << "' never arrived";
    }
    // Keys meant for the list go to the search field too, so the tests cover how the panel acts on
    // arrows, Return and Escape while the user types.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(field, key, modifiers);
    }

    // Shows these rows for any query that is not blank, at once.
    void showRows(std::vector<Suggestion> rows, const char* query = "q") {
        // Without prepare the model uses search, and the rows are there when keyClicks returns.
        // The row count below relies on that, as nothing waits for a delivery.
        model().prepare = nullptr;
        // The lambda keeps its own copy of the rows, because the model calls it again for later
        // queries, after this helper has returned.
        model().search = [rows](const std::string& text) {
            return text.find_first_not_of(' ') == std::string::npos ? std::vector<Suggestion>() : rows;
        };
        // Tests call this helper more than once; the keys typed next are meant as a new query, not
        // as an addition to the last one.
        model().reset();
        QTest::keyClicks(field, QString::fromUtf8(query));
        ASSERT_EQ(shownRows(), static_cast<int>(rows.size()));
    }
    // Fetched again for each use, since a QModelIndex must not be kept across a change of the
    // rows.
    QModelIndex rowAt(int row) { return view->resultList()->model()->index(row, 0); }
    // The highest the list may be: 416 points, or less where the panel would otherwise reach
    // below the screen's free area (the offscreen screen is 800 × 600).
    int listLimit() { return std::min(PanelView::maximumListHeight, roomForList()); }
    // The room below the panel's top edge on its screen, less the rest of the panel.
    int roomForList() {
        // Top plus height is the first y below the free area; QRect::bottom() would be one less.
        // As an example, with a free area from 0 to 600, the panel's top at 150 and 90 for the
        // other parts, 600 - 150 - 90 leaves 360 for the list, and listLimit() then takes 360
        // instead of 416.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The size hint includes the list at its present height, so taking that height off leaves
        // the search row, the hint bar and whatever else is shown. The result thus depends on what
        // the panel shows at the time of the call.
        const int rest = view->sizeHint().height() - view->resultList()->height();
        return available.top() + available.height() - *fixture->controller.anchorTop() - rest;
    }
    // The texts of the hint bar, joined by " | ".
    std::string hints() { return view->hintTexts().join(QStringLiteral(" | ")).toStdString(); }

    std::unique_ptr<PanelFixture> fixture;
    PanelView* view = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(PanelViewTest, EmptyPanelShowsOnlyTheSearchRow) {
    // Keyboard focus needs an active window, which the offscreen platform may not provide, so
    // having no active window is accepted as well.
    EXPECT_TRUE(field->hasFocus() || QApplication::focusWidget() == field || !QApplication::activeWindow());
    EXPECT_FALSE(view->resultList()->isVisible());
    EXPECT_FALSE(view->hintBar()->isVisible());
    EXPECT_FALSE(view->webSearchButton()->isVisible());
    // The hidden list and hint bar must not leave a gap: the panel is exactly as high as its empty
    // state.
    EXPECT_EQ(view->height(), view->emptyHeight());
}

TEST_F(PanelViewTest, TypingFillsRowsWithoutWaiting) {
    // The query is checked before anything waits, so it has to be set while the key is handled,
    // whatever the search is doing.
    QTest::keyClicks(field, QStringLiteral("a"));
    // Only a blank query runs on the main thread; the first character searches in the
    // background like every other, so typing never waits.
    EXPECT_EQ(model().query(), "a");
    waitForRowsOf("a");
    // One file row for the letter and the calculation row make 2; "abc" below makes 3 + 1 = 4,
    // with the calculation at index 3.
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
    // The first row is selected as soon as rows arrive, without an arrow key.
    EXPECT_TRUE(first.data(PanelRows::SelectedRole).toBool());
    EXPECT_FALSE(first.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(calc.data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(PanelViewTest, ArrowsMoveTheSelectionAndWrap) {
    type("ab"); // a file, b file, = 42
    key(Qt::Key_Down);
    EXPECT_EQ(model().selected(), 1);
    // Reads the selection through the list's model as well: the new row must gain the mark and the
    // old one lose it, or two rows would be drawn as selected.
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
    // From row 1 the first Ctrl+P goes to 0 and the second wraps to 2, the last of three rows.
    key(Qt::Key_P, Qt::ControlModifier);
    key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(model().selected(), 2);
    EXPECT_EQ(model().query(), "ab");

    // Without Ctrl the same letters are text. No wait is needed, since only the query is checked.
    QTest::keyClicks(field, QStringLiteral("np"));
    EXPECT_EQ(model().query(), "abnp");
}

TEST_F(PanelViewTest, ReturnCarriesOutTheSelectedRowWithItsModifiers) {
    type("ab");
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    key(Qt::Key_Return, Qt::ControlModifier);
    // The Enter key of the number pad brings KeypadModifier along; it must not show up in the
    // flags, so only Alt is left.
    key(Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    key(Qt::Key_Return, Qt::MetaModifier);
    ASSERT_EQ(fixture->activations.size(), 4u);
    // The selection stays on row 1 through all four presses, so every activation names the same
    // row.
    for (const auto& activation : fixture->activations)
        EXPECT_EQ(activation.id, "b-file");
    EXPECT_EQ(fixture->activations[0].modifiers, 0u);
    EXPECT_EQ(fixture->activations[1].modifiers, PanelModel::commandFlag);
    EXPECT_EQ(fixture->activations[2].modifiers, PanelModel::optionFlag);
    EXPECT_EQ(fixture->activations[3].modifiers, PanelModel::commandFlag);

    // Shift+Return searches the web for the query instead of running the row, so the number of
    // activations stays at 4.
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(fixture->webSearches, (std::vector<std::string>{"ab"}));
    EXPECT_EQ(fixture->activations.size(), 4u);
}

TEST_F(PanelViewTest, ReturnWhileTheSearchRunsActsOnTheRowsThatArrive) {
    type("a");
    QTest::keyClicks(field, QStringLiteral("b"));
    key(Qt::Key_Return, Qt::AltModifier); // before the rows of "ab" came back
    waitForRowsOf("ab");
    // Waits for the activation itself as well, and the ASSERT keeps activations[0] from being read
    // while the vector is empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture->activations.empty(); }, 5000));
    EXPECT_EQ(fixture->activations[0].id, "a-file");
    // Alt was held when Return was pressed, not when the rows came, so the modifiers must be kept
    // with the waiting Return.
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

    // Showing the panel again must not bring back the old text or rows.
    fixture->controller.show();
    EXPECT_TRUE(fixture->controller.isVisible());
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(view->resultList()->isVisible());
}

TEST_F(PanelViewTest, ControlBackspaceHidesFileRowsOnlyAndBackspaceEdits) {
    type("ab");
    key(Qt::Key_Down);
    key(Qt::Key_Down); // the calculation row
    // Row 2 is the calculation, which is no file and cannot be hidden. The key still must not
    // reach the field, where it would delete text.
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(fixture->hidden.empty());
    EXPECT_EQ(model().query(), "ab") << "the key is consumed even when nothing is hidden";

    key(Qt::Key_Up); // "b file"
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(fixture->hidden, (std::vector<std::string>{"b-file"}));
    // Hiding searches again for the same query, and a new search puts the selection back on the
    // first row, here from 1 to 0.
    EXPECT_EQ(model().selected(), 0);

    key(Qt::Key_Backspace);
    EXPECT_EQ(model().query(), "a");
}

TEST_F(PanelViewTest, WebSearchButtonFollowsTheQuery) {
    // Blanks alone are no query to search for, so the button stays hidden until a letter follows.
    QTest::keyClicks(field, QStringLiteral("  "));
    EXPECT_FALSE(view->webSearchButton()->isVisible());
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_TRUE(view->webSearchButton()->isVisible());
    // The query is used as typed: the two leading blanks follow the one after "for", which makes
    // three.
    EXPECT_EQ(view->webSearchButton()->accessibleName(), QStringLiteral("Search Google for   x"));
    QTest::mouseClick(view->webSearchButton(), Qt::LeftButton);
    EXPECT_EQ(fixture->webSearches, (std::vector<std::string>{"  x"}));
    // Deleting the "x" leaves the two blanks, and the button goes away again.
    key(Qt::Key_Backspace);
    EXPECT_FALSE(view->webSearchButton()->isVisible());
}

TEST_F(PanelViewTest, ClickSelectsTheRowAndRunsItWithTheModifiersHeld) {
    type("abc");
    QListView* list = view->resultList();
    // visualRect() is in the viewport's coordinates, so the click has to be sent to the viewport
    // and not to the list itself.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    EXPECT_EQ(model().selected(), 1);
    ASSERT_EQ(fixture->activations.size(), 1u);
    EXPECT_EQ(fixture->activations[0].id, "b-file");
    EXPECT_EQ(fixture->activations[0].modifiers, PanelModel::commandFlag);
}

TEST_F(PanelViewTest, ContextMenuOnAFileRowExplainsHidesAndLeavesOut) {
    type("ab");
    // Makes a new menu each time and triggers the entry directly, so no menu has to be opened,
    // which would wait for the user. The size is checked before at() uses the entry's index. A
    // failed ASSERT leaves only the lambda.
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

    // Row 0 is selected at this point, so this also shows that an entry selects the row its menu
    // belongs to.
    pick(1, 0); // "Why this result?" on "b file"
    EXPECT_EQ(model().selected(), 1);
    EXPECT_EQ(model().explanation(), std::optional<std::string>("why b-file for ab"));
    EXPECT_TRUE(view->explanationLabel()->isVisible());
    EXPECT_EQ(view->explanationLabel()->text(), QStringLiteral("why b-file for ab"));

    pick(0, 2); // "Leave this folder out of search" on "a file"
    EXPECT_EQ(fixture->leftOut, (std::vector<std::string>{"a-file"}));
    EXPECT_FALSE(model().explanation().has_value()) << "leaving a folder out searches again";
    EXPECT_FALSE(view->explanationLabel()->isVisible());
    // The next entry is picked on row 1, so the rows of the repeated search have to be back first.
    waitForRowsOf("ab");

    pick(1, 1); // "Hide this result" on "b file"
    EXPECT_EQ(fixture->hidden, (std::vector<std::string>{"b-file"}));

    EXPECT_EQ(view->contextMenu(2), nullptr) << "a calculation row has no menu";
    // The rows of "ab" end at index 2; an index past the end gives no menu either.
    EXPECT_EQ(view->contextMenu(7), nullptr);
}

// The explanation quotes the query's words and names: a direction control pasted into the query
// turns no part of it around ("“zqa19” and “.”pdf"), and a line break adds no line.
TEST_F(PanelViewTest, TheExplanationShowsNamesOnOneLineUnturned) {
    showRows({{"f", "zqa19 pdf", "~", Suggestion::File{FileRecord::make("/home/ann/zqa19 pdf", 1, Date())}}});
    // U+202E makes the text after it run from right to left, so "fdp" would be shown as "pdf".
    model().explainResult = [](const Suggestion&, const std::string&) {
        return std::string("The file name contains “zqa19” and “\u202Efdp.”.\nSecond");
    };
    auto menu = view->contextMenu(0);
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
    // The control character and the line break are each replaced by U+FFFD, not dropped, so the
    // reader can see that something stood there.
    EXPECT_EQ(view->explanationLabel()->text(),
              QString::fromUtf8("The file name contains “zqa19” and “\uFFFDfdp.”.\uFFFDSecond"));
    // With plain text the label shows markup in a file name or query as it is, instead of
    // formatting it.
    EXPECT_EQ(view->explanationLabel()->textFormat(), Qt::PlainText);
}

TEST_F(PanelViewTest, ListGrowsWithTheRowsUpToItsLimitThenScrolls) {
    type("ab");
    const int few = view->resultList()->height();
    // Hiding resets the query; otherwise the letters typed next would be added to "ab".
    fixture->controller.hide();
    fixture->controller.show();
    type("abcdefghijklmnop");
    EXPECT_EQ(view->resultList()->height(), listLimit());
    EXPECT_GT(view->resultList()->height(), few);
    // Sixteen letters and the calculation make 17 rows, 0 to 16. Sixteen steps from row 0 end on
    // row 16; one more would wrap to the first.
    for (int i = 0; i < 16; ++i)
        key(Qt::Key_Down); // the last row, "= 42"
    QListView* list = view->resultList();
    const QRect last = list->visualRect(list->model()->index(16, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(last)) << "the selected row is scrolled into view";
}

// Makes a file row just as file() does; what sets an answer apart is the "passage-" prefix of its
// id and a passage as its subtitle. A path without a slash is its own name, since npos + 1 is 0.
Suggestion answer(const std::string& path, const std::string& subtitle) {
    return Suggestion{"passage-" + path, path.substr(path.rfind('/') + 1), subtitle,
                      Suggestion::File{testing::fileRecord(path)}};
}

// The subtitle replaces the first 7 characters, "/home/u", by "~": "/home/u/a.txt" becomes
// "~/a.txt". Paths passed in must therefore start with that folder, and substr throws for one
// shorter than 7 characters.
Suggestion file(const std::string& path) {
    return Suggestion{"file-" + path, path.substr(path.rfind('/') + 1), "~" + path.substr(7),
                      Suggestion::File{testing::fileRecord(path)}};
}

// Long enough to overflow two lines at the panel's row width, so the tests see both the wrapping
// and the cut at the end.
const std::string passage =
    "Calendar, Spring: Team calendar notes for the group this spring. The quarterly budget review is "
    "scheduled for Thursday, 14 March 2024 at 10:00 in room 4.12. Send your figures by Monday, 11 March. "
    "The annual offsite follows in May.";
const std::string deepPath = "/home/u/Documents/Work/Administration/Planning/Calendars/2024/Spring/Team/"
                             "Archive/Older/Copies/team calendar notes for the spring.txt";

// An answer shows where it is and the words that answer on up to two lines, cut only at the
// end; a file's path stays on one line, cut in the middle.
TEST_F(PanelViewTest, AnswerRowsWrapTheirPassageAndFilesCutTheirPathInTheMiddle) {
    showRows({answer("/home/u/Documents/calendar.txt", passage), file(deepPath)});
    const QFont font = view->resultList()->font();
    const int width = PanelView::rowWidth();

    const QString shown = PanelRowDelegate::shownSubtitle(rowAt(0), font, width);
    const QStringList lines = shown.split(QChar('\n'));
    // Exactly two lines are required before lines[1] is read.
    ASSERT_EQ(lines.size(), 2) << shown.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Calendar, Spring: Team calendar notes")));
    EXPECT_FALSE(lines[0].contains(QChar(0x2026))) << "no cut in the middle";
    EXPECT_TRUE(shown.contains(QStringLiteral("quarterly budget review is"))) << shown.toStdString();
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << "the passage goes on";
    // Undoes the wrapping: the lines are joined with the blank that each break replaced, and the
    // ellipsis is chopped off. What is left must be the unchanged beginning of the passage.
    EXPECT_TRUE(QString::fromStdString(passage).startsWith(lines.join(QChar(' ')).chopped(1)))
        << "wrapped at word boundaries, nothing left out";

    const QString path = PanelRowDelegate::shownSubtitle(rowAt(1), font, width);
    EXPECT_FALSE(path.contains(QChar('\n')));
    EXPECT_TRUE(path.startsWith(QStringLiteral("~/Documents/Work")));
    EXPECT_TRUE(path.endsWith(QStringLiteral("for the spring.txt"))) << "cut in the middle";
    EXPECT_TRUE(path.contains(QChar(0x2026)));

    // A short answer keeps the height of the other rows.
    QListView* list = view->resultList();
    EXPECT_GT(list->visualRect(rowAt(0)).height(), list->visualRect(rowAt(1)).height());
    // This passage fits on one line, so its row needs no room for a second one.
    showRows({answer("/home/u/a.txt", "page 2: due Friday"), file(deepPath)});
    EXPECT_EQ(list->visualRect(rowAt(0)).height(), list->visualRect(rowAt(1)).height());
}

// Rows of two heights: the list is as high as its rows up to 416 points, and the selected row
// is scrolled into view wherever it is.
TEST_F(PanelViewTest, RowsOfTwoHeightsScrollIntoViewUnderTheCap) {
    QListView* list = view->resultList();
    showRows({file("/home/u/a.txt"), answer("/home/u/b.txt", passage)});
    const int content = list->visualRect(rowAt(0)).height() + list->visualRect(rowAt(1)).height();
    // The padding counts twice, above the first row and below the last.
    EXPECT_EQ(list->height(), content + 2 * PanelView::listPadding);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << "everything fits";

    std::vector<Suggestion> rows;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "/home/u/doc" + std::to_string(i) + ".txt";
        // Rows 2, 5, 8 and 11 are files and the others answers, so the two heights alternate and a
        // row's position cannot be worked out from a single height.
        rows.push_back(i % 3 == 2 ? file(name) : answer(name, passage));
    }
    showRows(rows);
    EXPECT_EQ(list->height(), listLimit());
    for (int i = 1; i < 12; ++i) {
        key(Qt::Key_Down);
        // Lets any layout or scrolling still queued be done before the row's position is read.
        QApplication::processEvents();
        const QRect selected = list->visualRect(rowAt(i));
        EXPECT_TRUE(list->viewport()->rect().contains(selected))
            << "row " << i << " at " << selected.top() << ".." << selected.bottom();
    }
    key(Qt::Key_Down); // wraps to the first
    QApplication::processEvents();
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(rowAt(0))));
}

// Rows in Chinese and Japanese are drawn in a taller font than the panel's (a font standing in
// for it, or the panel's own where the desktop's language chose one): each row is as high as
// that font needs, and eight of them show whole, without a scroll bar, where the screen has room.
TEST_F(PanelViewTest, RowsAreAsHighAsTheirFontsAndEightShowWhole) {
    const QFont cjk(QStringLiteral("Noto Sans CJK JP"));
    // QFont keeps the name asked for even if the font is missing; QFontInfo names the one really
    // used. With a substitute the heights below would mean nothing, so the test is skipped.
    if (!QFontInfo(cjk).family().contains(QStringLiteral("CJK"))) GTEST_SKIP() << "needs Noto Sans CJK";
    std::vector<Suggestion> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back(Suggestion{"web-" + std::to_string(i), "ChatGPT に質問 " + std::to_string(i),
                                  "询问 ChatGPT", Suggestion::WebSearch{"https://example.com/"}});
    const QFont panelFont = view->resultList()->font();
    for (const bool ownFont : {false, true}) {
        SCOPED_TRACE(ownFont ? "the panel's font is a Chinese and Japanese one" : "a font stands in");
        fixture->controller.hide();
        if (ownFont) {
            QFont font = cjk;
            // Only the family changes; the size stays that of the panel's font.
            font.setPointSizeF(panelFont.pointSizeF());
            view->resultList()->setFont(font);
        }
        fixture->controller.show();
        showRows(rows);
        QListView* list = view->resultList();
        // Measures the Chinese and Japanese font at the sizes the delegate draws with. This needs
        // the delegate's fonts to be set in pixels, as pixelSize() returns -1 for a font set in
        // points.
        QFont title(cjk), subtitle(cjk);
        title.setPixelSize(PanelRowDelegate::titleFont(list->font()).pixelSize());
        subtitle.setPixelSize(PanelRowDelegate::subtitleFont(list->font()).pixelSize());
        const int needed = 2 * PanelRowDelegate::verticalPadding + QFontMetrics(title).height() +
                           PanelRowDelegate::lineSpacing + QFontMetrics(subtitle).height();
        // Adds up the real row heights, which may exceed what is needed. The 416 points of
        // listLimit() are left out of the expected height on purpose: here only the screen's room
        // may limit the list.
        int content = 2 * PanelView::listPadding;
        for (int i = 0; i < 8; ++i) {
            EXPECT_GE(list->visualRect(rowAt(i)).height(), needed) << "row " << i;
            content += list->visualRect(rowAt(i)).height();
        }
        // The offscreen screen has room for fewer; with room all eight show.
        EXPECT_EQ(list->height(), std::min(content, roomForList()));
        // Lifts the limit set by the small offscreen screen, so that the list can take its full
        // height.
        view->setRoom(QWIDGETSIZE_MAX);
        QApplication::processEvents();
        EXPECT_EQ(list->height(), content) << "with room, all eight show whole";
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    }
    view->resultList()->setFont(panelFont);
}

// The hint bar names the keys that act on the selected row.
TEST_F(PanelViewTest, HintBarFollowsTheSelectedRow) {
    showRows(
        {Suggestion{"hint-note", "Showing results for “grocery”", "", Suggestion::Hint{}},
         file("/home/u/grocery.txt"), Suggestion{"calc", "= 42", "", Suggestion::Calculation{"42"}},
         Suggestion{"web-g", "Search Google for “q”", "", Suggestion::WebSearch{"https://www.google.com/"}},
         Suggestion{"sys-lock", "Lock Screen", "", Suggestion::System{"lock"}}});
    EXPECT_EQ(model().selected(), 1) << "the note is passed over";
    EXPECT_EQ(hints(), "↩ open | Ctrl+↩ reveal | Alt+↩ copy path | Shift+↩ Google | Ctrl+⌫ hide | esc close");
    key(Qt::Key_Down);
    // Reveal, copy path and hide make sense for a file only, so the calculation row drops them.
    EXPECT_EQ(hints(), "↩ copy | Shift+↩ Google | esc close");
    key(Qt::Key_Down);
    EXPECT_EQ(hints(), "↩ search | Shift+↩ Google | esc close");
    key(Qt::Key_Down);
    EXPECT_EQ(hints(), "↩ run | Shift+↩ Google | esc close");
    key(Qt::Key_Down);
    EXPECT_EQ(model().selected(), 1) << "wrapped past the note";

    // With nothing but a note there is no row to act on, so no hint for a plain Return is shown.
    showRows({Suggestion{"passage-none", "No clear answer in your files", "", Suggestion::Hint{}}});
    EXPECT_EQ(hints(), "Shift+↩ Google | esc close");
    // Measured with two hints and compared below with the six of a file row.
    const int barHeight = view->hintBar()->sizeHint().height();
    showRows({file("/home/u/grocery.txt")});
    EXPECT_EQ(view->hintBar()->sizeHint().height(), barHeight) << "the bar keeps its height";
}

} // namespace
} // namespace tarvello
