// Hostile model archives: reading the directory, checking every entry and unpacking
// into a scratch folder must never crash, overrun or write outside that folder.
#include "FuzzInput.h"
#include "Model/ModelArchive.h"

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string scratch = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvello-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    tarvello::fuzzing::MemoryFile file(data, size);
    tarvello::ModelArchive::Limits limits;
    limits.maxEntries = 64;
    limits.maxTotalBytes = 1'000'000;
    const std::string destination = scratch + "/out";
    std::filesystem::remove_all(destination);
    std::filesystem::create_directory(destination);
    try {
        tarvello::ModelArchive::open(file.path(), limits).extract(destination);
    } catch (const tarvello::ModelArchive::Refusal&) {
    }
    std::filesystem::remove_all(destination);
    return 0;
}
