#pragma once
// Which folders may be roots of the index, and the form they are stored in. One check for
// every way a root comes in: a settings import, the folder chooser and the stored record.
// Pure: the home folder is a parameter.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvello::RootPath {

struct ControlCharacter { // a line break, an escape or another control character
    friend bool operator==(const ControlCharacter&, const ControlCharacter&) = default;
};
struct SystemFolder { // under /proc, /sys or /dev: files the kernel makes up, not documents
    std::string folder;
    friend bool operator==(const SystemFolder&, const SystemFolder&) = default;
};
struct NotFullPath { // neither "/…" nor "~" or "~/…": it would depend on where the program was started
    friend bool operator==(const NotFullPath&, const NotFullPath&) = default;
};
using Refusal = std::variant<ControlCharacter, SystemFolder, NotFullPath>;

// The root in its stored form, or why it is refused. Only a full path is taken: one that
// begins with "/", or "~" standing for the home folder. "." and ".." are resolved without
// following links ("~" standing for `home`); a root under the home folder keeps its leading
// "~", one that leaves it becomes a full path; the portable application-folder names
// ("/Applications", …) stay as written.
std::variant<std::string, Refusal> check(std::string_view root, std::string_view home);

// Resolves every link of a full path, or gives nothing where it cannot be followed.
using LinkResolver = std::function<std::optional<std::string>(const std::string& path)>;

// As `check`, for a root that comes in now (the folder chooser, a settings import): a root
// whose links lead into /proc, /sys or /dev is refused as the same path typed is. A root that
// cannot be followed is judged as written (a drive not plugged in, a link made later).
std::variant<std::string, Refusal> checkWhereItLeads(std::string_view root, std::string_view home,
                                                     const LinkResolver& resolve);

// The roots that pass, in their stored form and order.
std::vector<std::string> keepValid(const std::vector<std::string>& roots, std::string_view home);

// Whether the text holds a C0 control character (U+0000…U+001F: NUL, a line break, an escape, …),
// DEL or a C1 control character (U+0080…U+009F).
bool holdsControl(std::string_view s);

// The reason, translated, for a summary line or an alert.
std::string message(const Refusal& refusal);

// The root for display, as text::shownOnOneLine shows it, so a refused name cannot break the
// line it is listed on or turn its direction.
std::string shown(std::string_view root);

} // namespace tarvello::RootPath
