// Walk throughput on a generated tree of about 200,000 entries, side by side with
// `find DIR -printf '%p %s %T@\n'` over the same tree in the same run.
#include "Indexing/BulkWalker.h"
#include "Indexing/ScanConfig.h"
#include "Indexing/ScanRules.h"

#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; findPrintf passes it on so that find runs with the
// same environment.
extern char** environ;

namespace {

// 20 × 10 × 10 leaf folders of 99 files each, plus the folders: 200,220 entries.
constexpr int topFolders = 20, middleFolders = 10, leafFolders = 10, filesPerLeaf = 99;
// 20 + 200 + 2,000 × 100 = 200,220. The root itself is not counted.
constexpr long expectedEntries =
    topFolders + topFolders * middleFolders + topFolders * middleFolders * leafFolders * (1 + filesPerLeaf);

// Creates the tree on disk when constructed and removes it when destroyed.
class Tree {
  public:
    Tree() : root(tarvello::bench::temporaryFolder("tarvello-bench-walk")) {
        for (int a = 0; a < topFolders; ++a)
            for (int b = 0; b < middleFolders; ++b)
                for (int c = 0; c < leafFolders; ++c) {
                    std::string folder = root + "/Projects " + std::to_string(a) + "/notes-" +
                                         std::to_string(b) + "/Sub" + std::to_string(c);
                    std::filesystem::create_directories(folder);
                    for (int f = 0; f < filesPerLeaf; ++f) {
                        // Every third file is a .pdf, and every seventh (15 of 99) gets nine
                        // bytes, so sizes are not all zero. A file that cannot be created is
                        // skipped here and shows up as a wrong count in bulkWalk.
                        std::string file =
                            folder + "/Document " + std::to_string(f) + (f % 3 ? ".txt" : ".pdf");
                        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                        if (fd >= 0) {
                            if (f % 7 == 0) (void)!::write(fd, "some text", 9);
                            ::close(fd);
                        }
                    }
                }
    }
    ~Tree() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
};

// Built on the first call and shared by the three benchmarks, which each fetch it before their
// timed loop; removed at normal program exit.
Tree& tree() {
    static Tree t;
    return t;
}

void bulkWalk(benchmark::State& state) {
    const std::string& root = tree().root;
    long entries = 0;
    for (auto _ : state) {
        // Reset each round, so the count checked below is that of the last walk alone.
        entries = 0;
        tarvello::BulkWalker::walk(root, std::nullopt, {}, [&](const tarvello::BulkWalker::Entry& e) {
            ++entries;
            benchmark::DoNotOptimize(e.size);
            return tarvello::BulkWalker::Decision::descend;
        });
    }
    if (entries != expectedEntries) state.SkipWithError("the walk missed entries");
    state.counters["entries"] = static_cast<double>(entries);
    // The count is that of one walk; the flag multiplies it by the number of rounds before
    // dividing by the time.
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(bulkWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

// The walk as the scanner drives it: every entry judged by the scan rules.
void bulkWalkWithRules(benchmark::State& state) {
    const std::string& root = tree().root;
    tarvello::ScanConfig config({root});
    long indexed = 0;
    for (auto _ : state) {
        indexed = 0;
        tarvello::BulkWalker::walk(root, std::nullopt, {}, [&](const tarvello::BulkWalker::Entry& e) {
            auto verdict = tarvello::ScanRules::judge(e, config, false);
            // Only entries judged fit for the index are counted, so this rate is of indexed
            // entries, not of visited ones.
            if (verdict == tarvello::ScanRules::Verdict::index) ++indexed;
            return tarvello::ScanRules::decision(verdict);
        });
    }
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(indexed), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(bulkWalkWithRules)->Unit(benchmark::kMillisecond)->UseRealTime();

// find(1) over the same tree, its output thrown away.
void findPrintf(benchmark::State& state) {
    const std::string& root = tree().root;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child opens /dev/null as its standard output, so find still formats every line but
        // nothing is stored or shown.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Goes to find directly, with no shell between, so the root and the format need no
        // quoting.
        const char* argv[] = {"find", root.c_str(), "-printf", "%p %s %T@\n", nullptr};
        pid_t pid;
        if (::posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("find cannot start");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Waiting inside the loop makes each round cover find's start-up as well as its walk.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    // The output is not counted, so the rate relies on the known size of the tree.
    state.counters["entries/s"] = benchmark::Counter(static_cast<double>(expectedEntries),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
// Real time is essential here: find works in another process, whose processor time is not charged
// to this one.
BENCHMARK(findPrintf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
