#pragma once
// User-visible texts are looked up by their English source text. An inserted
// text is written "%@" and an inserted whole number "%lld"; translations keep them,
// and may number them ("%2$@", "%1$lld") where their word order differs.
// The tables live in Localization/Translations*.cpp, keyed by the English text.
//
// Texts with a count. A text whose words change with a number ("%lld documents") gets its
// forms in the table of each language whose grammar asks for them, English included
// (TranslationsEn.cpp), written as an ICU plural block that names the 0-based argument
// deciding the form; the number itself stays outside the block, so every form keeps the
// placeholders of its English text:
//     {"%lld documents", "%lld {0, plural, one {document} other {documents}}"}
//     {"Embedded %lld of %lld passages", "%lld von %lld {1, plural, one {Passage} other {Passagen}}
//     eingebettet"}
// trf() chooses the form by the language's plural rules (ICU), so callers write nothing
// more: `l10n::trf("%lld documents", {count})` gives "1 document" and "2 documents". A
// language without forms (Japanese, Chinese) keeps one plain text.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvello::l10n {

// "de", "ja", "zh-Hans" (also as locale names such as "de_AT" or "zh_CN"); anything
// else means English. The language is process-wide and may be read from any thread.
void setLanguage(std::string_view language);
std::string language();
// The language from LANGUAGE / LC_ALL / LC_MESSAGES / LANG ("de_DE.UTF-8" → "de", "zh_CN" → "zh-Hans").
std::string languageFromEnvironment();
// The same rule over given values (empty = unset): the locale is the first set of
// LC_ALL, LC_MESSAGES and LANG; unless it is "C" or "POSIX", the first entry of the
// colon-separated LANGUAGE list that names a known language ("en" included) wins;
// otherwise the locale decides. Traditional Chinese ("zh_TW", "zh-Hant") gives English.
std::string languageFromValues(std::string_view languageList, std::string_view lcAll,
                               std::string_view lcMessages, std::string_view lang);
const std::vector<std::string>& supportedLanguages(); // "en", "de", "ja", "zh-Hans"

// Marks a literal as an English text that is translated where it is shown (a list of texts
// kept for later); gives it back unchanged. The coverage test reads these like tr() calls.
constexpr const char* textKey(const char* english) {
    return english;
}

// The translation of `english` in the current language, or `english` itself.
std::string tr(std::string_view english);

using Argument = std::variant<std::string, std::int64_t>;
// Fills "%@" with strings and "%lld" with numbers, in order ("%1$@" takes the first
// argument wherever it stands); "%%" is a percent sign. A missing argument inserts
// nothing; any other "%" is kept as written.
std::string format(std::string_view pattern, const std::vector<Argument>& arguments);
// The translation of `english` (English forms included) with the form of each count chosen
// by the numbers among `arguments`; the placeholders are left in place. For callers that
// place the number themselves (a spin box's prefix and suffix).
std::string trCounted(std::string_view english, const std::vector<Argument>& arguments);
// The translation with its counts' forms chosen and its placeholders filled: the function
// for every text with arguments.
std::string trf(std::string_view english, const std::vector<Argument>& arguments);

// Shown wherever a beta translation is in use.
std::string betaNote();

} // namespace tarvello::l10n
