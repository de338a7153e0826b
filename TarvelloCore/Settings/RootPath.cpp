#include "Settings/RootPath.h"

#include "Localization/Localization.h"
#include "Platform/ApplicationFolders.h"
#include "Support/Paths.h"
#include "Support/SystemFolders.h"
#include "Support/Text.h"

namespace tarvello::RootPath {
namespace {

// The C0 controls, DEL, and the C1 controls (U+0080…U+009F, "\xC2\x80"…"\xC2\x9F" in UTF-8):
// the length of the control character at `i`, or 0.
std::size_t controlAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && i + 1 < s.size()) {
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

bool startsWithTilde(std::string_view root) {
    return root == "~" || root.starts_with("~/");
}

} // namespace

bool holdsControl(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (controlAt(s, i) != 0) return true;
    return false;
}

std::variant<std::string, Refusal> check(std::string_view root, std::string_view home) {
    if (holdsControl(root)) return ControlCharacter{};
    if (!root.starts_with('/') && !startsWithTilde(root)) return NotFullPath{};
    if (ApplicationFolders::isPortableName(root)) return std::string(root);
    const std::string homeFolder = home.empty() ? std::string("/") : paths::standardize(home);
    const std::string resolved =
        paths::standardize(startsWithTilde(root) ? paths::expandTilde(root, homeFolder) : std::string(root));
    if (std::optional<std::string> system = systemFolders::holding(resolved)) return SystemFolder{*system};
    if (startsWithTilde(root) && homeFolder != "/" && paths::isSameOrUnder(resolved, homeFolder))
        return paths::abbreviateHome(resolved, homeFolder);
    return resolved;
}

std::variant<std::string, Refusal> checkWhereItLeads(std::string_view root, std::string_view home,
                                                     const LinkResolver& resolve) {
    auto checked = check(root, home);
    const auto* stored = std::get_if<std::string>(&checked);
    if (!stored || ApplicationFolders::isPortableName(*stored)) return checked;
    const std::string homeFolder = home.empty() ? std::string("/") : paths::standardize(home);
    const std::optional<std::string> target =
        resolve(startsWithTilde(*stored) ? paths::expandTilde(*stored, homeFolder) : *stored);
    if (!target) return checked;
    if (std::optional<std::string> system = systemFolders::holding(*target)) return SystemFolder{*system};
    return checked;
}

std::vector<std::string> keepValid(const std::vector<std::string>& roots, std::string_view home) {
    std::vector<std::string> kept;
    for (const std::string& root : roots) {
        auto checked = check(root, home);
        auto* stored = std::get_if<std::string>(&checked);
        if (stored) kept.push_back(std::move(*stored));
    }
    return kept;
}

std::string message(const Refusal& refusal) {
    if (const auto* system = std::get_if<SystemFolder>(&refusal))
        // Translators: Why a folder is not taken as a folder to search. The argument is /proc, /sys or /dev.
        return l10n::trf("the folders under %@ hold system files, not documents", {system->folder});
    if (std::holds_alternative<NotFullPath>(refusal))
        // Translators: Why a folder is not taken as a folder to search: it is written as a relative path
        // such as "Documents" instead of one that begins with / or ~.
        return l10n::tr("the folder is not a full path beginning with / or ~");
    // Translators: Why a folder is not taken as a folder to search: its name holds a line break or
    // another invisible control character.
    return l10n::tr("the folder's name holds a control character");
}

std::string shown(std::string_view root) {
    return text::shownOnOneLine(root);
}

} // namespace tarvello::RootPath
