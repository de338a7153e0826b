#pragma once
// The pure ranking formulas of the file search: how well a name matches the
// typed words, how much a kind, past use and a recent change add, and the
// initials by which an application can be typed.

#include "Query/FileKind.h"
#include "Support/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::Ranker {

// 40 when the name (or the name without its last extension) is the terms joined
// with spaces; otherwise per term 15 when the stem begins with it, else 9 when a
// word of the stem does, else 4 when the stem holds it anywhere. Case is ignored.
double nameScore(std::string_view name, const std::vector<std::string>& terms);

// Folders 1; applications 6 for a single term, else 1; every other kind 0.
double kindBoost(FileKind kind, const std::vector<std::string>& terms);

// min(3 ln(1 + count), 12) fading with exp(-days / 14) since the last use; 0 for a
// file never used.
double frecency(std::int64_t count, std::optional<Date> last, Date now);

// 1.5 exp(-days / 30) since the modification; a date in the future counts as now.
double recency(Date modified, Date now);

// The lower-cased first letters of the words of a name without its extension,
// camel-case humps included: "Visual Studio Code.app" → "vsc", "iTerm" → "it".
std::string initials(std::string_view name);

} // namespace tarvello::Ranker
