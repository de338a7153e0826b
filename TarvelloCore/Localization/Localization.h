#pragma once
// User-visible texts are looked up by their English source text. An inserted
// text is written "%@" and an inserted whole number "%lld"; translations keep them.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvello::l10n {

// "de", "ja", "zh-Hans"; anything else means English.
void setLanguage(std::string_view language);
std::string language();
// The language from LANGUAGE / LC_ALL / LC_MESSAGES / LANG ("de_DE.UTF-8" → "de", "zh_CN" → "zh-Hans").
std::string languageFromEnvironment();
const std::vector<std::string>& supportedLanguages();  // "en", "de", "ja", "zh-Hans"

// The translation of `english` in the current language, or `english` itself.
std::string tr(std::string_view english);

using Argument = std::variant<std::string, std::int64_t>;
// Fills "%@" with strings and "%lld" with numbers, in order; "%%" is a percent sign.
std::string format(std::string_view pattern, const std::vector<Argument>& arguments);
// tr() then format().
std::string trf(std::string_view english, const std::vector<Argument>& arguments);

// Shown wherever a beta translation is in use.
std::string betaNote();

} // namespace tarvello::l10n
