// Global hot keys against a real X server: grabs, presses sent through XTest (xdotool), keys
// held by another client, Num Lock, a change of the keyboard mapping, and the recorder of the
// settings window.

#include "Platform/X11KeyGrabber.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/SettingsStore.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/X11TestSupport.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "Windows/HotKeyRow.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using HotKey = TarvelloSettings::HotKey;
using testing::OtherClient;
using testing::xdotool;

constexpr std::uint32_t spaceKeysym = 0x20;
constexpr std::uint32_t vKeysym = 0x76;
constexpr std::uint16_t mod1 = 8, shift = 1, mod3 = 32, mod2 = 16;

const HotKey panelKey{49, 2048};    // Option-Space: Alt+Space here
const HotKey clipboardKey{9, 2560}; // Option-Shift-V: Alt+Shift+V here

class HotKeyX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        ASSERT_TRUE(other.ok());
        space = other.keycodeOf(spaceKeysym);
        v = other.keycodeOf(vKeysym);
        ASSERT_NE(space, 0);
        ASSERT_NE(v, 0);
        ASSERT_EQ(storedKeyToX11(panelKey), (X11KeyChord{space, mod1}));
        ASSERT_EQ(storedKeyToX11(clipboardKey), (X11KeyChord{v, static_cast<std::uint16_t>(mod1 | shift)}));
    }

    // The stored keys by position; on the server's US keyboard they are the keys xdotool
    // finds for the keysyms.
    X11KeyTranslator translator() { return storedKeyToX11; }

    std::vector<HotKeyCenter::Registration> bothKeys() {
        return {{panelKey, [this] { ++panelRuns; }}, {clipboardKey, [this] { ++clipboardRuns; }}};
    }

    OtherClient other;
    std::uint8_t space = 0;
    std::uint8_t v = 0;
    int panelRuns = 0;
    int clipboardRuns = 0;
};

TEST_F(HotKeyX11Test, KeysPressedThroughXTestRunTheirActions) {
    auto center = HotKeyCenter::forThisSession(translator());
    ASSERT_TRUE(center->isAvailable());
    EXPECT_TRUE(center->registerKeys(bothKeys()).empty());

    ASSERT_TRUE(xdotool({"key", "alt+space"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelRuns == 1; }, testing::waitLimitMs));
    ASSERT_TRUE(xdotool({"key", "alt+shift+v"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardRuns == 1; }, testing::waitLimitMs));
    EXPECT_EQ(panelRuns, 1);

    // Not ours: Alt+V alone runs nothing.
    ASSERT_TRUE(xdotool({"key", "alt+v"}));
    ASSERT_TRUE(xdotool({"key", "alt+space"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelRuns == 2; }, testing::waitLimitMs));
    EXPECT_EQ(clipboardRuns, 1);

    // Unregistered keys go back to the other programs, once the server has the release.
    EXPECT_TRUE(center->registerKeys({}).empty());
    EXPECT_TRUE(testing::waitUntil([&] { return other.grabKey(space, mod1); }));
    other.ungrabKey(space, mod1);
}

TEST_F(HotKeyX11Test, HoldingTheKeyRunsItsActionOnce) {
    testing::KeysRepeat repeating;
    auto center = HotKeyCenter::forThisSession(translator());
    ASSERT_TRUE(center->registerKeys(bothKeys()).empty());
    // Held past the server's auto-repeat delay: the repeats are no new presses.
    ASSERT_TRUE(xdotool({"keydown", "alt+space", "sleep", "1.5", "keyup", "alt+space"}));
    // The other key pressed after it arrives after every repeat: once its action ran, all the
    // repeats have been handled.
    ASSERT_TRUE(xdotool({"key", "alt+shift+v"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardRuns == 1; }, testing::waitLimitMs));
    EXPECT_EQ(panelRuns, 1);
    ASSERT_TRUE(xdotool({"key", "alt+space"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelRuns == 2; }, testing::waitLimitMs));
}

TEST_F(HotKeyX11Test, KeyWorksWithNumLockAndCapsLockOn) {
    auto center = HotKeyCenter::forThisSession(translator());
    ASSERT_TRUE(center->registerKeys(bothKeys()).empty());
    ASSERT_TRUE(xdotool({"key", "Num_Lock", "Caps_Lock"}));
    ASSERT_TRUE(xdotool({"key", "alt+space"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelRuns == 1; }, testing::waitLimitMs));
    ASSERT_TRUE(xdotool({"key", "Num_Lock", "Caps_Lock"}));
}

TEST_F(HotKeyX11Test, KeyHeldByAnotherClientReportsItsSlotUnavailable) {
    ASSERT_TRUE(other.grabKey(v, mod1 | shift));
    auto center = HotKeyCenter::forThisSession(translator());
    EXPECT_EQ(center->registerKeys(bothKeys()), (std::set<std::size_t>{1}));

    // The panel key still works, and the refused key left no partial grab behind.
    ASSERT_TRUE(xdotool({"key", "alt+space"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelRuns == 1; }, testing::waitLimitMs));
    other.ungrabKey(v, mod1 | shift);
    OtherClient third;
    EXPECT_TRUE(third.grabKey(v, mod1 | shift | 2)); // the Caps Lock variant is free
}

TEST_F(HotKeyX11Test, MappingChangeGrabsTheKeysAgainUnderTheNewNumLock) {
    auto grabber = X11KeyGrabber::create(translator());
    ASSERT_TRUE(grabber);
    ASSERT_EQ(grabber->numLockMask(), mod2);
    ASSERT_TRUE(grabber->grab(1, panelKey));

    // Before: Alt+Space with Mod3 is nobody's.
    ASSERT_TRUE(other.grabKey(space, mod1 | mod3));
    other.ungrabKey(space, mod1 | mod3);

    const auto saved = other.modifierMapping();
    auto moved = saved;
    moved[5] = moved[4]; // Num Lock from Mod2 to Mod3
    moved[4].clear();
    ASSERT_TRUE(other.setModifierMapping(moved));
    EXPECT_TRUE(QTest::qWaitFor([&] { return grabber->numLockMask() == mod3; }, testing::waitLimitMs));
    other.sync();
    EXPECT_FALSE(other.grabKey(space, mod1 | mod3))
        << "the key was not grabbed again with the new Num Lock bit";

    ASSERT_TRUE(other.setModifierMapping(saved));
    EXPECT_TRUE(QTest::qWaitFor([&] { return grabber->numLockMask() == mod2; }, testing::waitLimitMs));
}

// Keys typed through XTest arrive once each however long a busy machine holds xdotool between a
// key's press and its release (a key held here): the test server repeats no key, but where a
// test turns repeating on.
TEST(KeyRepeatX11Test, AKeyHeldBetweenPressAndReleaseArrivesOnceUnlessRepeatingIsOn) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    QLineEdit field;
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field, testing::waitLimitMs));
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(field.winId())}));
    testing::releaseModifiers();
    auto holdAThenTypeB = [&] {
        field.clear();
        // b arrives after every repeat of a.
        return xdotool({"keydown", "a", "sleep", "1.5", "keyup", "a", "key", "b"}) &&
               QTest::qWaitFor([&] { return field.text().endsWith(QLatin1Char('b')); }, testing::waitLimitMs);
    };
    ASSERT_TRUE(holdAThenTypeB());
    EXPECT_EQ(field.text(), QStringLiteral("ab"));
    {
        testing::KeysRepeat repeating;
        ASSERT_TRUE(holdAThenTypeB());
        EXPECT_GT(field.text().size(), 3) << "held past the repeat delay: " << field.text().toStdString();
    }
    ASSERT_TRUE(holdAThenTypeB());
    EXPECT_EQ(field.text(), QStringLiteral("ab")) << "repeating is off again";
}

// The shortcut recorder of the settings window takes a key pressed on the X server, which Qt
// hands to the window before the control with the focus; a message opened over the window
// meanwhile gets its keys instead.
TEST(HotKeyRecorderX11Test, AKeyPressedInTheWindowIsRecordedAndAMessageOverItGetsItsOwn) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    testing::TempFolder folder;
    DefaultsStore defaults(folder.file("defaults.json"));
    SettingsStore store(defaults);
    QWidget window;
    auto* row = new HotKeyRow(QStringLiteral("Open Tarvello"), HotKeyRules::Slot::panel, store, nullptr, &window);
    (new QVBoxLayout(&window))->addWidget(row);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testing::waitLimitMs));
    testing::releaseModifiers();

    row->shortcutButton()->click();
    ASSERT_TRUE(row->isRecording());
    ASSERT_TRUE(xdotool({"key", "ctrl+space"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !row->isRecording(); }, testing::waitLimitMs));
    EXPECT_EQ(store.settings().hotKey, (HotKey{49, HotKey::control}));

    row->shortcutButton()->click();
    ASSERT_TRUE(row->isRecording());
    QMessageBox message(QMessageBox::Information, QStringLiteral("Tarvello"), QStringLiteral("Settings imported"),
                        QMessageBox::Ok, &window);
    message.setDefaultButton(QMessageBox::Ok);
    message.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&message, testing::waitLimitMs));
    // With no window manager here, the keyboard goes to the message as one would give it.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(message.winId())}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !message.isVisible(); }, testing::waitLimitMs))
        << "Return reached the message";
    EXPECT_FALSE(row->isRecording());
    EXPECT_EQ(store.settings().hotKey, (HotKey{49, HotKey::control})) << "nothing else was recorded";
}

} // namespace
} // namespace tarvello
