// The model's installation checks on a download of realistic shape: the SHA-256 of
// the whole file (read in 1 MiB pieces) and the checked unpacking of its archive,
// each written straight to disk. Bytes per second over a 64 MB archive.
#include "Model/ModelDownloader.h"

#include "../tests/TarvelloCore/Model/ModelZipWriter.h"
#include "Support/FileIO.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace tarvello;

// Both benchmarks share one zip, written by the first call of archivePath() and removed when the
// program ends. Hashing reads it in place. Unpacking writes to a staging folder beside it, which
// is emptied with the clock stopped. Both rates count the bytes of the zip, not those of its
// unpacked contents.
constexpr std::size_t weightBytes = 64'000'000;

// Weights compress badly, as real ones do: stored, next to small deflated JSON files.
const std::string& archivePath() {
    static const std::string path = [] {
        std::string weights(weightBytes, '\0');
        std::uint64_t state = 88172645463325252ull;
        // A fixed start value gives the same weights in each run. It must not be zero, since
        // shifts and xors of zero stay zero and the weights would then compress to almost nothing.
        for (std::size_t i = 0; i < weights.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            for (std::size_t k = 0; k < 8 && i + k < weights.size(); ++k)
                weights[i + k] = static_cast<char>(state >> (8 * k));
        }
        std::string json;
        for (int i = 0; i < 20000; ++i)
            json += "{\"token\": \"piece" + std::to_string(i) + "\", \"id\": " + std::to_string(i) + "},\n";
        // Static, so the folder outlives this lambda and goes at program exit; a plain local would
        // delete the zip before its path is returned.
        static struct Folder {
            std::string path = bench::temporaryFolder("tarvello-bench-model");
            ~Folder() { std::filesystem::remove_all(path); }
        } folder_;
        const std::string& folder = folder_.path;
        const std::string file = folder + "/model.zip";
        fileio::writeAtomically(file, testing::makeModelZip({{"config.json", "{\"hidden_size\": 384}"},
                                                             {"tokenizer.json", json},
                                                             {"model.safetensors", weights, false}}));
        return file;
    }();
    return path;
}

void BM_Sha256OfDownload(benchmark::State& state) {
    const std::string& path = archivePath();
    for (auto _ : state)
        benchmark::DoNotOptimize(ModelDownloader::sha256Hex(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_Sha256OfDownload)->Unit(benchmark::kMillisecond);

void BM_UnzipIntoStaging(benchmark::State& state) {
    const std::string& path = archivePath();
    // Beside the zip, so the same temporary folder's removal covers it too.
    const std::string destination = std::filesystem::path(path).parent_path().string() + "/staging";
    for (auto _ : state) {
        // Clearing the last round's files is not part of unpacking, so it stays outside the
        // measured time; each round begins with an empty folder.
        state.PauseTiming();
        std::filesystem::remove_all(destination);
        std::filesystem::create_directory(destination);
        state.ResumeTiming();
        ModelDownloader::unzip(path, destination);
    }
    std::filesystem::remove_all(destination);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_UnzipIntoStaging)->Unit(benchmark::kMillisecond);

} // namespace
