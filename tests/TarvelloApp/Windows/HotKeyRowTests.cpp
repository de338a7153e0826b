/*
 * Simulated clicks and key presses drive a HotKeyRow through recording a shortcut, and the tests
 * compare the row, the settings store, the saved settings and the recording callback. A click on
 * the shortcut button starts a recording; a key, a second click, hiding the row or destroying it
 * ends it. An accepted key goes to the store and to the saved settings at once, while a refused
 * one leaves both alone and shows the message of HotKeyRules under the row. The store outlives the
 * rows and is shared by them, so a row also has to follow changes made elsewhere.
 */
#include "Windows/HotKeyRow.h"

#include "Keys/HotKeyRules.h"
#include "TarvelloApp/Windows/WindowTestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tarvello {
namespace {

using HotKey = TarvelloSettings::HotKey;
using HotKeyRules::Slot;

// Rows made here work on the store of the base fixture and report to one shared list, so a test
// with two rows sees the notices of both mixed in order of time.
class HotKeyRowTest : public testing::WindowTest {
  protected:
    // The callback captures the fixture, which outlives the rows a test holds. The row is shown at
    // once because isVisible() on its message line and reset button stays false while the row
    // itself is hidden.
    std::unique_ptr<HotKeyRow> makeRow(Slot slot = Slot::panel) {
        auto row = std::make_unique<HotKeyRow>(QStringLiteral("Open Tarvello"), slot, *store,
                                               [this](bool recording) { notices.push_back(recording); });
        row->show();
        return row;
    }
    // One true for each start of a recording and one false for each end, in order of arrival.
    std::vector<bool> notices;
};

TEST_F(HotKeyRowTest, AValidShortcutIsStoredWithThePortableCodes) {
    auto row = makeRow();
    row->shortcutButton()->click();
    EXPECT_TRUE(row->isRecording());
    EXPECT_EQ(row->shortcutButton()->text(), QString::fromUtf8("Press keys\u2026"));
    EXPECT_EQ(notices, std::vector<bool>{true});

    // Qt delivers the held Ctrl as a press of its own first; the row waits for the key.
    QTest::keyClick(row.get(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(row->isRecording());
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));
    // Key code 49 is the portable code of Space, not the Qt key value, and the modifiers are a bit
    // set next to it.
    const HotKey ctrlSpace{49, HotKey::control};
    EXPECT_EQ(store->settings().hotKey, ctrlSpace);
    EXPECT_EQ(saved().hotKey, ctrlSpace) << "saved at once";
    EXPECT_EQ(row->shortcutButton()->text(), "Ctrl+Space");
    EXPECT_TRUE(row->problem().isEmpty());
    EXPECT_TRUE(row->resetButton()->isVisible());

    // Shift with Alt and a letter, for the clipboard slot.
    auto clip = makeRow(Slot::clipboard);
    clip->shortcutButton()->click();
    QTest::keyClick(clip.get(), Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier);
    // C has code 8, and Alt is stored as option. The panel's key checked next must still be
    // Ctrl+Space, since each slot writes its own field.
    EXPECT_EQ(saved().clipboardHotKey, (HotKey{8, HotKey::option | HotKey::shift}));
    EXPECT_EQ(saved().hotKey, ctrlSpace);
}

TEST_F(HotKeyRowTest, ARefusedShortcutShowsItsProblemAndStoresNothing) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The portable form of key and modifiers, written by hand. It has to match them, because
        // the expected message is worked out from this value and not from the press.
        HotKey tried;
    };
    const Case cases[] = {
        {"reserved by the desktop", Qt::Key_Q, Qt::MetaModifier, {12, HotKey::cmd}},
        {"no modifier", Qt::Key_K, Qt::NoModifier, {40, 0}},
        {"Shift is no modifier", Qt::Key_K, Qt::ShiftModifier, {40, HotKey::shift}},
        {"Return alone", Qt::Key_Return, Qt::NoModifier, {36, 0}},
        {"Super alone needs Ctrl or Alt", Qt::Key_K, Qt::MetaModifier, {40, HotKey::cmd}},
        {"the clipboard's own key",
         Qt::Key_V,
         Qt::AltModifier | Qt::ShiftModifier,
         {9, HotKey::option | HotKey::shift}},
    };
    for (const Case& c : cases) {
        // The fixture lives through the whole loop, so notices of the previous case have to go
        // before the next row starts.
        notices.clear();
        auto row = makeRow();
        row->shortcutButton()->click();
        QTest::keyClick(row.get(), c.key, c.modifiers);
        // Default settings serve as the comparison because no case stores anything. They matter
        // for the last case, where Alt+Shift+V collides with the key of the clipboard slot.
        const auto expected = HotKeyRules::problem(c.tried, Slot::panel, TarvelloSettings());
        // Stops the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(expected) << c.name;
        EXPECT_EQ(row->problem().toStdString(), HotKeyRules::message(*expected)) << c.name;
        EXPECT_EQ(row->messageLine()->text(), row->problem()) << c.name;
        EXPECT_TRUE(row->messageLine()->isVisible()) << c.name;
        EXPECT_EQ(store->settings(), TarvelloSettings()) << c.name;
        // Equal settings alone would not reveal a save of unchanged values; the missing file does.
        EXPECT_FALSE(std::filesystem::exists(folder + "/defaults.json")) << c.name << ": nothing written";
        EXPECT_EQ(notices, (std::vector<bool>{true, false})) << c.name;
        EXPECT_FALSE(row->resetButton()->isVisible()) << c.name;
    }
}

TEST_F(HotKeyRowTest, EscapeCancelsAndANewStartClearsTheOldProblem) {
    auto row = makeRow();
    row->shortcutButton()->click();
    // K without a modifier is refused, which leaves a problem for the next start to clear.
    QTest::keyClick(row.get(), Qt::Key_K);
    ASSERT_FALSE(row->problem().isEmpty());

    row->shortcutButton()->click();
    EXPECT_TRUE(row->problem().isEmpty()) << "starting clears the problem";
    QTest::keyClick(row.get(), Qt::Key_Escape);
    EXPECT_FALSE(row->isRecording());
    EXPECT_TRUE(row->problem().isEmpty());
    EXPECT_FALSE(row->messageLine()->isVisible());
    EXPECT_EQ(store->settings().hotKey, TarvelloSettings().hotKey);
    // Two recordings, one refused and one cancelled, each give a true and a false.
    EXPECT_EQ(notices, (std::vector<bool>{true, false, true, false}));
}

TEST_F(HotKeyRowTest, EveryEndOfRecordingIsToldExactlyOnce) {
    auto row = makeRow();
    row->stop();
    EXPECT_TRUE(notices.empty()) << "stopping while idle tells nothing";

    row->shortcutButton()->click();
    row->shortcutButton()->click(); // a second click ends it
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));

    row->shortcutButton()->click();
    row->hide(); // the window closed while recording
    EXPECT_FALSE(row->isRecording());
    EXPECT_EQ(notices, (std::vector<bool>{true, false, true, false}));
    // Keys after the end go to their usual targets.
    QTest::keyClick(row.get(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(store->settings().hotKey, TarvelloSettings().hotKey);

    row->show();
    row->shortcutButton()->click();
    // The end has to be told during destruction; the list belongs to the fixture and is still
    // there to receive it.
    row.reset(); // destroyed while recording
    EXPECT_EQ(notices, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(HotKeyRowTest, ReturnWhileRecordingGoesToTheRowNotTheDefaultButton) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    // The dialog owns the row as its parent, so no smart pointer may hold it. The null callback
    // means that nobody listens, and recording has to work all the same.
    auto* row = new HotKeyRow(QStringLiteral("Open Tarvello"), Slot::panel, *store, nullptr, &window);
    auto* done = new QPushButton(QStringLiteral("Done"), &window);
    done->setDefault(true);
    layout->addWidget(row);
    layout->addWidget(done);
    int presses = 0;
    QObject::connect(done, &QPushButton::clicked, [&] { ++presses; });
    window.show();

    row->shortcutButton()->click();
    // The key is sent to the dialog, not to the row. QDialog answers Return by clicking its
    // default button, so the row must take the key first while it records.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(row->problem().toStdString(), HotKeyRules::message(HotKeyRules::NeedsModifier{}));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(presses, 1) << "not recording: Return presses the default button";
}

// A message that opens over the window while a shortcut is recorded (an import that finished)
// gets its keys: Return closes it and ends the recording, which stores nothing.
TEST_F(HotKeyRowTest, AMessageThatOpensWhileRecordingGetsItsKeys) {
    auto row = makeRow();
    row->shortcutButton()->click();
    QMessageBox message(QMessageBox::Information, QStringLiteral("Tarvello"), QStringLiteral("Settings imported"),
                        QMessageBox::Ok);
    message.setDefaultButton(QMessageBox::Ok);
    // show() returns at once, whereas exec() would wait in its own event loop and the key below
    // would not be sent.
    message.show();
    QTest::keyClick(&message, Qt::Key_Return);
    EXPECT_FALSE(message.isVisible()) << "Return reached the message";
    EXPECT_FALSE(row->isRecording());
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));
    EXPECT_TRUE(row->problem().isEmpty());
    EXPECT_EQ(store->settings().hotKey, TarvelloSettings().hotKey);
}

TEST_F(HotKeyRowTest, ResetShowsOnlyForAChangedKeyAndRestoresTheDefault) {
    auto row = makeRow();
    EXPECT_FALSE(row->resetButton()->isVisible());
    // Just the modifiers change, so the reset button must compare the whole shortcut with the
    // default, not the key code alone.
    store->update([](TarvelloSettings& s) { s.hotKey.modifiers = HotKey::control; });
    EXPECT_TRUE(row->resetButton()->isVisible()) << "the row follows the store";
    row->resetButton()->click();
    EXPECT_EQ(saved().hotKey, TarvelloSettings().hotKey);
    EXPECT_FALSE(row->resetButton()->isVisible());
}

TEST_F(HotKeyRowTest, TheLineUnderTheRowSaysWhyTheKeyDoesNotWorkOrWhatToKnow) {
    auto row = makeRow();
    EXPECT_FALSE(row->messageLine()->isVisible());
    // The number is the index of the slot: 0 is the panel, which this row edits.
    store->setUnavailable({0});
    EXPECT_EQ(row->messageLine()->text(),
              "Another app already uses this shortcut, so it does not work. Choose a different one.");
    // The new list replaces the old one, so slot 0 works again and its message goes.
    store->setUnavailable({1});
    EXPECT_FALSE(row->messageLine()->isVisible()) << "the other slot's trouble is not this row's";

    row->shortcutButton()->click();
    // Super with K is refused in the table above, yet Super with Space is stored. The line then
    // carries a note about an accepted key instead of a problem.
    QTest::keyClick(row.get(), Qt::Key_Space, Qt::MetaModifier);
    EXPECT_EQ(store->settings().hotKey, (HotKey{49, HotKey::cmd})) << "Super+Space is allowed";
    EXPECT_EQ(row->messageLine()->text().toStdString(), *HotKeyRules::note(HotKey{49, HotKey::cmd}));
}

} // namespace
} // namespace tarvello
