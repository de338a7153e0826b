// Indexes the passages of the documents in a folder into a temporary data folder,
// through the engine's own passage catch-up (passage text, chunker, guard and store as the
// program uses them, without its 20 ms pause between documents), then answers the
// questions of a file (one per line) with lexical passage search. The output is plain
// and stable so that runs can be compared:
//
//   indexed 120 documents (3402 passages) in 4.210 s, 28.5 documents/s, peak memory 61.2 MB
//   when is the dentist appointment
//     1. /home/me/Documents/dentist.txt
//        Dentist appointment moved to Tuesday 9:30 with Dr. Okafor, …
//     2. /home/me/Documents/scan.pdf (page 3)
//        …
//     answer sure, 0.412 ms
//
// With --mixed in place of the folder and the questions, it writes the generated folder
// of everyday documents among technical ones (MixedFolder.h) into a temporary folder,
// answers its questions, and after each says where the file that answers it stands:
//
//   what is the parking fee for visitors
//     …
//     answer sure, 0.412 ms
//     expected everyday/parking-rules.txt: rank 1 of 13 files found
//
// Usage: tarvello_passage_answers FOLDER QUESTIONS_FILE
//        tarvello_passage_answers --mixed
#include "Engine/PassageIndexer.h"
#include "Indexing/ExtractionGuard.h"
#include "Passages/PassageSearch.h"
#include "Passages/PassageStore.h"
#include "Passages/PassageText.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include "MixedFolder.h"
#include "TemporaryFolder.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace tarvello;
using Seconds = std::chrono::duration<double>;

constexpr int kHits = 4;

struct Document {
    std::string path;
    double mtime = 0;
    std::int64_t size = 0;
};

// Eligible regular files below the folder, hidden ones and links left out, in path order.
std::vector<Document> documents(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<Document> out;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        const std::string path = it->path().string();
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (!PassageText::isEligible(paths::extension(name))) continue;
        out.push_back({path, static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9,
                       static_cast<std::int64_t>(info.st_size)});
    }
    std::sort(out.begin(), out.end(), [](const Document& a, const Document& b) { return a.path < b.path; });
    return out;
}

// White space collapsed, as an answer row shows the excerpt.
std::string oneLine(const std::string& excerpt) {
    return text::join(text::splitOnWhitespace(excerpt), " ");
}

// Writes the mixed folder's documents below `folder`.
void writeMixedFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    for (const auto& document : mixedfolder::documents()) {
        const fs::path path = fs::path(folder) / document.name;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << document.text;
        if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
    }
}

// Indexes the passages of the folder's documents into the store and prints the figures.
void indexFolder(const std::string& folder, PassageStore& store, ExtractionGuard& guard) {
    const auto started = std::chrono::steady_clock::now();
    auto found = documents(folder);
    // Newest first, as the file index lists them to the catch-up.
    std::stable_sort(found.begin(), found.end(),
                     [](const Document& a, const Document& b) { return a.mtime > b.mtime; });
    PassageIndexer indexer(store, guard, PassageIndexer::defaultMaxBytes, PassageIndexer::defaultMaxFiles, {},
                           std::chrono::milliseconds(0));
    PassageIndexer::CatchUp input;
    input.list = [&found] {
        std::vector<FileIndex::StoredFile> files;
        for (const Document& document : found)
            files.push_back({document.path, Date(document.mtime), document.size});
        return PassageIndexer::Listing(std::move(files));
    };
    const PassageIndexer::Summary summary = indexer.catchUp(input);
    const double indexing = Seconds(std::chrono::steady_clock::now() - started).count();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("indexed %lld documents (%lld passages, %lld without) in %.3f s, %.1f documents/s, "
                "peak memory %.1f MB\n",
                static_cast<long long>(summary.total), static_cast<long long>(store.count()),
                static_cast<long long>(summary.skipped), indexing,
                indexing > 0 ? static_cast<double>(summary.total) / indexing : 0.0,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// Answers one question as the panel asks it and prints the answer rows.
void answer(PassageStore& store, const std::string& question) {
    const NoWordNeighbours noModel;
    const auto asked = std::chrono::steady_clock::now();
    const auto result = PassageSearch::search(store, question, kHits, false, noModel);
    const double took = Seconds(std::chrono::steady_clock::now() - asked).count();
    std::printf("%s\n", question.c_str());
    int rank = 0;
    for (const auto& hit : result.hits) {
        std::printf("  %d. %s", ++rank, hit.path.c_str());
        if (hit.page) std::printf(" (page %lld)", static_cast<long long>(*hit.page));
        std::printf("\n     %s\n", oneLine(hit.passage).c_str());
    }
    std::printf("  answer %s, %.3f ms\n", result.weak ? "weak" : "sure", took * 1000);
}

// Where the expected file stands among all the files the question finds.
void expectedRank(PassageStore& store, const std::string& folder, const mixedfolder::Question& question) {
    const NoWordNeighbours noModel;
    const auto all = PassageSearch::search(store, question.text, 1000, false, noModel);
    const std::string expected = folder + "/" + question.expected;
    std::size_t rank = 0;
    for (std::size_t i = 0; i < all.hits.size() && rank == 0; ++i)
        if (all.hits[i].path == expected) rank = i + 1;
    if (rank == 0)
        std::printf("  expected %s: not found among %zu files\n", question.expected.c_str(), all.hits.size());
    else
        std::printf("  expected %s: rank %zu of %zu files found\n", question.expected.c_str(), rank,
                    all.hits.size());
}

} // namespace

int main(int argc, char** argv) {
    const bool mixed = argc == 2 && std::string(argv[1]) == "--mixed";
    if (argc != 3 && !mixed) {
        std::cerr << "usage: " << argv[0] << " FOLDER QUESTIONS_FILE\n       " << argv[0] << " --mixed\n";
        return 2;
    }
    std::ifstream questions;
    if (!mixed) {
        questions.open(argv[2]);
        if (!questions) {
            std::cerr << "cannot read " << argv[2] << "\n";
            return 1;
        }
    }
    const std::string data = bench::temporaryFolder("tarvello-passage-answers");
    int status = 0;
    try {
        const std::string folder = mixed ? data + "/mixed" : std::string(argv[1]);
        if (mixed) writeMixedFolder(folder);
        PassageStore store(data + "/" + PassageStore::fileName);
        ExtractionGuard guard(data + "/guard");
        indexFolder(folder, store, guard);
        if (mixed) {
            for (const auto& question : mixedfolder::questions()) {
                answer(store, question.text);
                expectedRank(store, folder, question);
            }
        }
        for (std::string line; !mixed && std::getline(questions, line);) {
            const std::string question = text::trimWhitespaceAndNewlines(line);
            if (!question.empty()) answer(store, question);
        }
    } catch (const std::exception& error) {
        std::cerr << "failed: " << error.what() << "\n";
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    return status;
}
