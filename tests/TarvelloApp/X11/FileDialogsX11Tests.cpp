// Every file and folder dialog of the program, opened from its window and worked by the keyboard
// alone on the X server under a window manager: a path typed into the name field, then Return
// while the list of completions is open (the dialog's choice is taken), or Escape twice (the
// list, then the dialog: nothing changes). Each dialog is tried in a run of this program of its
// own, so that a dialog that takes the program down is a failure that names it.

#include "Localization/Localization.h"
#include "Shell/AppDelegate.h"
#include "Shell/SettingsStore.h"
#include "Shell/WindowHost.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "TarvelloApp/Shell/FakeAppEngine.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/X11TestSupport.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Indexing/ZipWriter.h"
#include "Windows/SettingsView.h"
#include "Windows/SetupView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// Set in the run of one dialog.
constexpr const char* dialogRun = "TARVELLO_DIALOG_RUN";

// Works the dialogs of a run from the event loop, one step after another: a step waits until it
// is ready, then acts (keys typed through XTest). The timer fires in every event loop, a modal
// dialog's own included, and no step waits inside the loop of another.
class KeyboardScript {
  public:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<bool()> act;
    };

    explicit KeyboardScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        since_ = std::chrono::steady_clock::now();
        timer_.start();
    }

    bool finished() const { return next_ == steps_.size() || !failure_.empty(); }
    // The step that never became ready or failed; empty while all went well.
    const std::string& failure() const { return failure_; }

  private:
    void tick() {
        if (!failure_.empty()) {
            // A dialog left open would keep the test inside its loop for good.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
            return;
        }
        if (finished()) {
            timer_.stop();
            return;
        }
        Step& step = steps_[next_];
        if (!step.ready()) {
            if (std::chrono::steady_clock::now() - since_ > testing::waitLimit)
                failure_ = "never came: " + step.what + " (" + where() + ")";
            return;
        }
        if (!step.act()) {
            failure_ = "failed: " + step.what;
            return;
        }
        ++next_;
        since_ = std::chrono::steady_clock::now();
    }

    // Where the keyboard was, for a step that never came.
    static std::string where() {
        auto named = [](const QWidget* widget) {
            return widget ? std::string(widget->metaObject()->className()) + " «" +
                                widget->windowTitle().toStdString() + "»"
                          : std::string("none");
        };
        return "modal " + named(QApplication::activeModalWidget()) + ", active " +
               named(QApplication::activeWindow()) + ", focus " + named(QApplication::focusWidget());
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::string failure_;
    QTimer timer_;
    std::chrono::steady_clock::time_point since_;
};

QFileDialog* shownFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() && QApplication::activeWindow() == dialog ? dialog : nullptr;
}

QLineEdit* nameField(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The list of completions under the name field, when it is open.
bool completionsShown() {
    QFileDialog* dialog = shownFileDialog();
    QLineEdit* field = dialog ? nameField(*dialog) : nullptr;
    return field && field->completer() && field->completer()->popup() &&
           field->completer()->popup()->isVisible();
}

QMessageBox* shownMessage() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() && QApplication::activeWindow() == box ? box : nullptr;
}

// One dialog of the program: the window and button that open it, what is typed into it, and what
// taking it does.
struct DialogCase {
    const char* name;
    bool inSetup = false; // else the settings window
    const char* button;
    // Makes the files the dialog is to find in `home`; answers what is typed into its name field.
    std::function<std::string(const std::string& home)> prepare;
    // The keys that answer the messages that follow a taken dialog (a question, a summary), one
    // for each.
    std::vector<const char*> answers;
    // Whether the dialog's choice was taken.
    std::function<bool(AppDelegate&, const testing::EngineLog&, const std::string& home)> taken;
};

void PrintTo(const DialogCase& dialog, std::ostream* out) {
    *out << dialog.name;
}

bool hasSnippet(AppDelegate& delegate, const std::string& keyword) {
    const auto& snippets = delegate.store().settings().snippets;
    return std::any_of(snippets.begin(), snippets.end(),
                       [&](const Snippet& snippet) { return snippet.keyword == keyword; });
}

bool holds(const SharedList<std::string>& paths, const std::string& tail) {
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    });
}

std::string aliasTarget(AppDelegate& delegate) {
    QLineEdit* field = delegate.windows().settingsView()->field(
        QString::fromStdString(l10n::tr("Web address (https://\u2026) or file path")));
    return field ? field->text().toStdString() : std::string();
}

std::string settingsFile(const std::string& keyword) {
    return R"({"format":"tarvello-settings","version":1,"snippets":[{"keyword":")" + keyword +
           R"(","text":"Best, Ann"}]})";
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<DialogCase> everyDialog() {
    std::vector<DialogCase> cases;
    cases.push_back({"ImportSettingsByName", false, "Import Settings\u2026",
                     [](const std::string& home) {
                         fileio::writeAtomically(home + "/mine.json", settingsFile("fromname"));
                         return std::string("mine.json");
                     },
                     {"Return", "Return"}, // Merge, then the summary
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return hasSnippet(d, "fromname");
                     }});
    cases.push_back({"ImportSettingsByWholePath", false, "Import Settings\u2026",
                     [](const std::string& home) {
                         fs::create_directories(home + "/Backups");
                         fileio::writeAtomically(home + "/Backups/mine.json", settingsFile("frompath"));
                         return home + "/Backups/mine.json";
                     },
                     {"Return", "Return"},
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return hasSnippet(d, "frompath");
                     }});
    cases.push_back({"ExportSettings", false, "Export Settings\u2026",
                     [](const std::string& home) {
                         // An earlier export of that name: the list offers it while the name is
                         // typed, and the dialog asks before it is replaced.
                         fileio::writeAtomically(home + "/saved.json", "earlier");
                         return home + "/saved.json";
                     },
                     {"y"}, // Yes, replace it
                     [](AppDelegate&, const testing::EngineLog&, const std::string& home) {
                         auto bytes = fileio::readRegularFile(home + "/saved.json", 1 << 20);
                         const auto* text = std::get_if<std::string>(&bytes);
                         return text && text->find("tarvello-settings") != std::string::npos;
                     }});
    cases.push_back({"ImportAlfredSnippets", false, "Import Alfred Snippets\u2026",
                     [](const std::string& home) {
                         fileio::writeAtomically(
                             home + "/mine.alfredsnippets",
                             testing::makeZip({{"snippets/a.json",
                                                R"({"alfredsnippet":{"snippet":"Hi","keyword":"alfredkey","name":"A"}})"}}));
                         return home + "/mine.alfredsnippets";
                     },
                     {"Return"},
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return hasSnippet(d, "alfredkey");
                     }});
    cases.push_back({"ImportRaycastSnippets", false, "Import Raycast Snippets\u2026",
                     [](const std::string& home) {
                         fileio::writeAtomically(home + "/raycast.json",
                                                 R"([{"text":"Hi","keyword":"raykey","name":"R"}])");
                         return home + "/raycast.json";
                     },
                     {"Return"},
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return hasSnippet(d, "raykey");
                     }});
    cases.push_back({"FolderToSearch", false, "Add a Folder\u2026",
                     [](const std::string& home) {
                         fs::create_directories(home + "/Projects");
                         return home + "/Projects";
                     },
                     {},
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return holds(d.store().settings().roots, "/Projects");
                     }});
    cases.push_back({"LeftOutFolder", false, "Leave a Folder Out\u2026",
                     [](const std::string& home) {
                         fs::create_directories(home + "/Private");
                         return home + "/Private";
                     },
                     {},
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return holds(d.store().settings().excludedPaths, "/Private");
                     }});
    cases.push_back({"FileNotFound", false, "Why Isn't a File Found?\u2026",
                     [](const std::string& home) {
                         fileio::writeAtomically(home + "/report.txt", "text");
                         return home + "/report.txt";
                     },
                     {"Return"}, // what was found
                     [](AppDelegate&, const testing::EngineLog& log, const std::string& home) {
                         return log.diagnosed == std::vector<std::string>{home + "/report.txt"};
                     }});
    cases.push_back({"AliasTargetFile", false, "Choose\u2026",
                     [](const std::string& home) {
                         fileio::writeAtomically(home + "/notes.txt", "text");
                         return home + "/notes.txt";
                     },
                     {},
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return endsWith(aliasTarget(d), "/notes.txt");
                     }});
    cases.push_back({"AliasTargetFolder", false, "Choose Folder\u2026",
                     [](const std::string& home) {
                         fs::create_directories(home + "/Sites");
                         return home + "/Sites";
                     },
                     {},
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return endsWith(aliasTarget(d), "/Sites");
                     }});
    cases.push_back({"ScriptFiles", false, "Add Scripts\u2026",
                     [](const std::string& home) {
                         fileio::writeAtomically(home + "/hello.sh", "#!/bin/sh\necho hello\n");
                         return home + "/hello.sh";
                     },
                     {},
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return holds(d.store().settings().scriptPaths, "/hello.sh");
                     }});
    cases.push_back({"ScriptFolder", false, "Add a Folder of Scripts\u2026",
                     [](const std::string& home) {
                         fs::create_directories(home + "/Scripts");
                         return home + "/Scripts";
                     },
                     {},
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return holds(d.store().settings().scriptPaths, "/Scripts");
                     }});
    cases.push_back({"SetupFolder", true, "Add another folder\u2026",
                     [](const std::string& home) {
                         fs::create_directories(home + "/Projects");
                         return home + "/Projects";
                     },
                     {},
                     [](AppDelegate& d, const testing::EngineLog&, const std::string&) {
                         return holds(d.store().settings().roots, "/Projects");
                     }});
    return cases;
}

// Runs the dialogs' part of this program once for each dialog; each run must pass both tests.
TEST(FileDialogsX11Test, EveryDialogTakesATypedPathWithReturnAndClosesWithEscape) {
    if (qEnvironmentVariableIsSet(dialogRun)) GTEST_SKIP() << "the run of one dialog";
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    for (const DialogCase& dialog : everyDialog()) {
        SCOPED_TRACE(dialog.name);
        // Each run on an X server of its own, under a window manager of its own.
        const testing::OwnServerRun run = testing::runOnOwnServer(
            QStringLiteral("Each/KeyboardFileDialogTest.*/%1").arg(QLatin1String(dialog.name)),
            QStringLiteral("1280x800"),
            [](QProcessEnvironment& environment) {
                environment.insert(QString::fromLatin1(dialogRun), QStringLiteral("1"));
            },
            10 * testing::waitLimit);
        ASSERT_TRUE(run.started) << "no X server could be started";
        if (!run.ended) {
            ADD_FAILURE() << "the run did not end\n" << run.output;
            continue;
        }
        EXPECT_TRUE(run.normalExit) << "the program ended by a signal\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 2 tests"), std::string::npos) << run.output;
    }
}

// In the run of one dialog: openbox, the program's delegate with a home of its own, and the window
// that opens the dialog, active.
class KeyboardFileDialogTest : public ::testing::TestWithParam<DialogCase> {
  protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(dialogRun))
            GTEST_SKIP() << "run by FileDialogsX11Test in a run of its own";
        ASSERT_TRUE(testing::qtTestAppOnX11());
        l10n::setLanguage("en");
        windowManager_ = std::make_unique<testing::WindowManager>();
        ASSERT_TRUE(windowManager_->running()) << "openbox did not start";
        testing::releaseModifiers();
        // Every dialog starts in the home folder: this run's own.
        qputenv("HOME", QByteArray::fromStdString(home_.path()));
        typed_ = GetParam().prepare(home_.path());

        // The settings in a folder of their own, as the program keeps them: an export beside them
        // would be refused.
        fs::create_directories(home_.file(".config/Tarvello"));
        defaults_ = std::make_unique<DefaultsStore>(home_.file(".config/Tarvello/defaults.json"));
        AppDelegate::Parts parts;
        parts.defaults = defaults_.get();
        parts.makeEngine = [log = log_](const ClipPolicy&) { return std::make_unique<testing::FakeEngine>(log); };
        parts.home = home_.path();
        delegate_ = std::make_unique<AppDelegate>(std::move(parts));
        if (!GetParam().inSetup) delegate_->store().update([](TarvelloSettings& s) { s.setupVersion = 1; });
        ASSERT_TRUE(delegate_->launch());
        if (!GetParam().inSetup) delegate_->showSettings();
        window_ = GetParam().inSetup ? delegate_->windows().setupWindow() : delegate_->windows().settingsWindow();
        ASSERT_NE(window_, nullptr);
        for (QPushButton* candidate : window_->findChildren<QPushButton*>())
            if (candidate->text() == QString::fromStdString(l10n::tr(GetParam().button))) button_ = candidate;
        ASSERT_NE(button_, nullptr) << GetParam().button;
        // The window manager may keep the keyboard where it was for a window of a program the
        // user did not touch for a while: it is given the window as a task bar would, again
        // while it has not come.
        auto asked = std::chrono::steady_clock::now();
        testing::processEventsUntil([&] {
            if (QApplication::activeWindow() == window_) return true;
            if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(2)) {
                testing::xdotool({"windowactivate", std::to_string(window_->winId())});
                asked = std::chrono::steady_clock::now();
            }
            return false;
        });
        ASSERT_EQ(QApplication::activeWindow(), window_) << "the window never had the keyboard";
    }

    void TearDown() override {
        delegate_.reset();
        qunsetenv("HOME");
    }

    // The steps to the dialog: the button reached by the keyboard and pressed with Space, then the
    // path typed over whatever the name field held, and the list of completions shown.
    std::vector<KeyboardScript::Step> openAndType() {
        std::vector<KeyboardScript::Step> steps;
        steps.push_back({"the button has the keyboard", [this] { return button_->hasFocus(); },
                         [] { return testing::xdotool({"key", "space"}); }});
        auto pressed = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        steps.push_back({"the dialog has the keyboard",
                         [this, pressed] {
                             QFileDialog* dialog = shownFileDialog();
                             if (dialog) return nameField(*dialog) && nameField(*dialog)->hasFocus();
                             // A window manager that has just started may take the keyboard from
                             // the window as Space is pressed: when no dialog came, the window is
                             // given it again and Space pressed again, as a person would.
                             if (!QApplication::activeModalWidget() &&
                                 std::chrono::steady_clock::now() - *pressed > std::chrono::seconds(5)) {
                                 *pressed = std::chrono::steady_clock::now();
                                 testing::xdotool({"windowactivate", "--sync", std::to_string(window_->winId())});
                                 if (testing::processEventsUntil([this] { return button_->hasFocus(); },
                                                                 std::chrono::seconds(2)))
                                     testing::xdotool({"key", "space"});
                             }
                             return false;
                         },
                         [this] {
                             // It opens over the window that asked, as every dialog does.
                             opener_ = shownFileDialog()->parentWidget();
                             return testing::xdotool({"key", "ctrl+a"}) &&
                                    testing::xdotool({"type", "--delay", "30", typed_});
                         }});
        steps.push_back({"the path typed and its completions listed",
                         [this] {
                             QFileDialog* dialog = shownFileDialog();
                             return dialog && nameField(*dialog)->text() == QString::fromStdString(typed_) &&
                                    completionsShown();
                         },
                         [] { return true; }});
        return steps;
    }

    // Runs the steps, then the event loop until `done` holds, at most a while.
    void run(std::vector<KeyboardScript::Step> steps, const std::function<bool()>& done) {
        window_->activateWindow();
        button_->setFocus(Qt::TabFocusReason);
        // Each step waits at most the limit; then the outcome as long.
        const auto limit = static_cast<int>(steps.size() + 1) * testing::waitLimit;
        KeyboardScript script(std::move(steps));
        const bool ended = testing::processEventsUntil(
            [&] { return script.finished() && (!script.failure().empty() || done()); }, limit);
        EXPECT_EQ(script.failure(), "");
        EXPECT_TRUE(ended && done()) << "the dialog's outcome did not come";
        // Whatever a failed step left open is closed before the window goes.
        testing::processEventsUntil([] { return !QApplication::activeModalWidget(); });
        EXPECT_EQ(opener_, window_) << "the dialog opened over the window whose button was pressed";
    }

    testing::TempFolder home_;
    std::shared_ptr<testing::EngineLog> log_ = std::make_shared<testing::EngineLog>();
    std::unique_ptr<testing::WindowManager> windowManager_;
    std::unique_ptr<DefaultsStore> defaults_;
    std::unique_ptr<AppDelegate> delegate_;
    QWidget* window_ = nullptr;
    QPushButton* button_ = nullptr;
    QWidget* opener_ = nullptr;
    std::string typed_;
};

TEST_P(KeyboardFileDialogTest, ReturnWithTheCompletionsShownTakesTheTypedPath) {
    std::vector<KeyboardScript::Step> steps = openAndType();
    steps.push_back({"Return pressed", [] { return true; }, [] { return testing::xdotool({"key", "Return"}); }});
    for (const char* answer : GetParam().answers)
        steps.push_back({std::string("a message answered with ") + answer, [] { return shownMessage() != nullptr; },
                         [answer] { return testing::xdotool({"key", answer}); }});
    run(std::move(steps), [&] {
        return !QApplication::activeModalWidget() && GetParam().taken(*delegate_, *log_, home_.path());
    });
    EXPECT_TRUE(window_->isVisible()) << "the window the dialog opened over is still there";
}

TEST_P(KeyboardFileDialogTest, EscapeClosesTheCompletionsThenTheDialog) {
    std::vector<KeyboardScript::Step> steps = openAndType();
    steps.push_back({"Escape pressed on the list", [] { return true; },
                     [] { return testing::xdotool({"key", "Escape"}); }});
    steps.push_back({"the list closed, the dialog open", [] { return shownFileDialog() && !completionsShown(); },
                     [] { return testing::xdotool({"key", "Escape"}); }});
    run(std::move(steps), [&] { return !QApplication::activeModalWidget(); });
    // Whatever the dialog set off in events of its own has been handled.
    testing::handlePostedEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing was asked or said";
    EXPECT_FALSE(GetParam().taken(*delegate_, *log_, home_.path())) << "nothing was taken";
    EXPECT_TRUE(window_->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Each, KeyboardFileDialogTest, ::testing::ValuesIn(everyDialog()),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tarvello
