/*
 * Answers questions about a path after expanding it against one stored home folder. exists and
 * isProgram ask the file system, while isInApplicationFolder compares the path with the folders
 * the constructor stored. Those folders went through the same expansion and standardizing as the
 * path does, so both sides have one form.
 */
#include "Platform/Linux/LinuxPathTest.h"

#include "Platform/Linux/LinuxApplicationFolders.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {

LinuxPathTest::LinuxPathTest(std::string home, std::vector<std::string> applicationFolders)
    : home_(std::move(home)) {
    for (const auto& folder : applicationFolders)
        applicationFolders_.push_back(paths::standardize(paths::expandTilde(folder, home_)));
}

LinuxPathTest LinuxPathTest::fromEnvironment() {
    const auto folders = LinuxApplicationFolders::fromEnvironment();
    return LinuxPathTest(paths::homeFolder(),
                         folders.resolveRoots({"~/Applications", "/System/Applications", "/Applications"}));
}

std::string LinuxPathTest::expanded(std::string_view path) const {
    return paths::expandTilde(path, home_);
}

bool LinuxPathTest::exists(std::string_view path) const {
    struct stat info {};
    // stat follows links, so a link whose target is gone does not exist here.
    return !path.empty() && ::stat(expanded(path).c_str(), &info) == 0;
}

bool LinuxPathTest::isProgram(std::string_view path) const {
    const std::string file = expanded(path);
    struct stat info {};
    if (path.empty() || ::stat(file.c_str(), &info) != 0) return false;
    // One execute bit of the three is enough, whoever it is for; folders and devices end here.
    if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return false;

    // Removable drives often mark every file executable, so look at how the file starts.
    const int fd = fileio::openRegularFile(file);
    if (fd < 0) return errno != EINVAL; // cannot tell: treat it as a program, unless it is no file
    char head[4] = {};
    // A shorter file gives a smaller count: two bytes can still be a script's "#!", but the ELF
    // mark needs all four.
    const ssize_t count = ::read(fd, head, sizeof head);
    ::close(fd);
    if (count < 0) return true;
    const bool elf = count == 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    const bool script = count >= 2 && head[0] == '#' && head[1] == '!';
    return elf || script;
}

bool LinuxPathTest::isInApplicationFolder(std::string_view path) const {
    const std::string file = paths::standardize(expanded(path));
    for (const auto& folder : applicationFolders_)
        if (paths::isStrictlyUnder(file, folder)) return true;
    return false;
}

} // namespace tarvello
