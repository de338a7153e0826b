/*
 * Turns the numbered folders of /proc into a table of process links and walks that table from
 * parents to children. Whole-table reads and single-process lookups go through the same stat
 * parser, so both drop a process whose line is missing or cut short. Nothing is cached: a table is
 * a copy that ages at once, and searching it or collecting descendants touches no file.
 */
#include "Platform/Linux/ProcessTable.h"

#include "Support/FileIO.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tarvello::processtable {

namespace {

// A process's parent, group, session and start time from its /proc/<pid>/stat: fields
// 4, 5, 6 and 22. The second is the command name in brackets and may itself hold spaces
// and ")", so the fields are counted from its last ")".
std::optional<Link> parseStat(pid_t pid, const std::string& stat) {
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long long parent = -1, group = -1, session = -1;
    fields >> state >> parent >> group >> session;
    std::string skipped;
    // The four reads above took fields 3 to 6, so dropping 7 to 21 leaves the stream at 22, the
    // start time.
    for (int field = 7; field < 22 && fields; ++field)
        fields >> skipped;
    unsigned long long started = 0;
    fields >> started;
    // A short line puts the stream into a failed state. Parent 0 passes, since the first process
    // has it.
    if (!fields || parent < 0 || group < 0 || session < 0) return std::nullopt;
    return Link{pid, static_cast<pid_t>(parent), static_cast<pid_t>(group), static_cast<pid_t>(session),
                started};
}

std::optional<Link> linkOf(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const std::optional<std::string> stat =
        fileio::readRegularFileStart("/proc/" + std::to_string(pid) + "/stat", 4096);
    return stat ? parseStat(pid, *stat) : std::nullopt;
}

pid_t asPid(const char* name) {
    // strtol would also take leading blanks or a sign, so the first character is checked here.
    // "12ab" stops at "a" and gives 0, which linkOf refuses.
    if (*name < '1' || *name > '9') return 0;
    char* end = nullptr;
    const long value = std::strtol(name, &end, 10);
    return *end == '\0' && value > 0 ? static_cast<pid_t>(value) : 0;
}

} // namespace

pid_t parentOf(pid_t pid) {
    const std::optional<Link> link = linkOf(pid);
    return link ? link->parent : 0;
}

std::vector<Link> read() {
    std::vector<Link> table;
    DIR* proc = ::opendir("/proc");
    if (!proc) return table;
    while (const dirent* entry = ::readdir(proc)) {
        if (const std::optional<Link> link = linkOf(asPid(entry->d_name))) table.push_back(*link);
    }
    ::closedir(proc);
    return table;
}

const Link* find(const std::vector<Link>& table, pid_t pid) {
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const Link& link) { return link.pid == pid; });
    // The pointer goes into `table` itself and dangles once that vector is destroyed or
    // reallocated.
    return it == table.end() ? nullptr : &*it;
}

std::vector<pid_t> descendants(const std::vector<Link>& table, const std::vector<pid_t>& roots) {
    std::unordered_multimap<pid_t, pid_t> children;
    for (const Link& link : table)
        if (link.pid != link.parent) children.emplace(link.parent, link.pid);
    // Roots count as seen from the start, so one root below another is not reported. With 5 under
    // 1, 9 under 5 and roots {1, 5}, the result is just 9. Marking also ends the walk if the links
    // form a loop.
    std::unordered_set<pid_t> seen(roots.begin(), roots.end());
    std::vector<pid_t> pending(roots.begin(), roots.end());
    std::vector<pid_t> found;
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (!seen.insert(it->second).second) continue;
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

} // namespace tarvello::processtable
