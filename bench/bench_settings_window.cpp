// The settings window over a settings record with many snippets, as a large import leaves them:
// the argument is their number, 140,000 the largest record (27 MB pretty-printed). Measured: opening the
// window (the view made, shown and laid out), adding a snippet through its form and deleting one with a row's
// button, each until the window has followed the change and the file is written; and its settings-file
// commands: an export, until the file is written, and a Replace import whose write fails (a full
// disk), until the failure is said.
//
// Each step runs in a child process after a start in the same child (the stores read the
// file; for the edits, the window opened too), whose peak is let go first (clear_refs): the
// counter peak_rss_mb is the step's own peak resident memory, what the start left included
// (start_rss_mb), main_ms the time of the step on the main thread and main_cpu_ms its
// processor time there (which other load on the machine does not stretch), and main_longest_ms
// the longest the main thread was held at once: by the step, or by one event it handled until
// the step had ended (work posted to it included); main_longest_cpu_ms the most processor time
// one of them took. The iteration time runs on until the file is
// written. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another.

#include "Platform/QtMainExecutor.h"
#include "ProcessFigures.h"
#include "Settings/TarvelloSettings.h"
#include "SettingsFile/SettingsFile.h"
#include "Shell/SettingsFileCommands.h"
#include "Shell/SettingsStore.h"
#include "Support/Clock.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "Support/RandomSource.h"
#include "TemporaryFolder.h"
#include "Windows/SettingsView.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using tarvello::bench::peakKilobytesSinceReset;
using tarvello::bench::resetPeak;
using tarvello::bench::residentKilobytes;
using tarvello::bench::threadCpuSeconds;

using namespace tarvello;
using Clock = std::chrono::steady_clock;

const std::string& folder() {
    static const std::string path = bench::temporaryFolder("tarvello-bench-window");
    return path;
}

// A settings record with `snippetCount` snippets.
TarvelloSettings recordWith(std::size_t snippetCount) {
    TarvelloSettings settings;
    SeededRandomSource random(1);
    for (std::size_t i = 0; i < snippetCount; ++i)
        settings.snippets.push_back({Uuid::random(random), "kw" + std::to_string(i),
                                     "Snippet " + std::to_string(i),
                                     "Best regards,\nAnn Example, snippet " + std::to_string(i)});
    return settings;
}

// The defaults file with `snippetCount` snippets, written the first time it is asked for.
std::string settingsWith(std::size_t snippetCount) {
    const std::string path = folder() + "/defaults-" + std::to_string(snippetCount) + ".json";
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        nlohmann::json document = nlohmann::json::object();
        document[SettingsStore::defaultsKey] = recordWith(snippetCount);
        out << document.dump(2);
    }
    malloc_trim(0);
    return path;
}

// A settings file as an export writes it: the same snippets, the menu-bar icon off.
std::string settingsFileWith(std::size_t snippetCount) {
    const std::string path = folder() + "/Tarvello Settings-" + std::to_string(snippetCount) + ".json";
    if (!std::filesystem::exists(path)) {
        TarvelloSettings settings = recordWith(snippetCount);
        settings.showMenuBarIcon = false;
        (void)fileio::writeAtomically(path,
                                      SettingsFile::exportSettings(settings, "2.0", Date(1'700'000'000)));
    }
    malloc_trim(0);
    return path;
}

struct Figures {
    double seconds = 0;
    double mainSeconds = 0;
    double mainCpuSeconds = 0;
    double mainLongestSeconds = 0;
    double mainLongestCpuSeconds = 0;
    long startKilobytes = 0;
    long peakKilobytes = 0;
    int done = 0;
};

// The program as it stands after its start, in the child: the stores over a copy of the file,
// and the settings-file commands with dialogs that answer at once (`writer`: how the defaults
// file is written, as the store writes it when null).
struct Started {
    explicit Started(const std::string& source, DefaultsStore::FileWriter writer = nullptr)
        : path(source + ".run") {
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        defaults = std::make_unique<DefaultsStore>(path, nullptr, std::move(writer));
        store = std::make_unique<SettingsStore>(*defaults);
        SettingsFileCommands::Dialogs dialogs;
        dialogs.chooseSaveFile = [this](const std::string&, const std::string&) { return chosen; };
        dialogs.chooseFile = [this](const std::string&, const std::string&) { return chosen; };
        dialogs.askMode = [](const std::string&) { return SettingsFile::Mode::replace; };
        dialogs.alert = [this](const std::string& title, const std::string& text) {
            alerts.emplace_back(title, text);
        };
        dialogs.background = [](std::function<void()> work) {
            QThreadPool::globalInstance()->start(std::move(work));
        };
        dialogs.main = std::make_shared<QtMainExecutor>();
        commands = std::make_unique<SettingsFileCommands>(*store, std::move(dialogs), "2.0",
                                                          std::make_shared<SystemClock>(),
                                                          std::make_shared<SeededRandomSource>(2));
    }
    void open() {
        view = std::make_unique<SettingsView>(*store, SettingsView::Callbacks{}, "Indexed");
        view->show();
        QApplication::processEvents();
    }
    std::string path;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<SettingsView> view;
    std::optional<std::string> chosen; // the file the dialogs choose
    std::vector<std::pair<std::string, std::string>> alerts;
    std::unique_ptr<SettingsFileCommands> commands;
};

// The application, timing each event it hands out on the main thread from the outermost call:
// the longest is the longest one piece of work held the main thread (and the most processor
// time one took, which other load on the machine does not stretch).
class TimedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const auto start = Clock::now();
        const double cpuStart = threadCpuSeconds();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        longestSeconds =
            std::max(longestSeconds, std::chrono::duration<double>(Clock::now() - start).count());
        longestCpuSeconds = std::max(longestCpuSeconds, threadCpuSeconds() - cpuStart);
        return handled;
    }
    double longestSeconds = 0;
    double longestCpuSeconds = 0;

  private:
    int depth_ = 0;
};

TimedApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_settings_window";
    static char* argv[] = {name, nullptr};
    static TimedApplication app(argc, argv);
    return app;
}

// What a step waits for once it has returned: `ended` holds when the work it began has ended
// (each event the main thread handles meanwhile timed); `done` then says whether it did what it
// should. Without them the step's result says, and the file written is waited for.
struct Ending {
    std::function<bool(Started&)> ended;
    std::function<bool(Started&)> done;
};

// Runs `before` and then `step` in a child process; `step` runs on the main thread, its time
// there is main_ms; then the file is written and the events it sends are handled.
void measure(benchmark::State& state, const std::function<void(Started&)>& before,
             const std::function<bool(Started&, std::size_t)>& step, const Ending& ending = {},
             DefaultsStore::FileWriter writer = nullptr) {
    const auto snippetCount = static_cast<std::size_t>(state.range(0));
    const std::string source = settingsWith(snippetCount);
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(source)) / 1e6;
    for (auto _ : state) {
        const std::optional<Figures> told = bench::inChildProcess<Figures>([&] {
            TimedApplication& app = application();
            Started started(source, writer);
            before(started);
            malloc_trim(0);
            resetPeak();
            Figures figures;
            figures.startKilobytes = residentKilobytes();
            const auto start = Clock::now();
            const double cpuStart = threadCpuSeconds();
            app.longestSeconds = 0;
            app.longestCpuSeconds = 0;
            bool done = step(started, snippetCount);
            const double stepSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            const double stepCpuSeconds = threadCpuSeconds() - cpuStart;
            QApplication::processEvents();
            figures.mainCpuSeconds = threadCpuSeconds() - cpuStart;
            figures.mainSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            // The work goes on by itself on other threads, and hands its end to this one; the
            // bound only catches a step that never ends.
            const auto giveUp = Clock::now() + std::chrono::minutes(10);
            while (ending.ended && !ending.ended(started) && Clock::now() < giveUp) {
                QApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            started.defaults->flush();
            QApplication::processEvents();
            figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            figures.mainLongestSeconds = std::max(stepSeconds, app.longestSeconds);
            figures.mainLongestCpuSeconds = std::max(stepCpuSeconds, app.longestCpuSeconds);
            figures.peakKilobytes = peakKilobytesSinceReset();
            if (ending.done) done = ending.ended(started) && ending.done(started);
            figures.done = done ? 1 : 0;
            return figures;
        });
        if (!told) {
            state.SkipWithError("the child process ended without figures");
            return;
        }
        const Figures& figures = *told;
        state.SetIterationTime(figures.seconds);
        state.counters["main_ms"] = figures.mainSeconds * 1000;
        state.counters["main_cpu_ms"] = figures.mainCpuSeconds * 1000;
        state.counters["main_longest_ms"] = figures.mainLongestSeconds * 1000;
        state.counters["main_longest_cpu_ms"] = figures.mainLongestCpuSeconds * 1000;
        state.counters["peak_rss_mb"] = static_cast<double>(figures.peakKilobytes) / 1024.0;
        state.counters["start_rss_mb"] = static_cast<double>(figures.startKilobytes) / 1024.0;
        state.counters["done"] = figures.done;
    }
}

// The window made, shown and laid out over the stores as they are after the start.
void BM_SettingsWindowOpen(benchmark::State& state) {
    measure(
        state, [](Started&) {},
        [](Started& started, std::size_t) {
            started.open();
            return started.view->isVisible();
        });
}
BENCHMARK(BM_SettingsWindowOpen)
    ->Arg(10'000)
    ->Arg(140'000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// "Add Snippet" with the form filled in, the window open.
void BM_SettingsWindowSnippetAdded(benchmark::State& state) {
    measure(
        state,
        [](Started& started) {
            started.open();
            started.view->field(QStringLiteral("Keyword (type this to find it)"))->setText("new");
            started.view->snippetText()->setPlainText("A new snippet");
        },
        [](Started& started, std::size_t snippetCount) {
            started.view->addSnippet();
            return started.store->settings().snippets.size() == snippetCount + 1;
        });
}
BENCHMARK(BM_SettingsWindowSnippetAdded)
    ->Arg(10'000)
    ->Arg(140'000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A row's "Delete" clicked, the window open.
void BM_SettingsWindowSnippetDeleted(benchmark::State& state) {
    measure(
        state, [](Started& started) { started.open(); },
        [](Started& started, std::size_t snippetCount) {
            for (QPushButton* button : started.view->findChildren<QPushButton*>()) {
                if (!button->accessibleName().startsWith(QStringLiteral("Delete snippet "))) continue;
                button->click();
                break;
            }
            return started.store->settings().snippets.size() == snippetCount - 1;
        });
}
BENCHMARK(BM_SettingsWindowSnippetDeleted)
    ->Arg(10'000)
    ->Arg(140'000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// "Export Settings…" to a new file, until the file is written. done: it holds every snippet and
// nothing was said.
void BM_SettingsExport(benchmark::State& state) {
    measure(
        state,
        [](Started& started) {
            started.chosen = folder() + "/exported.json";
            std::filesystem::remove(*started.chosen);
        },
        [](Started& started, std::size_t) {
            started.commands->exportSettings();
            return true;
        },
        {[](Started& started) { return fileio::exists(*started.chosen) || !started.alerts.empty(); },
         [](Started& started) {
             const std::string last =
                 "\"kw" + std::to_string(started.store->settings().snippets.size() - 1) + "\"";
             return started.alerts.empty() &&
                    fileio::readFile(*started.chosen).value_or("").find(last) != std::string::npos;
         }});
}
BENCHMARK(BM_SettingsExport)
    ->Arg(15'700)
    ->Arg(145'700)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// "Import Settings…" with Replace, of a file as large as the record, whose write fails (the disk
// is full): until the failure is said and the record is the one before again. done: it was
// said, the record is as before and the file is as it was.
void BM_SettingsReplaceImportFullDisk(benchmark::State& state) {
    const auto snippetCount = static_cast<std::size_t>(state.range(0));
    const std::string file = settingsFileWith(snippetCount);
    auto before = std::make_shared<TarvelloSettings>();
    auto onDisk = std::make_shared<std::size_t>(); // a hash of the file: its text is not held
    const auto hashOf = [](const std::string& path) {
        return std::hash<std::string>()(fileio::readFile(path).value_or(""));
    };
    measure(
        state,
        [&](Started& started) {
            started.chosen = file;
            *before = started.store->settings();
            *onDisk = hashOf(started.path);
        },
        [](Started& started, std::size_t) {
            started.commands->importSettings();
            return true;
        },
        {[](Started& started) { return !started.alerts.empty(); },
         [=](Started& started) {
             return started.alerts.size() == 1 &&
                    started.alerts[0].second.find("No space left on device") != std::string::npos &&
                    started.store->settings() == *before && hashOf(started.path) == *onDisk;
         }},
        [](const std::string& path, const std::string&) -> std::optional<std::string> {
            return "cannot write " + path + ": No space left on device";
        });
}
BENCHMARK(BM_SettingsReplaceImportFullDisk)
    ->Arg(15'700)
    ->Arg(145'700)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
