// The focus ring follows the keyboard through a window whose list rows are made again while the
// focus moves (as the settings window's lists are after an edit): the rings it drew inside the
// rows go with them, and the next move of the focus draws anew.

#include "TarvelloApp/Support/QtTestApp.h"
#include "Windows/FocusRing.h"
#include "Windows/ListRows.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

// A window with a button above and below a list of rows; each row has a note (a scrolling text
// box, whose ring is drawn inside it) and a button.
class FocusRingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::qtTestApp(); }

    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        above = new QPushButton(QStringLiteral("Above"), &window);
        layout->addWidget(above);
        rows = new ListRows(&window);
        layout->addWidget(rows);
        below = new QPushButton(QStringLiteral("Below"), &window);
        layout->addWidget(below);
        showRows({QStringLiteral("first"), QStringLiteral("second")});
        FocusRing::install(window);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testing::waitLimitMs));
        // Tab marks the window as one whose focus the keyboard moves.
        above->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(above, Qt::Key_Tab);
        ASSERT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange));
    }

    void showRows(const std::vector<QString>& names) {
        std::vector<ListRows::Row> made;
        for (const QString& name : names)
            made.push_back({name, [name](QWidget* parent) {
                                auto* note = new QPlainTextEdit(name);
                                note->setObjectName(QStringLiteral("note"));
                                note->setTabChangesFocus(true);
                                auto* remove = new QPushButton(QStringLiteral("Remove"));
                                remove->setObjectName(QStringLiteral("remove"));
                                return listRow(parent, {new QLabel(name), note}, remove);
                            }});
        rows->setRows(std::move(made));
    }

    QWidget* firstOf(const char* name) const { return rows->findChild<QWidget*>(QString::fromLatin1(name)); }

    QWidget window;
    QPushButton* above = nullptr;
    QPushButton* below = nullptr;
    ListRows* rows = nullptr;
};

TEST_F(FocusRingTest, RowsMadeAgainWhileTheFocusMovesTakeTheirRingsAlong) {
    // The note's ring inside it, then the ring around the row's button.
    QWidget* note = firstOf("note");
    ASSERT_NE(note, nullptr);
    note->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), note);
    QWidget* inner = FocusRing::ring(window);
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->isVisible());
    EXPECT_EQ(inner->parentWidget(), note) << "drawn inside the note";
    QWidget* remove = firstOf("remove");
    remove->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), remove);
    QWidget* ring = FocusRing::ring(window);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(remove->parentWidget()->isAncestorOf(ring)) << "the ring goes with the row";

    // The rows are made again, the focus on the way out of them: the old rows, their rings
    // with them, are gone once the event loop has run.
    showRows({QStringLiteral("second"), QStringLiteral("third")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(rows->findChildren<QPlainTextEdit*>().size(), 2);

    // Every move of the focus after draws anew, where it lands.
    for (QWidget* next :
         {static_cast<QWidget*>(below), firstOf("remove"), firstOf("note"), static_cast<QWidget*>(above)}) {
        next->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), next);
        QWidget* shown = FocusRing::ring(window);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible()) << next->objectName().toStdString();
    }
    QTest::keyClick(above, Qt::Key_Tab);
    EXPECT_TRUE(FocusRing::ring(window)->isVisible());
}

} // namespace
} // namespace tarvello
