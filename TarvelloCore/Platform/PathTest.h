#pragma once
// What checking an alias's target asks of the file system and the desktop. A leading "~"
// in a path means the home folder.

#include <string_view>

namespace tarvello {

class PathTest {
  public:
    virtual ~PathTest() = default;

    // A file or a folder exists at the path (links followed).
    virtual bool exists(std::string_view path) const = 0;

    // The path names a program that opening would run: a regular file (links followed)
    // with an execute permission whose content starts like a program (an ELF binary or a
    // "#!" script), or that cannot be read to tell.
    virtual bool isProgram(std::string_view path) const = 0;

    // The path, with "." and ".." resolved, lies inside one of the folders that hold the
    // desktop's application launchers.
    virtual bool isInApplicationFolder(std::string_view path) const = 0;
};

} // namespace tarvello
