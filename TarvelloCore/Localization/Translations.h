#pragma once
// The translation tables, keyed by the English source text. Private to Localization.

#include <string_view>
#include <unordered_map>

namespace tarvello::l10n::translations {

using Table = std::unordered_map<std::string_view, std::string_view>;

// The English texts that have a form for each count; their other texts need no table.
const Table& english();
const Table& german();
const Table& japanese();
const Table& simplifiedChinese();

} // namespace tarvello::l10n::translations
