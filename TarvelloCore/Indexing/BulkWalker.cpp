#include "Indexing/BulkWalker.h"

#include "Platform/FolderReader.h"
#include "Support/Text.h"

#include <vector>

namespace tarvello::BulkWalker {
namespace {

struct PendingFolder {
    std::string indexPath;
    std::string openPath;
    int depth = 1;
    std::optional<FileIdentity> identity; // none for the root
};

} // namespace

const std::set<std::string>& packageExtensions() {
    static const std::set<std::string> extensions = {
        "app",
        "bundle",
        "framework",
        "plugin",
        "kext",
        "appex",
        "xpc",
        "photoslibrary",
        "musiclibrary",
        "tvlibrary",
        "photolibrary",
        "aplibrary",
        "migratedphotolibrary",
        "pages",
        "numbers",
        "key",
        "rtfd",
        "xcodeproj",
        "xcworkspace",
        "playground",
        "xcarchive",
        "band",
        "logicx",
        "fcpbundle",
        "imovielibrary",
        "dsym",
        "docset",
        "mdimporter",
        "qlgenerator",
        "saver",
        "prefpane",
        "wdgt",
        "component",
        "vst",
        "vst3",
        "driver",
        "systemextension",
        "sparsebundle",
        "mpkg",
        "pkg",
        "scptd",
        "workflow",
        "action",
        "theater",
        "lpdf",
        "nib",
        "storyboardc",
        "momd",
        "scnassets",
        "xcassets",
        "car",
        "plugin-bundle",
        "webarchive",
    };
    return extensions;
}

bool isPackageName(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    // Extensions are ASCII, so an ASCII lower-casing is enough to match them.
    return packageExtensions().count(text::asciiLower(name.substr(dot + 1))) != 0;
}

bool walk(const std::string& root, const std::optional<std::string>& openPath,
          const UnreadableHandler& unreadable, const Visitor& visit) {
    auto reader = makeSystemFolderReader();
    return walk(*reader, root, openPath, unreadable, visit);
}

bool walk(FolderReader& reader, const std::string& root, const std::optional<std::string>& openPath,
          const UnreadableHandler& unreadable, const Visitor& visit) {
    // However the walk ends (a visitor may throw), the reader keeps nothing open.
    struct Finish {
        FolderReader& reader;
        ~Finish() { reader.finish(); }
    } finish{reader};
    std::vector<PendingFolder> stack;
    stack.push_back({root, openPath.value_or(root), 1, std::nullopt});
    std::vector<PendingFolder> children;
    Entry entry;
    FolderItem item;

    while (!stack.empty()) {
        PendingFolder folder = std::move(stack.back());
        stack.pop_back();
        if (!reader.open(folder.openPath, folder.identity)) {
            if (unreadable) unreadable(folder.indexPath);
            continue;
        }
        children.clear();
        for (;;) {
            auto next = reader.next(item);
            if (next == FolderReader::Next::end) break;
            if (next == FolderReader::Next::failed) {
                if (unreadable) unreadable(folder.indexPath);
                break;
            }
            entry.name.assign(item.name);
            entry.path.clear();
            entry.path.reserve(folder.indexPath.size() + 1 + entry.name.size());
            entry.path.append(folder.indexPath);
            if (entry.path.empty() || entry.path.back() != '/') entry.path.push_back('/');
            entry.path.append(entry.name);
            entry.isDirectory = item.isDirectory;
            entry.isSymlink = item.isSymlink;
            entry.isSpecial = item.isSpecial;
            entry.isHidden = !entry.name.empty() && entry.name[0] == '.';
            entry.isPackage = item.isDirectory && isPackageName(entry.name);
            entry.modified = item.modified;
            entry.size = item.isDirectory ? 0 : item.size;
            entry.depth = folder.depth;

            switch (visit(entry)) {
            case Decision::stop:
                reader.close();
                return false;
            case Decision::skip:
                break;
            case Decision::descend:
                if (entry.isDirectory && !entry.isSymlink && !entry.isPackage) {
                    std::string childOpenPath = folder.openPath;
                    if (childOpenPath.empty() || childOpenPath.back() != '/') childOpenPath.push_back('/');
                    childOpenPath.append(entry.name);
                    children.push_back(
                        {entry.path, std::move(childOpenPath), folder.depth + 1, item.identity});
                }
                break;
            }
        }
        reader.close();
        for (auto& child : children)
            stack.push_back(std::move(child));
    }
    return true;
}

} // namespace tarvello::BulkWalker
