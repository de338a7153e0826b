/*
 * Keeps an index of desktop files by their ids, and answers from it which application a window
 * belongs to and which program an entry starts. The queries call refresh() first, which rebuilds
 * the index when a folder's time stamp has moved. readFolder() fills entries_ and stamps_ in the
 * same pass, so the stamps describe the folders the entries came from. match() passes its
 * candidates through shown(), while the queries about programs also accept hidden entries.
 */
#include "Platform/Linux/DesktopApplications.h"

#include "Platform/Linux/DesktopAppDisplayNames.h"
#include "Platform/Linux/DesktopEntry.h"
#include "Platform/Linux/DesktopExec.h"
#include "Platform/Linux/LinuxApplicationFolders.h"
#include "Platform/Linux/StartedProgram.h"
#include "Support/Text.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace tarvello {
namespace {

// Folders inside an application folder make ids with "-" ("kde4/kate.desktop" is "kde4-kate");
// deeper than this nobody puts launchers, and a link loop ends here.
constexpr int maxDepth = 3;

// Gives the modification time, which moves when a name is added, removed or renamed in the folder,
// but not when a file there is rewritten in place. Links are followed, and whatever is not a
// folder gives nothing, so this also serves as the test for a folder.
std::optional<timespec> changeTime(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return info.st_mtim;
}

bool sameTime(const std::optional<timespec>& a, const timespec& b) {
    return a && a->tv_sec == b.tv_sec && a->tv_nsec == b.tv_nsec;
}

// The last part of a reverse-domain desktop id ("org.xfce.mousepad" → "mousepad"); the id itself
// when it has no dot.
std::string_view lastIdPart(std::string_view id) {
    const auto dot = id.rfind('.');
    return dot == std::string_view::npos ? id : id.substr(dot + 1);
}

} // namespace

DesktopApplications::DesktopApplications(std::vector<std::string> folders, std::string locale)
    : folders_(std::move(folders)), locale_(std::move(locale)) {}

DesktopApplications DesktopApplications::fromEnvironment() {
    return DesktopApplications(LinuxApplicationFolders::fromEnvironment().resolveRoots(
                                   {"~/Applications", "/System/Applications", "/Applications"}),
                               DesktopAppDisplayNames::environmentLocale());
}

void DesktopApplications::refresh() {
    bool current = read_;
    // A folder that has vanished gives no time, which sameTime() counts as a change.
    for (const auto& [folder, time] : stamps_)
        if (!sameTime(changeTime(folder), time)) current = false;
    // A top folder that did not exist at the last reading may have been made since.
    for (const auto& folder : folders_)
        if (std::none_of(stamps_.begin(), stamps_.end(), [&](const auto& s) { return s.first == folder; }) &&
            changeTime(folder))
            current = false;
    if (current) return;
    // All is read again rather than just the changed folder: a file removed from an early folder
    // can uncover the same id in a later one.
    entries_.clear();
    stamps_.clear();
    for (const auto& folder : folders_)
        readFolder(folder, "", 0);
    read_ = true;
}

void DesktopApplications::readFolder(const std::string& folder, const std::string& idPrefix, int depth) {
    // Taken before the listing, so a change made while it runs leaves an older stamp and causes
    // another reading.
    const auto time = changeTime(folder);
    if (!time) return;
    // Recorded even if the folder cannot be opened, else refresh() would find a top folder without
    // a stamp and reread everything each time.
    stamps_.emplace_back(folder, *time);
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return;
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(directory)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
    // readdir gives no fixed order, and the first file with an id wins. Sorted, "a" comes before
    // "a-b.desktop", so "a/b.desktop" takes the id "a-b" on each reading.
    std::sort(names.begin(), names.end());
    constexpr std::string_view suffix = ".desktop";
    for (const auto& name : names) {
        const std::string path = folder + "/" + name;
        // The length test leaves out a file named just ".desktop", whose id would be empty.
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            const std::string id = idPrefix + name.substr(0, name.size() - suffix.size());
            if (entries_.count(id)) continue; // an earlier folder has it
            const auto entry = DesktopEntry::read(path);
            // An unreadable file leaves its id free for a later folder, whereas a hidden entry is
            // stored and keeps later ones out.
            if (!entry) continue;
            entries_[id] = Entry{entry->displayName(locale_), entry->startupWMClass, entry->exec,
                                 entry->tryExec, entry->isShownApplication()};
        } else if (depth + 1 < maxDepth && changeTime(path)) {
            // Depths 0, 1 and 2 are read: "x/y/z.desktop" below a top folder becomes "x-y-z", and
            // anything one folder deeper is passed over.
            readFolder(path, idPrefix + name + "-", depth + 1);
        }
    }
}

std::optional<DesktopApplications::Application> DesktopApplications::shown(const std::string& id) const {
    const auto found = entries_.find(id);
    // An entry without a name is treated like a hidden one, so match() goes on to its next
    // candidate.
    if (found == entries_.end() || !found->second.shown || found->second.name.empty()) return std::nullopt;
    return Application{id, found->second.name};
}

std::optional<DesktopApplications::Application>
DesktopApplications::match(const std::optional<std::string>& processId, std::string_view instance,
                           std::string_view windowClass) {
    // The tests run from the surest to the loosest, and the first shown entry ends the search. A
    // process id that is unknown or hidden does not end it; the window's names are tried next.
    refresh();
    if (processId)
        if (auto application = shown(*processId)) return application;
    // Helpers that the menus hide often share their application's window class: only shown
    // entries count.
    const std::string_view names[] = {windowClass, instance};
    // The window class is tried against all entries before the instance is.
    for (const auto name : names)
        for (const auto& [id, entry] : entries_)
            if (!name.empty() && entry.startupWMClass == name)
                if (auto application = shown(id)) return application;
    // Then the class against the whole id, and against its last part as programs with a
    // reverse-domain id name their windows ("org.xfce.mousepad": "Mousepad"), case ignored.
    for (const auto name : names) {
        if (name.empty()) continue;
        // The exact id goes first, so that it wins over another id that differs only in case.
        if (auto application = shown(std::string(name))) return application;
        for (const auto& [id, entry] : entries_)
            if (text::equalIgnoringCase(id, name))
                if (auto application = shown(id)) return application;
    }
    // A loop of its own, so that a whole id equal to the instance wins over a last part equal to
    // the class.
    for (const auto name : names) {
        if (name.empty()) continue;
        for (const auto& [id, entry] : entries_)
            if (text::equalIgnoringCase(lastIdPart(id), name))
                if (auto application = shown(id)) return application;
    }
    return std::nullopt;
}

std::vector<std::string> DesktopApplications::programNames(const std::string& id,
                                                           std::string_view searchPath) {
    refresh();
    const auto found = entries_.find(id);
    if (found == entries_.end()) return {};
    std::vector<std::string> names;
    const auto add = [&](const std::string& program) {
        const auto known = [&](const std::string& name) {
            return name.empty() || std::find(names.begin(), names.end(), name) != names.end();
        };
        // Only the file name counts: "/usr/bin/gimp" gives "gimp".
        const std::string name = std::filesystem::path(program).filename().string();
        if (!known(name)) names.push_back(name);
        // A name on PATH is often a link to the program itself ("gimp" → "gimp-2.10").
        const auto path = DesktopExec::findProgram(program, searchPath);
        if (!path) return;
        std::error_code error;
        // canonical() resolves the whole chain of links; if that fails, the name as written is
        // still kept.
        const std::string target = std::filesystem::canonical(*path, error).filename().string();
        if (!error && !known(target)) names.push_back(target);
    };
    if (const auto started = StartedProgram::of(found->second.exec); started && !started->program.empty())
        add(started->program);
    // Comes second, so the program from the command line leads the list; an empty or repeated name
    // is not added.
    add(found->second.tryExec);
    return names;
}

std::optional<std::vector<std::string>> DesktopApplications::fixedArguments(const std::string& id) {
    refresh();
    const auto found = entries_.find(id);
    if (found == entries_.end()) return std::nullopt;
    const auto started = StartedProgram::of(found->second.exec);
    // Nothing means an unknown id or a command that could not be taken apart, unlike an empty
    // list, which means no fixed arguments.
    if (!started) return std::nullopt;
    return started->fixed;
}

bool DesktopApplications::commandLineTells(const std::string& id) {
    refresh();
    const auto found = entries_.find(id);
    // An unknown id answers false, as does a command that cannot be taken apart.
    if (found == entries_.end()) return false;
    const auto started = StartedProgram::of(found->second.exec);
    return started && StartedProgram::commandLineTellsIt(*started);
}

} // namespace tarvello
