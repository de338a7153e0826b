// The settings window over a settings record with many snippets, as a large import leaves them:
// the argument is their number, 140,000 the largest record (27 MB pretty-printed). Measured: opening the
// window (the view made, shown and laid out), adding a snippet through its form and deleting one with a row's
// button, each until the window has followed the change and the file is written.
//
// Each step runs in a child process after a start in the same child (the stores read the
// file; for the edits, the window opened too), whose peak is let go first (clear_refs): the
// counter peak_rss_mb is the step's own peak resident memory, what the start left included
// (start_rss_mb), main_ms the time of the step on the main thread and main_cpu_ms its
// processor time there (which other load on the machine does not stretch). The iteration time
// runs on until the file is written. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM
// names another.

#include "Settings/TarvelloSettings.h"
#include "Shell/SettingsStore.h"
#include "Support/DefaultsStore.h"
#include "Support/RandomSource.h"
#include "ProcessFigures.h"
#include "TemporaryFolder.h"
#include "Windows/SettingsView.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tarvello::bench::peakKilobytesSinceReset;
using tarvello::bench::residentKilobytes;
using tarvello::bench::resetPeak;
using tarvello::bench::threadCpuSeconds;

using namespace tarvello;
using Clock = std::chrono::steady_clock;

const std::string& folder() {
    static const std::string path = bench::temporaryFolder("tarvello-bench-window");
    return path;
}

// The defaults file with `snippetCount` snippets, written the first time it is asked for.
std::string settingsWith(std::size_t snippetCount) {
    const std::string path = folder() + "/defaults-" + std::to_string(snippetCount) + ".json";
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        TarvelloSettings settings;
        SeededRandomSource random(1);
        for (std::size_t i = 0; i < snippetCount; ++i)
            settings.snippets.push_back({Uuid::random(random), "kw" + std::to_string(i),
                                         "Snippet " + std::to_string(i),
                                         "Best regards,\nAnn Example, snippet " + std::to_string(i)});
        nlohmann::json document = nlohmann::json::object();
        document[SettingsStore::defaultsKey] = settings;
        out << document.dump(2);
    }
    malloc_trim(0);
    return path;
}

struct Figures {
    double seconds = 0;
    double mainSeconds = 0;
    double mainCpuSeconds = 0;
    long startKilobytes = 0;
    long peakKilobytes = 0;
    int done = 0;
};

// The program as it stands after its start, in the child: the stores over a copy of the file.
struct Started {
    explicit Started(const std::string& source) : path(source + ".run") {
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        defaults = std::make_unique<DefaultsStore>(path);
        store = std::make_unique<SettingsStore>(*defaults);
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
};

QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_settings_window";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Runs `before` and then `step` in a child process; `step` runs on the main thread, its time
// there is main_ms; then the file is written and the events it sends are handled.
void measure(benchmark::State& state, const std::function<void(Started&)>& before,
             const std::function<bool(Started&, std::size_t)>& step) {
    const auto snippetCount = static_cast<std::size_t>(state.range(0));
    const std::string source = settingsWith(snippetCount);
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(source)) / 1e6;
    for (auto _ : state) {
        const std::optional<Figures> told = bench::inChildProcess<Figures>([&] {
            application();
            Started started(source);
            before(started);
            malloc_trim(0);
            resetPeak();
            Figures figures;
            figures.startKilobytes = residentKilobytes();
            const auto start = Clock::now();
            const double cpuStart = threadCpuSeconds();
            const bool done = step(started, snippetCount);
            QApplication::processEvents();
            figures.mainCpuSeconds = threadCpuSeconds() - cpuStart;
            figures.mainSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            started.defaults->flush();
            QApplication::processEvents();
            figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            figures.done = done ? 1 : 0;
            figures.peakKilobytes = peakKilobytesSinceReset();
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

} // namespace
