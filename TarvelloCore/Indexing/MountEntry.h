#pragma once
// One mounted file system as the kernel's mount table lists it (the format of
// /proc/self/mountinfo), and the parser of that table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

struct MountEntry {
    int mountID = 0;
    int parentID = 0;
    std::uint32_t major = 0; // the device number the files of this mount report
    std::uint32_t minor = 0;
    std::string root;         // the folder of the file system mounted here ("/" for all of it)
    std::string mountPoint;   // where it is mounted, escapes decoded
    std::string options;      // per-mount options ("rw,nosuid,…")
    std::string fileSystem;   // "ext4", "vfat", "nfs4", "fuse.sshfs", …
    std::string source;       // "/dev/sdb1", a server path, or a pseudo name
    std::string superOptions; // options of the file system itself

    // True when the mount or the file system is read-only ("ro" among the options).
    bool isReadOnly() const;

    // Every well-formed line of the table, in order; malformed lines are passed over.
    static std::vector<MountEntry> parseTable(std::string_view text);
    // One line, or nothing when it is malformed.
    static bool parseLine(std::string_view line, MountEntry& out);
    // Decodes the octal escapes the kernel writes for space, tab, newline and "\".
    static std::string unescape(std::string_view field);

    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

} // namespace tarvello
