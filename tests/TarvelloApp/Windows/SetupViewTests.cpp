/*
 * Drives the real setup view with clicks and keys and checks three things: what reaches the
 * defaults file, what the ticks show, and which callbacks fire. Clicks go through the view into
 * the settings store, and saved() reads the file afresh, while changes made directly on the store
 * must show up in the ticks. The model's background work is held in queues, so a test runs the
 * jobs first and then the main executor to move the model's state on.
 */
#include "Windows/SetupView.h"

#include "Model/ModelCatalog.h"
#include "Model/ModelController.h"
#include "Model/ModelMessages.h"
#include "Shell/LoginItem.h"
#include "TarvelloApp/Model/ModelTestSupport.h"
#include "TarvelloApp/Windows/WindowTestSupport.h"
#include "Windows/FormParts.h"
#include "Windows/HotKeyRow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>

namespace tarvello {
namespace {

using List = std::vector<std::string>;

// Supplies what the view needs besides the store: a model controller, a login item inside the
// temporary folder, and callbacks that only count or record. `main` and `jobs` are declared before
// `model`, so they are destroyed after the controller that uses them.
class SetupViewTest : public testing::WindowTest {
  protected:
    SetupViewTest() : login(folder + "/config", "/usr/bin/tarvello") {
        ModelController::Services services;
        services.main = main;
        // Fetches and installs share one queue, so jobs.waiting() counts both kinds. Nothing in it
        // runs until a test calls runAll().
        services.fetches = jobs.runner();
        services.installs = jobs.runner();
        // No test writes none.json into the fresh folder, so a fetch of the manifest fails without
        // any network and the controller ends up Unavailable.
        model = std::make_unique<ModelController>(folder + "/Models", "file://" + folder + "/none.json",
                                                  ModelCatalog::publicKey(), std::move(services));
    }

    // The callbacks capture the fixture and the view works on its store, so a view must not
    // outlive the test that made it.
    std::unique_ptr<SetupView> makeView() {
        SetupView::Callbacks callbacks;
        callbacks.addFolder = [this] { ++folderRequests; };
        callbacks.finish = [this] { ++finishes; };
        callbacks.login = {[this] { return login.isEnabled(); }, [this](bool on) { return login.set(on); },
                           [] { return LoginItem::approvalNote(); }};
        callbacks.shortcutRecording = [this](bool recording) { notices.push_back(recording); };
        callbacks.model = model.get();
        auto view = std::make_unique<SetupView>(*store, std::move(callbacks));
        view->show();
        return view;
    }
    // A label that is not found fails the test but does not stop it, and null is still returned.
    QCheckBox* tick(SetupView& view, const char* label) {
        QCheckBox* box = view.tick(QString::fromUtf8(label));
        EXPECT_NE(box, nullptr) << label;
        return box;
    }

    std::shared_ptr<testing::HeldMainExecutor> main = std::make_shared<testing::HeldMainExecutor>();
    testing::HeldJobs jobs;
    std::unique_ptr<ModelController> model;
    LoginItem login;
    int folderRequests = 0;
    int finishes = 0;
    // What the view reported about shortcut recording, in order: true when it starts, false when
    // it ends.
    std::vector<bool> notices;
};

TEST_F(SetupViewTest, TheDefaultsTickFoldersContentsAndWebRowsOnly) {
    auto view = makeView();
    EXPECT_EQ(view->size(), QSize(640, 760));
    for (const char* on : {"Desktop", "Documents", "Downloads", "Applications", "Show those rows",
                           "Search inside files, not only their names (text files, code, notes and the first "
                           "pages of PDFs)"}) {
        EXPECT_TRUE(tick(*view, on)->isChecked()) << on;
    }
    for (const char* off : {"My whole home folder (everything except hidden items)",
                            "Search inside documents and answer questions", "Keep clipboard history"}) {
        EXPECT_FALSE(tick(*view, off)->isChecked()) << off;
    }
    EXPECT_FALSE(view->loginSwitch()->box()->isChecked());
    // isVisibleTo() asks whether the block would show if the view did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(view->findChild<QWidget*>("ModelStatus")->isVisibleTo(view.get()))
        << "the model shows only with questions on";
}

// Tab walks the page top to bottom, also through the model block's controls, which are made
// again whenever the model's state changes (here to a failure, with "Try again").
TEST_F(SetupViewTest, TabFollowsThePageFromTopToBottom) {
    // Set before the view exists, so the model block is there from the start and asks the
    // controller to look at once.
    store->update([](TarvelloSettings& s) { s.questionSearch = true; });
    auto view = makeView();
    // The job has to run first: its outcome is only then queued for the main executor, whose run
    // changes the controller's state.
    jobs.runAll();
    main->runAll();
    ASSERT_TRUE(std::holds_alternative<ModelController::Unavailable>(model->state()));
    std::vector<QString> order;
    QWidget* first = tick(*view, "Desktop");
    QWidget* at = first;
    // The focus chain is a ring that also links hidden widgets and ones Tab skips, so the walk
    // filters those out and stops on coming back to "Desktop".
    do {
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(view.get())) {
            auto* button = qobject_cast<QAbstractButton*>(at);
            // Labels may be wrapped for display, so they are compared unwrapped. A widget that is
            // not a button is listed by its class name.
            order.push_back(button ? FormParts::unwrapped(button->text()) : at->metaObject()->className());
        }
        at = at->nextInFocusChain();
    } while (at && at != first);
    const auto position = [&](const QString& text) {
        return std::find(order.begin(), order.end(), text) - order.begin();
    };
    // position() gives order.size() for a text that is not found, so being below the size proves
    // the button was reached.
    ASSERT_LT(position("Try again"), static_cast<long>(order.size()));
    EXPECT_LT(position("Search inside documents and answer questions"), position("Try again"));
    EXPECT_LT(position("Try again"), position("Keep clipboard history"));
    EXPECT_LT(position("Keep clipboard history"), position("Turn everything on"));
    EXPECT_LT(position("Turn everything on"), position("Done"));
}

TEST_F(SetupViewTest, TicksWriteTheRecordAndFollowIt) {
    auto view = makeView();
    tick(*view, "Applications")->click();
    EXPECT_EQ(saved().roots, (List{"~/Desktop", "~/Documents", "~/Downloads"}));
    tick(*view, "Applications")->click();
    EXPECT_EQ(saved().roots, (List{"~/Desktop", "~/Documents", "~/Downloads", "/Applications",
                                   "/System/Applications", "~/Applications"}));

    // Changed behind the view's back, with an absolute path that must not count as "~/Desktop".
    // The click after it therefore adds a second entry and leaves the absolute one in place.
    store->update([](TarvelloSettings& s) { s.roots = {"/home/ann/Desktop"}; });
    EXPECT_FALSE(tick(*view, "Desktop")->isChecked()) << "the tick follows the store; exact text only";
    tick(*view, "Desktop")->click();
    EXPECT_EQ(saved().roots, (List{"/home/ann/Desktop", "~/Desktop"}));
    tick(*view, "My whole home folder (everything except hidden items)")->click();
    EXPECT_EQ(saved().roots, (List{"/home/ann/Desktop", "~/Desktop", "~"}));

    // "ddg" alone keeps the tick on, so the first click turns the rows off and empties the list,
    // and the second puts the built-in ones in.
    store->update([](TarvelloSettings& s) { s.fallbackKeywords = {"ddg"}; });
    tick(*view, "Show those rows")->click();
    EXPECT_TRUE(saved().fallbackKeywords.empty());
    tick(*view, "Show those rows")->click();
    EXPECT_EQ(saved().fallbackKeywords, (List{"g", "claude", "gpt"}));

    tick(*view, "Keep clipboard history")->click();
    EXPECT_TRUE(saved().clipboard.enabled);
    tick(*view, "Search inside documents and answer questions")->click();
    EXPECT_TRUE(saved().questionSearch);
    EXPECT_TRUE(view->findChild<QWidget*>("ModelStatus")->isVisibleTo(view.get()));
    // Appearing, the block asked the controller to look; here no manifest can be had.
    EXPECT_EQ(jobs.waiting(), 1u);
    jobs.runAll();
    main->runAll();
    EXPECT_EQ(std::get<ModelController::Unavailable>(model->state()).message, ModelMessages::offer());

    // The button is found by its text. The view only reports the request, and a count of 1 also
    // shows that exactly one such button exists.
    for (QPushButton* button : view->findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8("Add another folder\u2026")) button->click();
    }
    EXPECT_EQ(folderRequests, 1);
}

// A folder added with "Add another folder…" shows as a ticked row of its own; unticking it
// takes it out of the folders searched.
TEST_F(SetupViewTest, AddedFoldersShowAsTicksOfTheirOwn) {
    auto view = makeView();
    // The view was built with the default folders, so the extra rows have to appear while it is
    // open.
    store->update([](TarvelloSettings& s) { s.roots = {"~/Documents", "/data/Projects", "~/Music"}; });
    QCheckBox* projects = tick(*view, "/data/Projects");
    ASSERT_NE(projects, nullptr) << "the added folder is shown";
    EXPECT_TRUE(projects->isChecked());
    EXPECT_TRUE(projects->isVisibleTo(view.get()));
    ASSERT_NE(tick(*view, "~/Music"), nullptr);
    EXPECT_EQ(view->tick(QStringLiteral("~/Documents")), nullptr)
        << "a folder with a tick of the window has no second row";

    projects->click();
    EXPECT_EQ(saved().roots, (List{"~/Documents", "~/Music"}));
    // No event loop runs here, so widgets handed to deleteLater() would linger and could still be
    // found by label. This carries out the pending deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->tick(QStringLiteral("/data/Projects")), nullptr);
}

TEST_F(SetupViewTest, TurnEverythingOnSwitchesTheFeaturesAndOpenAtLogin) {
    // A folder list that differs from the default shows that the button leaves it alone, and the
    // empty keyword list shows that it fills in the web rows.
    store->update([](TarvelloSettings& s) {
        s.roots = {"~/Notes"};
        s.fallbackKeywords.clear();
    });
    auto view = makeView();
    view->everythingButton()->click();
    const TarvelloSettings s = saved();
    EXPECT_EQ(s.roots, List{"~/Notes"});
    EXPECT_TRUE(s.indexContents && s.questionSearch && s.clipboard.enabled);
    EXPECT_FALSE(s.semanticSearch);
    EXPECT_EQ(s.fallbackKeywords, (List{"g", "claude", "gpt"}));
    EXPECT_TRUE(login.isEnabled());
    EXPECT_TRUE(view->loginSwitch()->box()->isChecked());
    EXPECT_TRUE(tick(*view, "Keep clipboard history")->isChecked());
}

TEST_F(SetupViewTest, ALoginThatDoesNotTakeLeavesTheTickOffWithTheNote) {
    std::filesystem::create_directories(folder);
    // A plain file where a directory is needed keeps the login item from being written, so
    // switching it on fails and the box has to go back to off.
    std::ofstream(folder + "/config") << "a file where the folder belongs";
    auto view = makeView();
    view->loginSwitch()->box()->click();
    EXPECT_FALSE(view->loginSwitch()->box()->isChecked());
    EXPECT_EQ(view->loginSwitch()->note().toStdString(), LoginItem::approvalNote());
}

TEST_F(SetupViewTest, DoneIsTheDefaultActionExceptWhileTheShortcutRecords) {
    // The view sits in a real dialog because QDialog is what passes Return to its default button.
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto view = makeView();
    view->setParent(&window);
    layout->addWidget(view.get());
    window.show();

    // The click starts recording. The first Return goes to the row, which refuses it and stops
    // recording, hence {true, false}; only the second one reaches "Done".
    view->shortcutRow()->shortcutButton()->click();
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(finishes, 0) << "the row takes Return and refuses it";
    EXPECT_FALSE(view->shortcutRow()->problem().isEmpty());
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));

    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(finishes, 1);
    view.release(); // owned by the window now
}

} // namespace
} // namespace tarvello
