// The command-line modes from process start to exit, as a script or a terminal sees them:
// `tarvello --status` and `tarvello --find QUERY` over an index of a real tree of about
// 200,000 files, and plocate over the same tree in the same run (when it is installed; it is
// only a yardstick, not a dependency).
//
// Goals: "--find" within 3 times plocate's time for the same query, "--status" under 20 ms.
//
// Everything happens in a temporary folder that also serves as the XDG home of the program,
// never the user's own. `--files=N` (a benchmark flag of this program, read before Google
// Benchmark's) picks another tree size; TARVELLO_BENCH_KEEP=1 keeps the folder for a look.

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Index/NameIndexFile.h"
#include "Platform/AppDisplayNames.h"

#include "RunProgram.h"
#include "SyntheticNames.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tarvello::Date;
using tarvello::FileIndex;
using tarvello::FileRecord;
using tarvello::NameIndex;
using tarvello::AppDisplayNames;
namespace nameindexfile = tarvello::nameindexfile;
using tarvello::syntheticnames::capitalised;
using tarvello::syntheticnames::digits;
using tarvello::syntheticnames::Generator;

namespace fs = std::filesystem;
using tarvello::bench::onPath;
using tarvello::bench::run;

std::size_t treeFiles = 200'000;

const std::vector<std::string> kWords = {
    "report", "annual",  "budget",  "meeting", "notes",   "invoice",   "receipt", "project", "plan",
    "draft",  "final",   "review",  "summary", "research", "proposal", "contract", "letter", "photo",
    "holiday", "family", "trip",    "music",   "backup",  "archive",   "design",  "client",  "sales",
    "market", "quarter", "quarterly", "tax",   "statement", "bank",    "travel",  "hotel",   "recipe",
    "garden", "house",   "manual",  "guide",   "lesson",  "thesis",    "chapter", "slides",  "schedule",
    "agenda", "minutes", "memo",    "server",  "parser",  "model",     "service", "config",  "release"};
const std::vector<std::string> kFolders = {"Documents", "Downloads", "Pictures", "Projects", "Work",
                                           "Archive",   "Clients",   "Reports",  "Taxes",    "Travel",
                                           "Notes",     "Website",   "School",   "House",    "Bank"};
const std::vector<std::string> kExtensions = {".pdf", ".docx", ".xlsx", ".txt", ".md", ".jpg", ".png", ".cpp"};

// The code part of the tree: Go modules and Rust crates as a package cache or a tree of
// sources holds them, where a few names ("strings.go", "map.rs", "mod.rs") recur in many
// folders and many more names hold them in part ("strings_test.go", "substrings.go",
// "btree_map.rs").
const std::vector<std::string> kGoOwners = {"golang",    "google",     "uber-go",    "spf13",
                                            "hashicorp", "kubernetes", "prometheus", "grpc",
                                            "etcd-io",   "docker",     "gorilla",    "sirupsen"};
const std::vector<std::string> kGoProjects = {"text",     "tools",     "net",   "sys",   "crypto",
                                              "protobuf", "cobra",     "viper", "zap",   "mux",
                                              "logrus",   "client-go", "api",   "go-cmp"};
const std::vector<std::string> kGoPackages = {
    "strings", "bytes", "internal", "util",    "cmd",  "encoding",         "parser",
    "lexer",   "token", "format",   "unicode", "sort", "internal/strings", "internal/bytealg",
    "text",    "sync",  "io"};
const std::vector<std::string> kGoFiles = {
    "string.go",  "string_test.go", "stringutil.go",  "strings_unix.go", "substrings.go", "stringset.go",
    "bytes.go",   "bytes_test.go",  "builder.go",     "reader.go",       "replace.go",    "search.go",
    "compare.go", "main.go",        "doc.go",         "util.go",         "errors.go",     "types.go",
    "format.go",  "parser.go",      "lexer.go",       "token.go",        "encode.go",     "decode.go",
    "map.go",     "sort.go",        "export_test.go", "example_test.go", "go.mod",        "README.md"};
const std::vector<std::string> kRustCrates = {"serde",    "hashbrown", "indexmap",  "btree-slab",
                                              "regex",    "tokio",     "syn",       "rayon",
                                              "smallvec", "im",        "rustc-std", "alloc"};
const std::vector<std::string> kRustFolders = {
    "",    "collections", "collections/hash", "hash", "map", "de", "ser", "sync", "util", "iter", "raw",
    "set", "vec"};
// Rare: a B-tree is the subject of few crates.
const std::vector<std::string> kRustBtreeFolders = {"collections/btree", "btree", "btree/node", "btree/map"};
const std::vector<std::string> kRustFiles = {
    "map.rs",      "mod.rs",      "set.rs",       "lib.rs",      "entry.rs",   "iter.rs",  "node.rs",
    "search.rs",   "navigate.rs", "fix.rs",       "append.rs",   "remove.rs",  "split.rs", "tests.rs",
    "map_test.rs", "hashmap.rs",  "btree_map.rs", "btreemap.rs", "mapping.rs", "heap.rs",  "Cargo.toml"};

// Queries of three or more characters, as a person would type them: a common word, two
// words, a numbered name, a word that is nowhere, an exact file name of a code tree and a
// common file name narrowed by a folder word.
const std::vector<std::string> kQueries = {"report",    "quarterly budget", "invoice 4711",
                                           "zebracorn", "strings.go",       "btree map.rs"};

struct Setup {
    std::string folder; // the temporary home
    std::string tree;
    std::string program;
    std::string plocateDatabase; // empty without plocate
};

std::string name(Generator& g) {
    const std::size_t shape = g.next(10);
    if (shape < 2) {
        return "IMG_" + std::to_string(2015 + g.next(10)) + digits(1 + g.next(12), 2) + digits(1 + g.next(28), 2) +
               "_" + digits(g.next(1000000), 6) + ".jpg";
    }
    std::string out;
    const std::size_t words = 1 + g.next(3);
    for (std::size_t w = 0; w < words; ++w) {
        if (w > 0) out += g.next(2) ? " " : "_";
        out += g.next(2) ? capitalised(g.pick(kWords)) : g.pick(kWords);
    }
    if (shape < 5) out += " " + std::to_string(g.next(10000));
    return out + g.pick(kExtensions);
}

// About `files` paths of source files: one in five of the tree. Go packages hold the file
// named after them ("strings/strings.go" with its test) beside other names; Rust crates
// hold "mod.rs", "map.rs" and their kin in folders of their own.
std::vector<std::string> codePaths(const std::string& tree, std::size_t files) {
    Generator g;
    std::vector<std::string> out;
    for (std::size_t module = 0; out.size() < files / 2; ++module) {
        const std::string root = tree + "/go/pkg/mod/github.com/" + g.pick(kGoOwners) + "/" +
                                 g.pick(kGoProjects) + "@v0." + std::to_string(module % 23) + "." +
                                 std::to_string(module);
        const std::size_t packages = 1 + g.next(6);
        for (std::size_t p = 0; p < packages; ++p) {
            const std::string package = g.pick(kGoPackages);
            const std::string folder = root + "/" + package;
            const std::string base = package.substr(package.rfind('/') + 1);
            if (g.next(8) == 0) {
                out.push_back(folder + "/" + base + ".go");
                out.push_back(folder + "/" + base + "_test.go");
            }
            const std::size_t count = 3 + g.next(10);
            for (std::size_t f = 0; f < count; ++f)
                out.push_back(folder + "/" + g.pick(kGoFiles));
        }
    }
    for (std::size_t crate = 0; out.size() < files; ++crate) {
        const std::string root = tree + "/cargo/registry/src/" + g.pick(kRustCrates) + "-0." +
                                 std::to_string(crate % 31) + "." + std::to_string(crate) + "/src";
        const std::size_t modules = 1 + g.next(6);
        for (std::size_t m = 0; m < modules; ++m) {
            const std::string& sub = g.next(40) == 0 ? g.pick(kRustBtreeFolders) : g.pick(kRustFolders);
            const std::string folder = sub.empty() ? root : root + "/" + sub;
            const std::size_t count = 2 + g.next(8);
            for (std::size_t f = 0; f < count; ++f)
                out.push_back(folder + "/" + g.pick(kRustFiles));
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// A real tree of `files` empty files (documents, pictures and a code part) in folders a few
// levels deep, indexed (files and folders) into the program's "index.db" under the
// temporary XDG data home.
void buildTree(const Setup& setup, std::size_t files) {
    Generator g;
    fs::create_directories(setup.folder + "/data/Tarvello");
    FileIndex index(setup.folder + "/data/Tarvello/index.db");
    index.beginBatch();
    const std::vector<std::string> code = codePaths(setup.tree, files / 5);
    files -= std::min(files, code.size());
    std::vector<std::string> folders;
    for (const std::string& path : code) {
        std::error_code ignored;
        fs::create_directories(fs::path(path).parent_path(), ignored);
    }
    for (std::size_t i = 0; i < files / 40; ++i) {
        std::string folder = setup.tree + "/" + g.pick(kFolders);
        const std::size_t depth = 1 + g.next(3);
        for (std::size_t d = 0; d < depth; ++d)
            folder += "/" + (g.next(2) ? g.pick(kFolders) : capitalised(g.pick(kWords)) + " " + std::to_string(i));
        folders.push_back(folder);
    }
    std::vector<std::string> madeFolders;
    for (const std::string& folder : folders) {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
    }
    for (auto it = fs::recursive_directory_iterator(setup.tree); it != fs::recursive_directory_iterator(); ++it) {
        index.upsert(FileRecord::make(it->path().string(), 0, Date(1'700'000'000), true), std::nullopt);
    }
    auto addFile = [&](const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd); // a file of the benchmark's own tree, no database
        index.upsert(FileRecord::make(path, 0, Date(1'700'000'000 - static_cast<double>(g.next(86400 * 900)))),
                     std::nullopt);
    };
    for (std::size_t i = 0; i < files; ++i)
        addFile(g.pick(folders) + "/" + name(g));
    for (const std::string& path : code)
        addFile(path);
    index.commitBatch();
    // What the running program saves once its names are loaded.
    NameIndex names;
    index.loadNames(names, *AppDisplayNames::system());
    if (auto problem = nameindexfile::write(names, setup.folder + "/data/Tarvello/" + nameindexfile::fileName,
                                            setup.folder + "/data/Tarvello/index.db")) {
        std::fprintf(stderr, "cannot save the names: %s\n", problem->c_str());
    }
}

Setup& setup() {
    static Setup made = [] {
        Setup s;
        s.folder = tarvello::bench::temporaryFolder("tarvello-bench-command-line");
        s.tree = s.folder + "/tree";
        s.program = TARVELLO_APP_BINARY;
        // The program finds its data and settings under this home, never the user's.
        ::setenv("XDG_DATA_HOME", (s.folder + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s.folder + "/config").c_str(), 1);
        buildTree(s, treeFiles);
        if (onPath("plocate") && onPath("updatedb")) {
            s.plocateDatabase = s.folder + "/plocate.db";
            run({"updatedb", "--require-visibility", "0", "-U", s.tree, "-o", s.plocateDatabase});
            if (!fs::exists(s.plocateDatabase)) s.plocateDatabase.clear();
        }
        return s;
    }();
    return made;
}

std::vector<std::string> splitWords(const std::string& query) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < query.size()) {
        const std::size_t end = std::min(query.find(' ', start), query.size());
        if (end > start) words.push_back(query.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

void BM_Status(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        if (run({s.program, "--status"}) != 0) state.SkipWithError("--status failed");
    }
}
BENCHMARK(BM_Status)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Find(benchmark::State& state) {
    Setup& s = setup();
    const std::string& query = kQueries[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(query);
    for (auto _ : state) {
        if (run({s.program, "--find", query}) != 0) state.SkipWithError("--find failed");
    }
}
BENCHMARK(BM_Find)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// plocate's case-insensitive search for every word of the query, stopping at 10 lines as
// "--find" does.
void BM_Plocate(benchmark::State& state) {
    Setup& s = setup();
    const std::string& query = kQueries[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(query);
    if (s.plocateDatabase.empty()) {
        state.SkipWithError("plocate is not installed");
        for (auto _ : state) {
        }
        return;
    }
    std::vector<std::string> words{"plocate", "-d", s.plocateDatabase, "-i", "-l", "10"};
    for (const std::string& word : splitWords(query))
        words.push_back(word);
    for (auto _ : state) {
        if (run(words) < 0) state.SkipWithError("plocate failed");
    }
}
BENCHMARK(BM_Plocate)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0) {
            treeFiles = std::strtoul(argv[i] + 8, nullptr, 10);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* keep = std::getenv("TARVELLO_BENCH_KEEP");
    if (keep == nullptr || std::strcmp(keep, "1") != 0) {
        std::error_code ignored;
        fs::remove_all(setup().folder, ignored);
    }
    return 0;
}
