// Hostile zip archives: opening and reading every entry must never crash or overrun.
#include "FuzzInput.h"
#include "Indexing/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvello::fuzzing::MemoryFile file(data, size);
    tarvello::ZipArchive::Limits limits;
    limits.maxArchiveBytes = 4'000'000;
    auto opened = tarvello::ZipArchive::open(file.path(), limits);
    if (auto* archive = std::get_if<tarvello::ZipArchive>(&opened)) {
        for (const auto& name : archive->names()) {
            (void)archive->data(name, 1'000'000);
            (void)archive->data(name, 7);
        }
    }
    return 0;
}
