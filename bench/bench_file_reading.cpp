// Reading the stored and imported JSON files at the largest the readers take, and refusing
// hostile ones: the defaults file at start (with the settings record decoded), a settings
// file import, a Raycast snippet list, an Alfred snippet archive and the clipboard history;
// and writing the clipboard history at its largest, as the program does at stop.
//
// Each reading runs in a child process of its own, so its memory is its own: the counter
// peak_rss_mb is the child's peak resident memory (getrusage, maxrss) and start_rss_mb what
// it held before reading. The time is the reading's own, measured in the child. accepted is
// 1 when the reader took the file and 0 when it refused it (or set it aside).
//
// The settings record at its largest is also started, edited and written through the real
// stores (with the program built, -DTARVELLO_BUILD_APP=ON: the settings store is the app's).
// Those steps follow a start in the same child, whose peak is let go first (clear_refs): their
// peak_rss_mb is the step's own peak resident memory, what the start left included, and
// main_ms the time of the call on the caller's (the main) thread (main_cpu_ms its processor
// time, which other load on the machine does not stretch); the iteration time runs on
// until the file is written (or the change refused).

#include "Clipboard/ClipStore.h"
#include "Indexing/CatchUpLedger.h"
#include "Platform/PathTest.h"
#include "Settings/TarvelloSettings.h"
#include "SettingsFile/AlfredSnippets.h"
#include "SettingsFile/RaycastSnippets.h"
#include "SettingsFile/SettingsFile.h"
#include "Support/Date.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "Support/RandomSource.h"
#include "ProcessFigures.h"
#include "TemporaryFolder.h"

#include "../tests/TarvelloCore/Indexing/ZipWriter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#ifdef TARVELLO_BENCH_SETTINGS_STORE
#include "Shell/SettingsStore.h"

#include <QCoreApplication>
#endif

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tarvello::bench::peakKilobytesSinceReset;
using tarvello::bench::residentKilobytes;
using tarvello::bench::resetPeak;
using tarvello::bench::threadCpuSeconds;

using namespace tarvello;
using Clock = std::chrono::steady_clock;

class EveryPath : public PathTest {
  public:
    bool exists(std::string_view) const override { return true; }
    bool isProgram(std::string_view) const override { return false; }
    bool isInApplicationFolder(std::string_view) const override { return false; }
};

const std::string& folder() {
    static const std::string path = bench::temporaryFolder("tarvello-bench-reading");
    return path;
}

// Writes a file once, the first time a benchmark asks for it; the text is not kept.
std::string file(const std::string& name, const std::function<void(std::ostream&)>& write) {
    const std::string path = folder() + "/" + name;
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        write(out);
    }
    malloc_trim(0);
    return path;
}

// `count` values `value`, comma-separated, nested `depth` arrays deep.
void nestedValues(std::ostream& out, std::size_t depth, std::size_t count, const std::string& value) {
    for (std::size_t i = 0; i < depth; ++i)
        out << '[';
    for (std::size_t i = 0; i < count; ++i)
        out << (i == 0 ? "" : ",") << value;
    for (std::size_t i = 0; i < depth; ++i)
        out << ']';
}

struct Figures {
    double seconds = 0;
    double mainSeconds = -1;    // the part on the caller's thread, when told
    double mainCpuSeconds = -1; // the processor time of that part (the time without other load)
    long startKilobytes = 0;
    long peakKilobytes = 0;
    int accepted = 0;
};

// The time a step spent on the caller's thread, and its processor time, told by the step.
double mainSeconds = -1;
double mainCpuSeconds = -1;

// Runs `read` (true when the file was taken) in a child process and reports its figures; with
// `before`, that runs first in the child and the figures are those of `read` alone.
void measure(benchmark::State& state, const std::function<bool()>& read,
             const std::function<void()>& before = nullptr) {
    for (auto _ : state) {
        const std::optional<Figures> told = bench::inChildProcess<Figures>([&] {
            Figures figures;
            if (before) {
                before();
                malloc_trim(0);
                resetPeak();
            }
            figures.startKilobytes = residentKilobytes();
            const auto start = Clock::now();
            bool accepted = false;
            try {
                accepted = read();
            } catch (...) {
            }
            figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            figures.mainSeconds = mainSeconds;
            figures.mainCpuSeconds = mainCpuSeconds;
            figures.accepted = accepted ? 1 : 0;
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            figures.peakKilobytes = before ? peakKilobytesSinceReset() : usage.ru_maxrss;
            return figures;
        });
        if (!told) {
            state.SkipWithError("the child process ended without figures");
            return;
        }
        const Figures& figures = *told;
        state.SetIterationTime(figures.seconds);
        state.counters["peak_rss_mb"] = static_cast<double>(figures.peakKilobytes) / 1024.0;
        state.counters["start_rss_mb"] = static_cast<double>(figures.startKilobytes) / 1024.0;
        state.counters["accepted"] = figures.accepted;
        if (figures.mainSeconds >= 0) state.counters["main_ms"] = figures.mainSeconds * 1000;
        if (figures.mainCpuSeconds >= 0) state.counters["main_cpu_ms"] = figures.mainCpuSeconds * 1000;
    }
}

// The defaults file with the largest settings record: snippets as an import of a large list
// leaves them (a new id each, a keyword, a name, a text), 32 MB pretty-printed.
std::string largestSettings() {
    return file("defaults-snippets.json", [](std::ostream& out) {
        TarvelloSettings settings;
        SeededRandomSource random(1);
        for (std::size_t i = 0; i < 140'000; ++i)
            settings.snippets.push_back({Uuid::random(random), "kw" + std::to_string(i),
                                         "Snippet " + std::to_string(i),
                                         "Best regards,\nAnn Example, snippet " + std::to_string(i)});
        nlohmann::json document = nlohmann::json::object();
        document["tarvello.settings.v1"] = settings;
        out << document.dump(2);
    });
}

// Times `call` as the caller's thread runs it.
template <typename Call> auto onMainThread(Call&& call) {
    const auto start = Clock::now();
    const double cpuStart = threadCpuSeconds();
    auto result = call();
    mainCpuSeconds = threadCpuSeconds() - cpuStart;
    mainSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

// --- the defaults file at start ---------------------------------------------------------

bool readDefaults(const std::string& source) {
    // The store sets a file it refuses aside: each run reads its own copy.
    const std::string path = source + ".run";
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    bool accepted = false;
    {
        DefaultsStore store(path);
        // The settings record as the program reads it: its text as the store keeps it, each
        // snippet decoded as the parser meets it, no document of the whole record.
        if (const std::optional<DefaultsStore::Text> record = store.getText("tarvello.settings.v1")) {
            const TarvelloSettings settings = readSettingsText(record->value()).settings;
            accepted = !settings.snippets.empty() || !settings.fallbackKeywords.empty();
        } else {
            accepted = store.has("k");
        }
    }
    std::filesystem::remove(path);
    return accepted;
}

// The settings record with snippets, as large as the file may be (32 MB pretty-printed).
void BM_DefaultsLargestSettings(benchmark::State& state) {
    const std::string path = largestSettings();
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return readDefaults(path); });
}
BENCHMARK(BM_DefaultsLargestSettings)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// --- the settings record at its largest: start, edits and writes ------------------------------

#ifdef TARVELLO_BENCH_SETTINGS_STORE

// Whether the file holds `text`, read in pieces of 1 MiB.
bool fileHolds(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::string window;
    std::vector<char> piece(1 << 20);
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        window.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        if (window.find(text) != std::string::npos) return true;
        window.erase(0, window.size() - std::min(window.size(), text.size()));
    }
    return false;
}

// The program's settings as it holds them at start, in the child: the defaults store and the
// settings store read from a copy of the file.
struct Started {
    explicit Started(const std::string& source)
        : path(copied(source)), defaults(std::make_unique<DefaultsStore>(path)),
          store(std::make_unique<SettingsStore>(*defaults)) {}

    static std::string copied(const std::string& source) {
        const std::string path = source + ".run";
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // Until every write handed over has ended and been answered on this thread. The answer
    // runs on the main thread: its time counts with the edit's (main_ms).
    void settle() {
        defaults->flush();
        const double seconds = mainSeconds;
        const double cpuSeconds = mainCpuSeconds;
        onMainThread([] {
            QCoreApplication::processEvents();
            return true;
        });
        if (seconds >= 0) {
            mainSeconds += seconds;
            mainCpuSeconds += cpuSeconds;
        }
    }

    std::string path;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<SettingsStore> store;
};

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_file_reading";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The start: the defaults file read and the settings record decoded.
void BM_SettingsStartLargest(benchmark::State& state) {
    const std::string path = largestSettings();
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::unique_ptr<Started> started;
    measure(state, [&] {
        application();
        started = std::make_unique<Started>(path);
        return !started->store->settings().snippets.empty();
    });
}
BENCHMARK(BM_SettingsStartLargest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// An ordinary edit as the settings window makes it, after the start: a switch takes a copy of
// the record, changes it and sets it (setSettings); a stepper changes it in place (update); a
// new snippet is added to a copy of the record, which is then set (its list is copied once).
enum class Edit { switchFlipped, stepperChanged, snippetAdded };

void settingsEdit(benchmark::State& state, Edit edit) {
    const std::string path = largestSettings();
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::unique_ptr<Started> started;
    measure(
        state,
        [&] {
            const bool kept = onMainThread([&] {
                if (edit == Edit::stepperChanged)
                    return started->store->update([](TarvelloSettings& s) { s.resultLimit = 12; });
                TarvelloSettings settings = started->store->settings();
                if (edit == Edit::snippetAdded)
                    settings.snippets.push_back({Uuid{}, "new", "New", "A new snippet"});
                else
                    settings.showMenuBarIcon = !settings.showMenuBarIcon;
                return started->store->setSettings(settings);
            });
            started->settle();
            // Read back a piece at a time: a second store of the file would count in the peak.
            const char* written = edit == Edit::stepperChanged ? "\"resultLimit\": 12"
                                  : edit == Edit::snippetAdded ? "\"keyword\": \"new\""
                                                               : "\"showMenuBarIcon\": false";
            return kept && fileHolds(started->path, written);
        },
        [&] {
            application();
            started = std::make_unique<Started>(path);
        });
}
void BM_SettingsEditSwitchLargest(benchmark::State& state) {
    settingsEdit(state, Edit::switchFlipped);
}
BENCHMARK(BM_SettingsEditSwitchLargest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_SettingsEditStepperLargest(benchmark::State& state) {
    settingsEdit(state, Edit::stepperChanged);
}
BENCHMARK(BM_SettingsEditStepperLargest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_SettingsEditSnippetAddedLargest(benchmark::State& state) {
    settingsEdit(state, Edit::snippetAdded);
}
BENCHMARK(BM_SettingsEditSnippetAddedLargest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// An edit that would take the file past its limit (an 8 MB snippet more): refused, the record
// as it was. accepted is 1 when it was refused and the record went back.
void BM_SettingsEditRefusedLargest(benchmark::State& state) {
    const std::string path = largestSettings();
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::unique_ptr<Started> started;
    std::size_t before = 0;
    measure(
        state,
        [&] {
            bool refused = false;
            QObject::connect(started->store.get(), &SettingsStore::changeRefused, [&] { refused = true; });
            onMainThread([&] {
                return started->store->update([](TarvelloSettings& s) {
                    s.snippets.push_back({Uuid{}, "huge", "Huge", std::string(8'000'000, 'x')});
                });
            });
            started->settle();
            return refused && started->store->settings().snippets.size() == before;
        },
        [&] {
            application();
            started = std::make_unique<Started>(path);
            before = started->store->settings().snippets.size();
        });
}
BENCHMARK(BM_SettingsEditRefusedLargest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

// A key of the largest file set after the start; with `setBefore`, to the value it was set to
// before (so the file holds it already).
void defaultsSet(benchmark::State& state, bool setBefore) {
    const std::string source = largestSettings();
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(source)) / 1e6;
    const std::string path = source + ".run";
    std::unique_ptr<DefaultsStore> store;
    measure(
        state,
        [&] {
            const auto failure = onMainThread([&] { return store->setInt("tarvello.contentVersion", 3); });
            return !failure && DefaultsStore(path).getInt("tarvello.contentVersion") == 3;
        },
        [&] {
            std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
            store = std::make_unique<DefaultsStore>(path);
            if (setBefore) (void)store->setInt("tarvello.contentVersion", 3);
        });
}

// A write of the whole file after the start, as any small change of another key makes it.
void BM_DefaultsWriteLargest(benchmark::State& state) {
    defaultsSet(state, false);
}
BENCHMARK(BM_DefaultsWriteLargest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same key set again to the value the file holds, as each start sets the index's marks.
void BM_DefaultsSetUnchangedLargest(benchmark::State& state) {
    defaultsSet(state, true);
}
BENCHMARK(BM_DefaultsSetUnchangedLargest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The index's marks after a folder edit with the largest file: the start with the new folders
// owes a walk (set on the main thread), then the index queue waits for the mark to be on disk
// before the walk changes anything. main_ms is the main thread's part; accepted is 1 when the
// file read back holds the mark.
void BM_LedgerMarkLargest(benchmark::State& state) {
    const std::string source = largestSettings();
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(source)) / 1e6;
    const std::string path = source + ".run";
    const std::string before = "/home/ann|1234-ABCD|v3|true|";
    const std::string after = "/home/ann|1234-ABCD|v3|true|~/Projects";
    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<CatchUpLedger> ledger;
    measure(
        state,
        [&] {
            const auto resumeFrom =
                onMainThread([&] { return ledger->replayStart(after, [] { return false; }); });
            ledger->settle();
            return !resumeFrom && DefaultsStore(path).getString(CatchUpLedger::pendingKey) == after;
        },
        [&] {
            std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
            store = std::make_unique<DefaultsStore>(path);
            ledger = std::make_unique<CatchUpLedger>(*store);
            (void)ledger->replayStart(before, [] { return false; });
            (void)ledger->recordCompleteWalk(500, before);
            ledger->settle();
        });
}
BENCHMARK(BM_LedgerMarkLargest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A file of `count` texts of `length` letters, compact and nested `depth` arrays deep.
std::string defaultsOfTexts(const std::string& name, std::size_t depth, std::size_t count,
                            std::size_t length) {
    return file(name, [&](std::ostream& out) {
        out << R"({"k":)";
        nestedValues(out, depth, count, "\"" + std::string(length, 'a') + "\"");
        out << "}";
    });
}

// The most small values the reader takes (28 MB).
void BM_DefaultsMostValues(benchmark::State& state) {
    const std::string path = defaultsOfTexts("defaults-values.json", 1, 999'000, 25);
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return readDefaults(path); });
}
BENCHMARK(BM_DefaultsMostValues)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Nested 60 deep, with as many values as the indentation written back allows (28 MB).
void BM_DefaultsNestedDeepLargest(benchmark::State& state) {
    const std::string path = defaultsOfTexts("defaults-deep.json", 60, 270'000, 100);
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return readDefaults(path); });
}
BENCHMARK(BM_DefaultsNestedDeepLargest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Nested 60 deep with the most values: its indentation would be 150 MB, refused.
void BM_DefaultsRefusedNestedDeepValues(benchmark::State& state) {
    const std::string path = defaultsOfTexts("defaults-deep-values.json", 60, 999'000, 25);
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return readDefaults(path); });
}
BENCHMARK(BM_DefaultsRefusedNestedDeepValues)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A compact 30 MB file nested 60 deep holding 10 million values: refused.
void BM_DefaultsRefusedTenMillionValues(benchmark::State& state) {
    const std::string path = file("defaults-hostile.json", [](std::ostream& out) {
        out << R"({"k":)";
        nestedValues(out, 60, 10'000'000, "0");
        out << "}";
    });
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return readDefaults(path); });
}
BENCHMARK(BM_DefaultsRefusedTenMillionValues)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// --- a settings file import ---------------------------------------------------------------

bool importSettings(const std::string& path) {
    const std::optional<std::string> bytes = fileio::readFile(path);
    SeededRandomSource random(2);
    try {
        SettingsFile::read(*bytes, TarvelloSettings(), SettingsFile::Mode::merge, EveryPath(), random);
        return true;
    } catch (const SettingsFile::ReadError&) {
        return false;
    }
}

void settingsHead(std::ostream& out) {
    out << R"({"format":"tarvello-settings","version":1,)";
}

// Close to 32 MB (the import's cap, the store's own) of snippets, with nearly the most values
// the reader takes (four a snippet).
void BM_ImportLargestSnippetList(benchmark::State& state) {
    const std::string path = file("import-snippets.json", [](std::ostream& out) {
        settingsHead(out);
        out << R"("snippets":[)";
        const std::string padding(35, '.');
        for (std::size_t i = 0; i < 245'000; ++i)
            out << (i == 0 ? "" : ",") << R"({"keyword":"kw)" << i << R"(","name":"Snippet )" << i
                << R"(","text":"Best regards, Ann Example, snippet )" << i << padding << R"("})";
        out << "]}";
    });
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return importSettings(path); });
}
BENCHMARK(BM_ImportLargestSnippetList)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The most small values the reader takes, in the last-row keywords.
void BM_ImportMostValues(benchmark::State& state) {
    const std::string path = file("import-values.json", [](std::ostream& out) {
        settingsHead(out);
        out << R"("fallbackKeywords":)";
        nestedValues(out, 1, 999'000, "\"" + std::string(16, 'k') + "\"");
        out << "}";
    });
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return importSettings(path); });
}
BENCHMARK(BM_ImportMostValues)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 20 MB holding ten million small values in the snippet list: refused.
void BM_ImportRefusedTenMillionValues(benchmark::State& state) {
    const std::string path = file("import-hostile.json", [](std::ostream& out) {
        settingsHead(out);
        out << R"("snippets":)";
        nestedValues(out, 1, 10'000'000, "0");
        out << "}";
    });
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return importSettings(path); });
}
BENCHMARK(BM_ImportRefusedTenMillionValues)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// --- snippet importers ------------------------------------------------------------------------

bool importRaycast(const std::string& path) {
    SeededRandomSource random(3);
    try {
        RaycastSnippets::readFile(path, TarvelloSettings(), random);
        return true;
    } catch (const RaycastSnippets::ReadError&) {
        return false;
    }
}

// 20 MB (the importer's cap) of snippets.
std::string largestRaycastList() {
    return file("raycast.json", [](std::ostream& out) {
        out << "[";
        for (std::size_t i = 0; i < 205'000; ++i)
            out << (i == 0 ? "" : ",") << R"({"keyword":"kw)" << i << R"(","name":"Snippet )" << i
                << R"(","text":"Best regards, Ann Example, snippet )" << i << R"("})";
        out << "]";
    });
}

void BM_RaycastLargestList(benchmark::State& state) {
    const std::string path = largestRaycastList();
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return importRaycast(path); });
}
BENCHMARK(BM_RaycastLargestList)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same list as the program imports it: its snippets read once and kept (a merge runs
// again on them when the record changed meanwhile), then merged.
void BM_RaycastLargestListKeptThenMerged(benchmark::State& state) {
    const std::string path = largestRaycastList();
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] {
        SeededRandomSource random(3);
        try {
            const auto snippets = RaycastSnippets::fileSnippets(path);
            return !SettingsFile::addSnippets(snippets, TarvelloSettings(), random).applied.empty();
        } catch (const RaycastSnippets::ReadError&) {
            return false;
        }
    });
}
BENCHMARK(BM_RaycastLargestListKeptThenMerged)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Just under 20 MB holding ten million values: refused.
void BM_RaycastRefusedTenMillionValues(benchmark::State& state) {
    const std::string path =
        file("raycast-hostile.json", [](std::ostream& out) { nestedValues(out, 1, 9'999'000, "0"); });
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return importRaycast(path); });
}
BENCHMARK(BM_RaycastRefusedTenMillionValues)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// An archive inflating to the 50 MB the reader takes: 20,000 entries, some of them nested
// 64 deep and packed with values.
void BM_AlfredLargestArchive(benchmark::State& state) {
    const std::string path = folder() + "/snippets.alfredsnippets";
    if (!std::filesystem::exists(path)) {
        std::vector<testing::ZipItem> items;
        for (std::size_t i = 0; i < 20'000; ++i) {
            std::ostringstream entry;
            if (i % 2 == 0) {
                entry << R"({"alfredsnippet":{"snippet":"Best regards, snippet )" << i << R"(","keyword":"kw)"
                      << i << R"(","name":"Snippet )" << i << R"(","pad":")" << std::string(2400, 'x')
                      << R"("}})";
            } else {
                entry << R"({"alfredsnippet":{"snippet":"x","keyword":"k)" << i << R"(","pad":)";
                nestedValues(entry, 60, 1200, "0");
                entry << "}}";
            }
            items.push_back({"snippets/s" + std::to_string(i) + ".json", entry.str()});
        }
        fileio::writeAtomically(path, testing::makeZip(items));
        malloc_trim(0);
    }
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] {
        SeededRandomSource random(4);
        return !AlfredSnippets::read(path, TarvelloSettings(), random).applied.empty();
    });
}
BENCHMARK(BM_AlfredLargestArchive)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// --- the clipboard history at start ----------------------------------------------------------

bool loadHistory(const std::string& source) {
    const std::string path = source + ".run";
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    const bool accepted = !ClipStore::load(path, Date(1.7e9)).items.empty();
    std::filesystem::remove(path);
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
        if (entry.path().filename().string().find(".damaged-") != std::string::npos)
            std::filesystem::remove(entry.path());
    return accepted;
}

void historyItem(std::ostream& out, std::size_t i, const std::string& text) {
    SeededRandomSource random(i);
    out << (i == 0 ? "" : ",") << R"({"id":")" << Uuid::random(random).text() << R"(","text":")" << text
        << R"(","date":"2024-05-01T09:30:00Z","pinned":false})";
}

// 256 MiB, the largest the reader takes: 1,000 items of about 268 KB.
void BM_HistoryLargestFile(benchmark::State& state) {
    const std::string path = file("clips-large.json", [](std::ostream& out) {
        const std::string text(ClipStore::maxFileBytes / 1000 - 200, 't');
        out << R"({"items":[)";
        for (std::size_t i = 0; i < 1000; ++i)
            historyItem(out, i, text);
        out << "]}";
    });
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return loadHistory(path); });
}
BENCHMARK(BM_HistoryLargestFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The most items the reader takes: 166,000 small ones (six values each).
void BM_HistoryMostItems(benchmark::State& state) {
    const std::string path = file("clips-many.json", [](std::ostream& out) {
        out << R"({"items":[)";
        for (std::size_t i = 0; i < 166'000; ++i)
            historyItem(out, i, "copied text " + std::to_string(i));
        out << "]}";
    });
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return loadHistory(path); });
}
BENCHMARK(BM_HistoryMostItems)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 100 MB of "[": set aside.
void BM_HistoryRefusedOpenBrackets(benchmark::State& state) {
    const std::string path = file("clips-brackets.json", [](std::ostream& out) {
        const std::string megabyte(1'000'000, '[');
        for (int i = 0; i < 100; ++i)
            out << megabyte;
    });
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return loadHistory(path); });
}
BENCHMARK(BM_HistoryRefusedOpenBrackets)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 16 items of 16 MiB (the most one copy may hold), 256 MiB written: read at start.
void BM_HistoryLargestItems(benchmark::State& state) {
    const std::string path = file("clips-items.json", [](std::ostream& out) {
        const std::string text(ClipStore::maxFileBytes / 16 - 200, 'i');
        out << R"({"items":[)";
        for (std::size_t i = 0; i < 16; ++i)
            historyItem(out, i, text);
        out << "]}";
    });
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return loadHistory(path); });
}
BENCHMARK(BM_HistoryLargestItems)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Just under 256 MiB holding one number as long as the file: set aside.
void BM_HistoryRefusedLongNumber(benchmark::State& state) {
    const std::string path = file("clips-number.json", [](std::ostream& out) {
        out << R"({"items":[],"n":0.)";
        const std::string megabyte(1 << 20, '5');
        for (int i = 0; i < 255; ++i)
            out << megabyte;
        out << "}";
    });
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    measure(state, [&] { return loadHistory(path); });
}
BENCHMARK(BM_HistoryRefusedLongNumber)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// --- the clipboard history written ------------------------------------------------------------
//
// The store is made before the child starts: start_rss_mb holds it, peak_rss_mb what writing
// it added. accepted is 1 when the file was written.

ClipStore historyOf(std::size_t count, const std::function<std::string(std::size_t)>& text) {
    ClipStore store;
    SeededRandomSource random(5);
    for (std::size_t i = 0; i < count; ++i)
        store.items.push_back(ClipItem{Uuid::random(random), text(i), Date(1.7e9 - static_cast<double>(i)),
                                       std::string("org.gnome.TextEditor"), i % 10 == 0});
    return store;
}

void measureWrite(benchmark::State& state, const ClipStore& store) {
    const std::string path = folder() + "/clips-written.json";
    measure(state, [&] {
        store.write(path, ClipPolicy());
        return true;
    });
    std::error_code error;
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path, error)) / 1e6;
    std::filesystem::remove(path, error);
}

// 16 items of nearly 16 MiB, the largest history the program records itself (256 MiB).
void BM_HistoryWriteLargestItems(benchmark::State& state) {
    const ClipStore store = historyOf(
        16, [](std::size_t i) { return std::to_string(i) + std::string(16 * 1024 * 1024 - 256, 't'); });
    measureWrite(state, store);
}
BENCHMARK(BM_HistoryWriteLargestItems)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 660 items of 200 KB of accented text with line breaks.
void BM_HistoryWriteManyLargeItems(benchmark::State& state) {
    const ClipStore store = historyOf(660, [](std::size_t i) {
        std::string text = std::to_string(i);
        while (text.size() < 200'000)
            text += "Grüße aus Köln,\n\tdie Überweisung ist erledigt. ";
        return text;
    });
    measureWrite(state, store);
}
BENCHMARK(BM_HistoryWriteManyLargeItems)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 166,000 small items.
void BM_HistoryWriteMostItems(benchmark::State& state) {
    const ClipStore store =
        historyOf(166'000, [](std::size_t i) { return "copied text " + std::to_string(i); });
    measureWrite(state, store);
}
BENCHMARK(BM_HistoryWriteMostItems)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
