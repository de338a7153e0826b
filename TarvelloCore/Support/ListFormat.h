#pragma once
// Joining items as a list the way a language writes one ("a, b and c").

#include <string>
#include <string_view>
#include <vector>

namespace tarvello::listformat {

// The items joined by the list rules of `language` (a tag such as "en", "de" or
// "zh-Hans"); ", " between the items when the language has no list patterns.
std::string join(const std::vector<std::string>& items, std::string_view language);

// The same in the program's current language.
std::string join(const std::vector<std::string>& items);

} // namespace tarvello::listformat
