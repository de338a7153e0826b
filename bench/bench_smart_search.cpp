// Per-keystroke file search: three queries typed one character at a time, each
// prefix searched through SmartSearch with the panel's default limit (twice the
// result limit of 8) and loosening on, over an index of synthetic files with
// realistic names, folders and some document text.
//
// Goal: every keystroke under 50 ms at 1,000,000 files on 2 cores
// (`taskset -c 0,1`); the counters give the median, the 95th percentile and the
// slowest keystroke, and the median and 95th percentile of the processor time of
// all threads (on a busy machine the wall-clock figures include waiting).
//
// The default run uses 100,000 files. TARVELLO_BENCH_VERBOSE=1 prints every keystroke.
// `--files=100000,1000000` picks the sizes. Each index is built once and kept as
// "tarvello-bench-smart-search-<files>.db" in the temporary folder ($TMPDIR), so later runs start at once;
// delete it to build it afresh.

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Platform/AppDisplayNames.h"
#include "Search/SmartSearch.h"
#include "Support/Calendar.h"

#include "SyntheticNames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using tarvello::Date;
using tarvello::FileIndex;
using tarvello::FileKind;
using tarvello::FileRecord;
using tarvello::NameIndex;
using tarvello::syntheticnames::capitalised;
using tarvello::syntheticnames::digits;
using tarvello::syntheticnames::Generator;

// Bump when the generator changes, so that older cached indexes are not used.
constexpr int kGeneratorVersion = 2;
// Every age in the index and every search clock is counted from this fixed instant, not from the
// real time, so an index cached long ago still holds files of the same relative age when it is
// searched today.
const Date kNow(1'700'000'000);
constexpr int kLimit = 16; // twice the default result limit

// 18, 20 and 11 characters, so one round is 49 keystrokes. The second query swaps two letters of
// "budget" and so exercises spelling correction. All three are plain ASCII, because prefixes are
// cut by byte and must not split a character.
const std::vector<std::string> kQueries = {"annual report 2023", "budgte meeting notes", "invoice pdf"};

// Holds the correctly spelled words of the queries, which is what gives them names and text to
// match. Editing this or any list below changes the generated files, so it calls for a new
// kGeneratorVersion as well.
const std::vector<std::string> kWords = {
    "report",   "annual",  "budget",   "meeting",   "notes",     "invoice",    "receipt",   "project",
    "plan",     "draft",   "final",    "review",    "summary",   "research",   "proposal",  "contract",
    "letter",   "resume",  "photo",    "holiday",   "family",    "trip",       "music",     "playlist",
    "backup",   "archive", "design",   "sketch",    "logo",      "brand",      "client",    "customer",
    "sales",    "market",  "quarter",  "quarterly", "tax",       "return",     "statement", "bank",
    "account",  "travel",  "flight",   "hotel",     "booking",   "recipe",     "kitchen",   "garden",
    "house",    "rent",    "lease",    "car",       "insurance", "policy",     "manual",    "guide",
    "tutorial", "lesson",  "course",   "exam",      "thesis",    "chapter",    "book",      "presentation",
    "slides",   "deck",    "template", "schedule",  "calendar",  "agenda",     "minutes",   "memo",
    "network",  "server",  "parser",   "view",      "model",     "controller", "manager",   "service",
    "test",     "spec",    "config",   "build",     "release",   "version",    "update",    "patch",
    "index",
};
const std::vector<std::string> kProse = {
    "the",     "of",      "and",    "to",      "in",    "is",      "that",  "for",      "it",      "as",
    "was",     "with",    "be",     "by",      "on",    "not",     "this",  "are",      "from",    "at",
    "which",   "but",     "have",   "an",      "they",  "you",     "were",  "there",    "been",    "one",
    "all",     "we",      "their",  "has",     "would", "when",    "what",  "out",      "into",    "more",
    "time",    "only",    "new",    "some",    "could", "these",   "two",   "may",      "first",   "then",
    "any",     "like",    "over",   "such",    "our",   "even",    "most",  "made",     "after",   "also",
    "many",    "before",  "must",   "through", "back",  "years",   "where", "much",     "your",    "way",
    "well",    "down",    "should", "because", "each",  "just",    "those", "people",   "how",     "little",
    "state",   "good",    "very",   "make",    "world", "still",   "own",   "see",      "work",    "long",
    "here",    "between", "both",   "life",    "being", "under",   "never", "day",      "same",    "another",
    "know",    "while",   "last",   "might",   "great", "old",     "year",  "off",      "come",    "since",
    "against", "right",   "used",   "take",    "three", "figures", "total", "approved", "pending",
};
const std::vector<std::string> kTopFolders = {"Documents", "Downloads", "Desktop", "Pictures", "Music",
                                              "Videos",    "Projects",  "Work",    "src"};
const std::vector<std::string> kFolders = {
    "Archive",  "Old",      "Clients", "Invoices", "Reports", "Photos",  "Scans",    "Taxes",
    "Personal", "Shared",   "Team",    "Acme",     "Globex",  "Initech", "Umbrella", "Website",
    "Backend",  "Frontend", "Mobile",  "Notes",    "Recipes", "School",  "Thesis",   "Travel",
    "Wedding",  "Garden",   "House",   "Car",      "Health",  "Bank",    "Insurance"};
const std::vector<std::string> kDocExtensions = {".pdf", ".docx", ".xlsx", ".pptx",
                                                 ".txt", ".md",   ".odt",  ".key"};
const std::vector<std::string> kCodeExtensions = {".cpp", ".h", ".py", ".swift", ".js", ".ts", ".rs", ".go"};
const std::vector<std::string> kNumberedExtensions = {".pdf", ".docx", ".txt"};
const std::vector<std::string> kAccented = {"Résumé", "Café",     "Müller", "Straße",
                                            "Crème",  "Ångström", "Señor"};

// One generated entry: the record to index, plus document text where there is any. An empty
// content means the entry has no text, as for pictures, source files and folders.
struct SyntheticFile {
    FileRecord record;
    std::optional<std::string> content;
};

// Names shaped like those on a real disk (camera files, dated screenshots, documents
// of a few words, source files, folders, numbered series, accented names and a few
// applications), in folders a few levels deep, a third of the documents with text.
SyntheticFile makeFile(Generator& g) {
    std::string name;
    bool directory = false;
    // Set only for applications; every other shape hands FileRecord::make an empty kind.
    std::optional<FileKind> kind;
    bool document = false;
    // A draw from 0 to 99 read as a percentage: 20% camera files, 8% screenshots, 27% worded
    // documents, 20% source files, 12% folders, 8% numbered documents, and the last 5% accented
    // names and applications. The bounds below are cumulative, so changing one share shifts its
    // neighbour's.
    const std::size_t shape = g.next(100);
    if (shape < 20) {
        // Days stop at 28 so that the date exists in every month.
        name = "IMG_" + std::to_string(2015 + g.next(10)) + digits(1 + g.next(12), 2) +
               digits(1 + g.next(28), 2) + "_" + digits(g.next(1000000), 6) + ".jpg";
    } else if (shape < 28) {
        name = "Screenshot " + std::to_string(2019 + g.next(6)) + "-" + digits(1 + g.next(12), 2) + "-" +
               digits(1 + g.next(28), 2) + " at " + digits(g.next(24), 2) + "." + digits(g.next(60), 2) +
               "." + digits(g.next(60), 2) + ".png";
    } else if (shape < 55) {
        // The space is listed twice, so half of these names use spaces and a quarter each use
        // underscores or hyphens. One separator is drawn per name and serves all its gaps.
        const char* separators[] = {" ", "_", "-", " "};
        const std::string separator = separators[g.next(4)];
        const std::size_t count = 1 + g.next(4);
        for (std::size_t w = 0; w < count; ++w) {
            if (w > 0) name += separator;
            name += g.next(2) ? capitalised(g.pick(kWords)) : g.pick(kWords);
        }
        // A third of these names end in a year from 2010 to 2024, which gives the "2023" of the
        // first query something to match.
        if (g.next(3) == 0) name += separator + std::to_string(2010 + g.next(15));
        name += g.pick(kDocExtensions);
        document = true;
    } else if (shape < 75) {
        // One to three capitalised words run together with nothing between them, so a word inside
        // such a name has only its capital letter to mark where it starts.
        const std::size_t count = 1 + g.next(3);
        for (std::size_t w = 0; w < count; ++w)
            name += capitalised(g.pick(kWords));
        name += g.pick(kCodeExtensions);
    } else if (shape < 87) {
        // Folder entries get one or two words and no extension.
        name = capitalised(g.pick(kWords));
        if (g.next(2)) name += " " + g.pick(kWords);
        directory = true;
    } else if (shape < 95) {
        name =
            capitalised(g.pick(kWords)) + " " + std::to_string(g.next(100000)) + g.pick(kNumberedExtensions);
        document = true;
    } else if (shape < 99 || g.next(40) != 0) {
        // Also takes 39 of 40 draws where shape is 99: the second draw in the condition happens
        // only then, which leaves 1/100 × 1/40 for applications.
        name = g.pick(kAccented) + " " + g.pick(kWords) + ".pdf";
        document = true;
    } else {
        // About one file in 4,000 is an application.
        name = capitalised(g.pick(kWords)) + (g.next(2) ? " Editor" : "") + ".desktop";
        kind = FileKind::app;
    }
    std::string path = "/home/user/" + g.pick(kTopFolders);
    // Zero to four folders below the top one; at zero the file sits directly in it. Of six
    // choices, four take a common folder name, one a word and one a year. These parents exist only
    // as text in the path: no record is made for them here.
    const std::size_t depth = g.next(5);
    for (std::size_t d = 0; d < depth; ++d) {
        const std::size_t choice = g.next(6);
        path += "/";
        if (choice < 4) {
            path += g.pick(kFolders);
        } else if (choice == 4) {
            path += capitalised(g.pick(kWords));
        } else {
            path += std::to_string(2015 + g.next(10));
        }
    }
    path += "/" + name;
    SyntheticFile file;
    // Up to five years before kNow and never after it, so no file is newer than the searches that
    // look for it.
    const Date modified = kNow.adding(-static_cast<double>(g.next(5 * 365 * 86400)));
    file.record = FileRecord::make(path, static_cast<std::int64_t>(g.next(10'000'000)), modified, directory,
                                   std::nullopt, kind);
    // Text runs from 20 to 169 words, about three quarters from kProse and one quarter from
    // kWords, so words of the queries turn up inside documents as well as in names.
    if (document && g.next(3) == 0) {
        std::string text;
        const std::size_t words = 20 + g.next(150);
        for (std::size_t w = 0; w < words; ++w) {
            if (w > 0) text += ' ';
            text += g.next(4) ? g.pick(kProse) : g.pick(kWords);
        }
        file.content = std::move(text);
    }
    return file;
}

// Answers "no display name" for every application, so the loaded names do not depend on what is
// installed on the machine running the benchmark.
class NoDisplayNames final : public tarvello::AppDisplayNames {
  public:
    std::optional<std::string> displayName(const std::string&) const override { return std::nullopt; }
};

// The generator version and the size are both part of the name, so 100,000 files give
// "tarvello-bench-smart-search-v2-100000.db" and a changed generator never meets an older index.
// An empty TMPDIR counts as unset.
std::string cachePath(std::size_t files) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path folder =
        tmp != nullptr && *tmp != '\0' ? tmp : std::filesystem::temp_directory_path();
    return (folder / ("tarvello-bench-smart-search-v" + std::to_string(kGeneratorVersion) + "-" +
                      std::to_string(files) + ".db"))
        .string();
}

// Writes the synthetic index, with some files opened and chosen, unless a complete
// one is cached.
void buildIndex(const std::string& path, std::size_t files) {
    // The final name appears only through the rename at the end, so a file found here is a
    // finished index and an interrupted build is never mistaken for one.
    if (std::filesystem::exists(path)) return;
    const std::string building = path + ".building";
    // Clears what an interrupted build may have left, including SQLite's side files, so the new
    // one starts empty. Removing a file that is not there is no error.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(building + suffix);
    std::fprintf(stderr, "building %zu files into %s …\n", files, path.c_str());
    const auto started = std::chrono::steady_clock::now();
    {
        // The block closes the writer before the file is renamed.
        FileIndex writer(building);
        Generator g;
        std::unordered_set<std::string> paths;
        std::vector<std::string> some;
        writer.beginBatch();
        // The counter advances only for an accepted file. A repeated path is dropped and another
        // file drawn, so the index ends with exactly the requested number of distinct paths.
        for (std::size_t i = 0; i < files;) {
            SyntheticFile file = makeFile(g);
            if (!paths.insert(file.record.path).second) continue;
            writer.upsert(file.record, file.content);
            // About one path in 500 is kept for the learning step below: some 200 of 100,000
            // files.
            if (g.next(500) == 0) some.push_back(file.record.path);
            // Commits every 5,000 files and opens the next batch at once, so a batch is always
            // open when the loop ends. The commit after the loop closes it, even when it is empty.
            if (++i % 5000 == 0) {
                writer.commitBatch();
                writer.beginBatch();
            }
        }
        writer.commitBatch();
        // Learning: files opened now and then, and a few choices after typing.
        Generator u;
        // Each of these files gets 1 to 20 uses spread over the 60 days before kNow. About a
        // quarter also get a choice under the first four characters of a query, such as "annu" or
        // "budg", so searches run against learned history and not only names.
        for (const std::string& opened : some) {
            const std::size_t times = 1 + u.next(20);
            for (std::size_t t = 0; t < times; ++t) {
                writer.recordUse(opened, kNow.adding(-static_cast<double>(u.next(60 * 86400))));
            }
            if (u.next(4) == 0)
                writer.recordChoice(kQueries[u.next(kQueries.size())].substr(0, 4), opened, kNow);
        }
        // Moves everything from the write-ahead log into the main file, since the rename below
        // carries over the main file alone.
        writer.execute("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    // Source and target share a folder, so the finished index appears under its final name in a
    // single step.
    std::filesystem::rename(building, path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "built in %.0f s\n", seconds);
}

// The reader connection as the engine sets it up: tuned, with the shared name index
// loaded and the spelling word lists warmed.
struct Reader {
    std::unique_ptr<FileIndex> index;
    std::shared_ptr<NameIndex> names;
};

// Opens the reader for a size once and keeps it until the program ends, so building, loading and
// warming are paid before the timed loop. A std::map keeps its elements in place, so a returned
// reference stays valid when another size is added.
Reader& readerFor(std::size_t files) {
    static std::map<std::size_t, Reader> readers;
    auto found = readers.find(files);
    if (found != readers.end()) return found->second;
    const std::string path = cachePath(files);
    buildIndex(path, files);
    Reader reader;
    reader.index = std::make_unique<FileIndex>(path);
    reader.index->tuneForReading();
    reader.names = std::make_shared<NameIndex>();
    NoDisplayNames displayNames;
    // The name index is filled before it is handed to the connection, and the warming comes last,
    // at the same kNow from which the searches start.
    reader.index->loadNames(*reader.names, displayNames);
    reader.index->setNames(reader.names);
    reader.index->prewarmSpelling(kNow);
    return readers.emplace(files, std::move(reader)).first->second;
}

// Processor time of the whole process (every thread), in seconds.
double processSeconds() {
    // Useful only as a difference of two readings. Threads add up: two of them busy for 10 ms
    // count as 20 ms, so the processor figure of a keystroke can exceed its wall-clock time.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Nearest rank: the smallest value with at least a share p of all values at or below it, for p
// above 0 and up to 1. With 245 values, 0.95 gives ceil(232.75) = 233, so index 232, and 1.0 gives
// the largest. The vector is taken by value because sorting must not reorder the caller's.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

// Runs one round per iteration: every prefix of every query is searched and timed on its own, and
// the figures that matter are the counters set at the end. The benchmark's own time covers a whole
// round, including the bookkeeping between searches.
void keystrokes(benchmark::State& state) {
    const auto files = static_cast<std::size_t>(state.range(0));
    Reader& reader = readerFor(files);
    // A UTC calendar keeps the results independent of the machine's time zone.
    const tarvello::Calendar calendar = tarvello::Calendar::utc();
    std::vector<double> times;
    std::vector<double> cpuTimes; // processor time of all threads
    std::map<std::string, double> slowest;
    // Each round types afresh: the clock moves on between rounds, so nothing kept
    // by the connection for a short while helps the next round.
    Date now = kNow;
    std::size_t hits = 0;
    const bool verbose = std::getenv("TARVELLO_BENCH_VERBOSE") != nullptr;
    for (auto _ : state) {
        for (const std::string& query : kQueries) {
            // The clock jumps two minutes before every query, not just every round, and then 0.15
            // s per character, as in steady typing. Five rounds move it about 31 minutes past
            // kNow.
            now = now.adding(120);
            for (std::size_t length = 1; length <= query.size(); ++length) {
                now = now.adding(0.15);
                const std::string typed = query.substr(0, length);
                // The processor clock is read outside the wall-clock pair, before it starts and
                // after it ends, so its window encloses the whole search.
                const double cpuStarted = processSeconds();
                const auto started = std::chrono::steady_clock::now();
                tarvello::SmartResult result =
                    tarvello::SmartSearch::search(*reader.index, typed, kLimit, now, true, calendar);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                        .count();
                const double cpuMs = (processSeconds() - cpuStarted) * 1000;
                hits += result.hits.size();
                times.push_back(ms);
                cpuTimes.push_back(cpuMs);
                // Printing comes after both measurements, so it does not add to the keystroke
                // figures, though it does lengthen the round that the benchmark itself times.
                if (verbose) {
                    std::fprintf(stderr, "%8.2f ms (cpu %6.2f)  %-24s %2zu hits%s%s\n", ms, cpuMs,
                                 ("«" + typed + "»").c_str(), result.hits.size(),
                                 result.relaxed ? "  loosened" : "",
                                 result.corrected.empty() ? "" : "  corrected");
                }
                // A query met for the first time starts at 0, so its first time always replaces
                // it; the worst is kept over all rounds.
                double& worst = slowest[query];
                worst = std::max(worst, ms);
                benchmark::DoNotOptimize(result.hits.data());
            }
        }
    }
    state.counters["files"] = static_cast<double>(files);
    // 245 for five rounds, 147 for three.
    state.counters["keystrokes"] = static_cast<double>(times.size());
    state.counters["p50_ms"] = percentile(times, 0.50);
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["max_ms"] = percentile(times, 1.0);
    state.counters["cpu_p50_ms"] = percentile(cpuTimes, 0.50);
    state.counters["cpu_p95_ms"] = percentile(cpuTimes, 0.95);
    // The lower bound of 1 avoids a division by zero when no keystroke was run.
    state.counters["hits_per_keystroke"] =
        static_cast<double>(hits) / static_cast<double>(std::max<std::size_t>(1, times.size()));
    // Numbered by position in kQueries: q1 is the first query. Reordering the queries changes what
    // these counters mean.
    for (std::size_t q = 0; q < kQueries.size(); ++q) {
        state.counters["max_ms_q" + std::to_string(q + 1)] = slowest[kQueries[q]];
    }
}

// Takes the --files arguments out of argv and moves the others up, so that the benchmark library,
// which would report --files as unrecognized, never sees it. Repeated --files arguments add to one
// list, and argv[0] stays in place.
std::vector<std::int64_t> sizesFrom(int& argc, char** argv) {
    std::vector<std::int64_t> sizes;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--files=", 0) == 0) {
            std::string list = argument.substr(8);
            std::size_t start = 0;
            // For "100000,1000000" the first comma is at 6 and gives 100000; the next search
            // starts at 7, finds no comma, is capped at the length 14 and gives 1000000; start is
            // then 15 and the loop ends. Empty or non-numeric pieces read as 0 and are dropped.
            while (start <= list.size()) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                const long long n = std::atoll(list.substr(start, comma - start).c_str());
                if (n > 0) sizes.push_back(n);
                start = comma + 1;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    // Also reached when --files held no usable number.
    if (sizes.empty()) sizes.push_back(100'000);
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before benchmark::Initialize and the check for unrecognized arguments, which
    // work on the shortened argv.
    const std::vector<std::int64_t> sizes = sizesFrom(argc, argv);
    // Each size becomes a benchmark of its own with a fixed number of rounds, fewer from a million
    // files up, in place of the library's own choice of how often to repeat.
    for (std::int64_t files : sizes) {
        benchmark::RegisterBenchmark("smartSearchKeystrokes", keystrokes)
            ->Arg(files)
            ->Iterations(files >= 1'000'000 ? 3 : 5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
