/*
 * Edits two lists in the settings it is handed, and only for rows whose payload is a file. Both
 * edits go through appendOnce(), which leaves the list alone and answers false when the text is
 * already there.
 */
#include "Panel/RowEdits.h"

#include "Support/Paths.h"

#include <algorithm>

namespace tarvello::rowedits {

namespace {

// The pointer leads into the row itself, so it is valid only while the row lives.
const FileRecord* fileOf(const Suggestion& row) {
    const auto* file = std::get_if<Suggestion::File>(&row.payload);
    return file ? &file->record : nullptr;
}

bool appendOnce(SharedList<std::string>& list, const std::string& value) {
    if (std::find(list.begin(), list.end(), value) != list.end()) {
        return false;
    }
    list.push_back(value);
    return true;
}

std::string withoutTrailingSlashes(std::string path) {
    // "/a/b//" becomes "/a/b"; the size test stops at one character, so "/" survives.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

bool hideResult(TarvelloSettings& settings, const Suggestion& row) {
    const FileRecord* record = fileOf(row);
    return record && appendOnce(settings.hiddenResults, record->path);
}

std::optional<std::string> folderToLeaveOut(const Suggestion& row, const std::string& home) {
    const FileRecord* record = fileOf(row);
    if (!record || record->path.empty()) {
        return std::nullopt;
    }
    const bool isFolder = record->kind == FileKind::folder || record->kind == FileKind::app;
    const std::string folder = isFolder ? withoutTrailingSlashes(record->path) : paths::parent(record->path);
    // Both sides lose their trailing slashes, so a row "/home/u/" still matches the home folder
    // "/home/u".
    if (folder == "/" || folder.empty() || (!home.empty() && folder == withoutTrailingSlashes(home))) {
        return std::nullopt;
    }
    return folder;
}

bool leaveOutFolder(TarvelloSettings& settings, const Suggestion& row, const std::string& home) {
    auto folder = folderToLeaveOut(row, home);
    return folder && appendOnce(settings.excludedPaths, *folder);
}

} // namespace tarvello::rowedits
