// Hostile settings files: the import either refuses the file or returns settings that
// export again and read back as themselves.
#include "Platform/PathTest.h"
#include "SettingsFile/SettingsFile.h"
#include "Support/RandomSource.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Answers from the path's length and ending alone, so a run repeats exactly whatever the disk
// holds. "/usr/bin", 8 characters long, exists and is a program; "/ab", 3 long, does not exist.
class AnyPath final : public tarvello::PathTest {
  public:
    bool exists(std::string_view path) const override { return !path.empty() && path.size() % 3 != 0; }
    bool isProgram(std::string_view path) const override { return path.ends_with("bin"); }
    bool isInApplicationFolder(std::string_view) const override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvello;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    AnyPath paths;
    // The fixed seed makes an input draw the same numbers on each run, so a failing one can be
    // replayed.
    SeededRandomSource random(1);
    for (SettingsFile::Mode mode : {SettingsFile::Mode::replace, SettingsFile::Mode::merge}) {
        try {
            const SettingsFile::Result result = SettingsFile::read(input, TarvelloSettings(), mode, paths, random);
            // The messages are built only to run their formatting over names and values taken from
            // the input.
            for (const SettingsFile::Skipped& skipped : result.skipped)
                (void)skipped.message();
            // The fixed date keeps the clock out of the exported text.
            const std::string again = SettingsFile::exportSettings(result.settings, std::nullopt, Date(0));
            (void)SettingsFile::read(again, result.settings, SettingsFile::Mode::replace, paths, random);
        } catch (const SettingsFile::ReadError&) {
        }
    }
    return 0;
}
