/*
 * Collects the reasons why one path is or is not found, as localised sentences. `why` makes the
 * path absolute, asks the index about it, and stops early with a single reason when the path
 * cannot be examined or lies under no root. Past that point the checks add up, so one file can get
 * several sentences. The contents are judged near the end, since that verdict matters only for a
 * file whose name can be found. Questions about drives, local data and earlier crashes go through
 * `Probes`, so a caller can replace the answers.
 */
#include "Indexing/FileDiagnosis.h"

#include "Index/FileIndex.h"
#include "Indexing/DefaultExtractor.h"
#include "Indexing/OfficeText.h"
#include "Indexing/ScanRules.h"
#include "Indexing/StaleResults.h"
#include "Localization/Localization.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello::FileDiagnosis {
namespace {

// A relative path is resolved against the current folder. When getcwd fails, for instance because
// the folder's path does not fit the 4096 bytes, the path is taken as if it started at "/".
std::string absoluteStandardized(const std::string& path) {
    if (!path.empty() && path.front() == '/') return paths::standardize(path);
    std::string folder(4096, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) return paths::standardize("/" + path);
    // getcwd ends its result with a zero byte; without this cut the padding after it would end up
    // in the middle of the joined path.
    folder.resize(folder.find('\0'));
    return paths::standardize(paths::join(folder, path));
}

// The longest root holding the path (the first of equally long ones).
std::optional<std::string> rootHolding(const std::string& path, const ScanConfig& config) {
    std::optional<std::string> best;
    for (const std::string& written : config.roots) {
        // The result is this standardised spelling, not the one in the configuration. `why` looks
        // it up in `appOnlyRoots` and `componentsBelow` cuts it off the path by its length.
        const std::string root = paths::standardize(written);
        if (!paths::isSameOrUnder(path, root)) continue;
        if (!best || root.size() > best->size()) best = root;
    }
    return best;
}

// The path must lie under the root, because the cut goes by length alone. "/home/a/docs/x.txt"
// below "/home/a" leaves "/docs/x.txt", which gives "docs" and "x.txt"; the empty piece before the
// first slash is dropped. A path equal to the root gives no components, so `checkComponents` then
// adds nothing.
std::vector<std::string> componentsBelow(const std::string& path, const std::string& root) {
    std::vector<std::string> components;
    if (path.size() <= root.size()) return components;
    for (std::string& piece : text::split(std::string_view(path).substr(root.size()), U'/'))
        if (!piece.empty()) components.push_back(std::move(piece));
    return components;
}

// Nothing when the link test cannot be made.
std::optional<bool> isSymbolicLink(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a dangling link still gives true. Any failure gives
    // nothing, not just a missing file.
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return S_ISLNK(info.st_mode);
}

std::optional<std::int64_t> fileSize(const std::string& path) {
    struct stat info {};
    // Unlike the link test, stat follows links, so this is the size of the target. Without a size,
    // `contentReason` skips its size check.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

// The office set is matched exactly, so `ext` has to arrive in lower case, as `contentReason`
// passes it.
bool isReadableType(const std::string& ext) {
    return DefaultExtractor::textExtensions().count(ext) != 0 || ext == "pdf" || ext == "rtf" ||
           OfficeText::extensions().count(ext) != 0;
}

// The size above which the extractor leaves the file's text unread.
std::int64_t sizeLimit(const std::string& ext) {
    // The sentence about large files in `contentReason` spells the limits out as fixed numbers; it
    // does not follow a change of these constants by itself.
    if (ext == "pdf") return DefaultExtractor::maxPdfSize;
    if (OfficeText::extensions().count(ext) != 0) return DefaultExtractor::maxOfficeSize;
    return DefaultExtractor().maxFileSize;
}

// Goes down from the root one name at a time and does not stop at a finding: a name that is both
// hidden and excluded gives two sentences. Names in the root's own path are not tested, so a root
// inside a hidden folder causes no complaint.
void checkComponents(const std::string& root, const std::vector<std::string>& components,
                     const ScanConfig& config, std::vector<std::string>& reasons) {
    std::string current = root;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        const bool last = i + 1 == components.size();
        // Taken before `current` grows, so that the project test below asks about the folder
        // holding the component, not about the component itself.
        const std::string folder = current;
        current = paths::join(current, component);
        // The reasons are lines of their own: a name neither adds one nor turns one around.
        const std::string named = text::shownOnOneLine(component);

        if (!component.empty() && component.front() == '.' && !config.includeHidden) {
            reasons.push_back(
                last
                    ? l10n::trf(
                          "“%@” starts with a dot, so it is a hidden file, and hidden items are not indexed.",
                          {named})
                    : l10n::trf("“%@” starts with a dot, so it is a hidden folder, and hidden items are not "
                                "indexed.",
                                {named}));
        }
        if (config.excludedNames.count(component) != 0)
            reasons.push_back(l10n::trf(
                "Folders and files named “%@” are skipped everywhere (build tools and caches).", {named}));
        // The chosen item itself is exempt: a file that merely shares its name with a build folder
        // is not reported.
        if (!last && config.buildOutputNames.count(component) != 0 && ScanRules::insideProject(folder))
            reasons.push_back(l10n::trf(
                "“%@” sits inside a software project, so it is treated as build output and skipped.",
                {named}));
        // The walk keeps links only when they are applications.
        if (isSymbolicLink(current).value_or(false) && !ScanRules::isApplication(current, config))
            reasons.push_back(l10n::trf(
                "“%@” is a link to somewhere else. Tarvello indexes the real file where it lives.", {named}));
    }
}

// At most one sentence about the file's contents.
std::optional<std::string> contentReason(const std::string& path, bool indexContents, const Probes& probes) {
    const std::string name = paths::lastComponent(path);
    const std::string ext = paths::lowercasedExtension(name);
    // The first reason that applies wins. A secret-looking name comes first, so such a file gets
    // this sentence even when searching inside files is off.
    if (DefaultExtractor::isSecretFile(name, ext))
        return l10n::tr("The name looks like it holds a password or key, so only the name is searchable. The "
                        "contents are never read.");
    if (!indexContents) return l10n::tr("Search inside files is off, so only the name is searchable.");
    if (!isReadableType(ext))
        return l10n::tr(
            "Tarvello reads the text of documents, PDFs and plain-text files. For this type only the "
            "name is searchable.");
    // A file of exactly the limit is not reported, as the comparison is strict.
    if (auto size = fileSize(path); size && *size > sizeLimit(ext))
        return l10n::tr(
            "The file is too large to read inside (limit 4 MB for text, 60 MB for PDFs, 80 MB for "
            "office documents). Its name is searchable.");
    if (probes.poisoned && probes.poisoned(path))
        return l10n::tr(
            "Reading this file once stalled or crashed, so its contents are no longer read. Its name "
            "is searchable. Rebuild Index in Settings tries it again.");
    return std::nullopt;
}

} // namespace

std::string Finding::summary() const {
    if (!reasons.empty()) return text::join(reasons, "\n");
    if (indexed) return l10n::tr("This file is in the index and should be found.");
    // `why` gives a reason to any file that is not indexed, so this sentence serves findings
    // filled in some other way.
    return l10n::tr("Nothing blocks this file. It may not be indexed yet.");
}

Probes Probes::system() {
    Probes probes;
    probes.volumeConnected = [](const std::string& path) { return StaleResults::volumeIsConnected(path); };
    probes.onDisk = [](const std::string& path) { return ScanRules::isOnDisk(path); };
    return probes;
}

Finding why(const std::string& path, const ScanConfig& config, bool indexContents,
            const SharedList<std::string>& hidden, FileIndex* index, const Probes& probes) {
    Finding finding;
    const std::string p = absoluteStandardized(path);
    // Asked before the file system is consulted, so a deleted file that the index still lists
    // comes back as indexed together with the reason that it is gone.
    finding.indexed = index != nullptr && index->contains(p);

    // A dangling link is still there: it goes on to the checks below.
    if (!isSymbolicLink(p).has_value()) {
        // Without this probe the drive counts as connected, and the file is reported as missing.
        const bool connected = !probes.volumeConnected || probes.volumeConnected(p);
        finding.reasons.push_back(connected
                                      ? l10n::tr("The file is not there. It was moved, renamed or deleted.")
                                      : l10n::tr("The drive this file is on is not connected."));
        return finding;
    }

    const std::optional<std::string> root = rootHolding(p, config);
    if (!root) {
        finding.reasons.push_back(l10n::tr(
            "It is not inside a folder Tarvello searches. Add its folder in Settings under Folders."));
        return finding;
    }
    std::vector<std::string>& reasons = finding.reasons;

    if (config.appOnlyRoots.count(*root) != 0 && !ScanRules::isApplication(p, config))
        reasons.push_back(l10n::tr("That folder is searched for applications only, not for other files."));

    checkComponents(*root, componentsBelow(p, *root), config, reasons);

    // One sentence is enough: with both "/a" and "/a/b" left out, a file in "/a/b" names whichever
    // comes first in the list.
    for (const std::string& excluded : config.excludedPaths) {
        if (ScanRules::isSameOrBelow(p, excluded)) {
            reasons.push_back(l10n::trf("You left out the folder %@.", {text::shownOnOneLine(excluded)}));
            break;
        }
    }

    // An exact comparison with the standardised path; hiding a folder does not match the files
    // below it here.
    if (std::find(hidden.begin(), hidden.end(), p) != hidden.end())
        reasons.push_back(
            l10n::tr("You hid this result. Show it again in Settings under Folders, with Show Again."));

    if (probes.onDisk && !probes.onDisk(p))
        reasons.push_back(l10n::tr("The file is stored online and not downloaded to this computer, so its "
                                   "contents cannot be read. Its name is still searchable."));

    // The content sentences say that the name is searchable, which would contradict a reason that
    // keeps an unindexed file out altogether.
    if (finding.indexed || reasons.empty()) {
        if (auto reason = contentReason(p, indexContents, probes)) reasons.push_back(std::move(*reason));
    }

    // Has to follow the content check: an unindexed file with unreadable contents already has a
    // reason by now and does not get this one.
    if (!finding.indexed && reasons.empty())
        reasons.push_back(l10n::tr("Nothing blocks it, but it is not in the index yet. A scan may still be "
                                   "running, or the file is new."));
    return finding;
}

} // namespace tarvello::FileDiagnosis
