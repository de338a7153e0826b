#pragma once
// A fraction as a whole percentage the way a language writes one ("42%", "42 %"), through
// ICU's percent format.

#include <string>
#include <string_view>

namespace tarvello::percentformat {

// `fraction` (clamped to 0…1) as a whole percentage, rounded down so that a transfer not yet
// done never reads 100, in the percent format of `locale` (a tag such as "en", "de_DE",
// "tr" or "zh-Hans"); "42%" when ICU has no format for it.
std::string whole(double fraction, std::string_view locale);

// The same in the user's locale (ICU's default: the process's LC_ALL, LC_NUMERIC or LANG),
// which may differ from the language of the texts.
std::string whole(double fraction);

} // namespace tarvello::percentformat
