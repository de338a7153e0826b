/*
 * Turns the text printed by the Shortcuts tool into items. The output of a run passes from list()
 * to fromListing(), which turns a failed run into nullopt, and on to parse(), which reads it line
 * by line. A line that does not fit is skipped without affecting the others.
 */
#include "Actions/ShortcutsList.h"

#include "Actions/OutputLines.h"
#include "Support/Text.h"

namespace tarvello::ShortcutsList {

namespace {

constexpr std::size_t shortestIdentifier = 8;

bool isIdentifierCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

// One trimmed, non-empty line of the listing.
std::optional<ShortcutItem> readLine(const std::string& line) {
    if (line.back() != ')') return std::nullopt;
    // The last " (" is taken, so a name may hold parentheses of its own: "Notes (old) (1A2B3C4D)"
    // gives the name "Notes (old)".
    const std::size_t open = line.rfind(" (");
    if (open == std::string::npos) return std::nullopt;
    // Between " (" and the final ")"; the text is ASCII when it is an identifier at all.
    std::string identifier = line.substr(open + 2, line.size() - 1 - (open + 2));
    std::string name = text::trimSpacesAndTabs(std::string_view(line).substr(0, open));
    if (name.empty() || identifier.size() < shortestIdentifier) return std::nullopt;
    for (char c : identifier)
        if (!isIdentifierCharacter(c)) return std::nullopt;
    return ShortcutItem{std::move(name), std::move(identifier)};
}

} // namespace

const std::vector<std::string>& listingArguments() {
    static const std::vector<std::string> arguments{"list", "--show-identifiers"};
    return arguments;
}

bool isAvailable() {
    return false;
}

std::vector<ShortcutItem> parse(std::string_view listing) {
    std::vector<ShortcutItem> items;
    for (const std::string& line : OutputLines::trimmedLines(listing))
        if (auto item = readLine(line)) items.push_back(std::move(*item));
    return items;
}

std::optional<std::vector<ShortcutItem>> fromListing(const ActionRunner::Output& output) {
    if (!output.succeeded()) return std::nullopt;
    return parse(output.stdout);
}

std::optional<std::vector<ShortcutItem>> list(const ActionRunner::Options& options) {
    // An empty list, not nullopt: nullopt would tell the caller to keep its previous list.
    if (!isAvailable()) return std::vector<ShortcutItem>{};
    return fromListing(
        ActionRunner::run(std::string(tool), listingArguments(), listingLimit, std::nullopt, options));
}

} // namespace tarvello::ShortcutsList
