/*
 * Writes small program files and checks which interpreter each one names, from script lines to
 * damaged ELF headers. A file that names none, or cannot be found, gives no value. The running
 * test program then serves as a real example, if it names a loader.
 */
#include "Platform/Linux/ProgramInterpreter.h"

#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tarvello {
namespace {

TEST(ProgramInterpreterTests, ReadsTheInterpreterAProgramNames) {
    testing::TempFolder folder;
    // The overlong line has 300 letters after "#!", but only the first 256 bytes count, which
    // leaves 256 - 2 = 254 letters. Contents with a NUL are built with an explicit length, since a
    // plain literal would end at the NUL.
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> interpreter;
    } cases[] = {
        {"a script", "#!/bin/sh\necho\n", "/bin/sh"},
        {"blanks and an argument", "#!  /usr/bin/env\tpython3 -u\n", "/usr/bin/env"},
        {"no line end", "#!/usr/bin/perl", "/usr/bin/perl"},
        {"a relative name", "#!python\n", "python"},
        {"a name cut by a NUL", std::string("#!/bin/sh\0x\n", 12), "/bin/sh"},
        {"a line longer than the kernel reads", "#!" + std::string(300, 'a') + "\n", std::string(254, 'a')},
        {"no name", "#!  \n/bin/sh\n", std::nullopt},
        {"no script", "echo hi\n", std::nullopt},
        {"an empty file", "", std::nullopt},
        {"an ELF header cut short",
         std::string("\x7F"
                     "ELF\x02\x01\x01",
                     7),
         std::nullopt},
        {"an ELF header whose program headers lie past the end",
         std::string("\x7F"
                     "ELF\x02\x01\x01",
                     7) +
             std::string(25, '\0') + std::string("\xFF\xFF\xFF\xFF", 4) + std::string(20, '\0') +
             std::string("\x38\x00\x01\x00", 4) + std::string(8, '\0'),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("program");
        // The temporary stream closes at the end of this statement, so the content is on file
        // before it is read. Truncating matters because all cases share one path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(ProgramInterpreter::named(path), c.interpreter) << c.name;
    }
    EXPECT_EQ(ProgramInterpreter::named(folder.file("absent")), std::nullopt);
    // The test program itself is linked dynamically on this system: its loader is there.
    if (const auto loader = ProgramInterpreter::named("/proc/self/exe")) {
        EXPECT_EQ(loader->front(), '/');
        // No value means here that nothing is missing, whereas from named it means that no
        // interpreter is named.
        EXPECT_EQ(ProgramInterpreter::missing("/proc/self/exe"), std::nullopt);
    }
}

} // namespace
} // namespace tarvello
