/*
 * Looks up user-visible texts by their English wording in the current language, chooses plural
 * forms and fills placeholders. The language is one process-wide atomic index, set by
 * setLanguage() and read by each lookup. tr() is a plain table lookup; trf() runs trCounted(),
 * which lets ICU resolve plural blocks, and then format(), which inserts the arguments.
 * Separately, languageFromValues() derives a language code from locale settings without changing
 * the current language; passing it to setLanguage() is left to the caller.
 */
#include "Localization/Localization.h"

#include "Localization/Translations.h"
#include "Support/Text.h"

#include <unicode/fieldpos.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cstdlib>

namespace tarvello::l10n {

namespace {

// These values index supportedLanguages(), so both must keep the same order. A new language also
// needs cases in indexOf(), tableFor() and icuLocale().
enum LanguageIndex : int { kEnglish = 0, kGerman, kJapanese, kSimplifiedChinese };

// Holds only values of LanguageIndex; setLanguage() turns the -1 of an unknown name into English
// before storing.
std::atomic<int> currentLanguage{kEnglish};

// A language or locale name to one of ours; -1 when it names none of them.
int indexOf(std::string_view name) {
    // "de_DE.UTF-8@euro" → "de_de"; "zh-Hans-CN" → "zh-hans-cn".
    std::size_t cut = name.find_first_of(".@");
    // Without "." or "@" the cut is npos and substr() keeps the whole name.
    std::string n = text::asciiLower(name.substr(0, cut));
    for (char& c : n) {
        if (c == '-') c = '_';
    }
    // The whole part before the first "_" is compared, so "den" is not taken for "de".
    auto primary = n.substr(0, n.find('_'));
    if (primary == "en" || n == "c" || n == "posix") return kEnglish;
    if (primary == "de") return kGerman;
    if (primary == "ja") return kJapanese;
    if (primary == "zh") {
        // Traditional Chinese returns English rather than -1, so it counts as a known language: in
        // a LANGUAGE list of "zh_TW:de" the search stops at the first entry and gives "en".
        if (n.find("hant") != std::string::npos || n == "zh_tw" || n == "zh_hk" || n == "zh_mo")
            return kEnglish;
        return kSimplifiedChinese;
    }
    return -1;
}

// Null means that the English source text serves as it is. trCounted() fetches the English table
// itself, because only counted texts need it.
const translations::Table* tableFor(int index) {
    switch (index) {
    case kGerman:
        return &translations::german();
    case kJapanese:
        return &translations::japanese();
    case kSimplifiedChinese:
        return &translations::simplifiedChinese();
    default:
        return nullptr;
    }
}

// ICU's name of each language, for its plural rules.
const char* icuLocale(int index) {
    switch (index) {
    case kGerman:
        return "de";
    case kJapanese:
        return "ja";
    case kSimplifiedChinese:
        return "zh_Hans";
    default:
        return "en";
    }
}

// Resolves the plural blocks of `text` with ICU's message format; everything else (the
// "%lld" and "%@" placeholders) passes through as written. A text ICU cannot read is kept.
std::string withCountForms(std::string_view text, const std::vector<Argument>& arguments, int languageIndex) {
    // Texts without a block skip ICU, which would otherwise treat their apostrophes and braces as
    // pattern syntax. The match is literal, so a block must be written with exactly this spacing.
    if (text.find(", plural,") == std::string_view::npos) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat message(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size()))),
        icu::Locale(icuLocale(languageIndex)), status);
    if (U_FAILURE(status)) return std::string(text);
    std::vector<icu::Formattable> values;
    values.reserve(arguments.size());
    // Every argument is passed on, strings too, because a block names its argument by position;
    // leaving one out would shift the rest.
    for (const Argument& argument : arguments) {
        if (const std::string* value = std::get_if<std::string>(&argument)) {
            values.emplace_back(icu::UnicodeString::fromUTF8(*value));
        } else {
            values.emplace_back(static_cast<int64_t>(std::get<std::int64_t>(argument)));
        }
    }
    icu::UnicodeString out;
    icu::FieldPosition ignored;
    // With the argument 1, "%lld {0, plural, one {document} other {documents}}" becomes "%lld
    // document" in English.
    message.format(values.data(), int32_t(values.size()), out, ignored, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string result;
    out.toUTF8String(result);
    return result;
}

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable becomes an empty view, which languageFromValues() treats the same as an
    // empty one. The view points into the environment, so it must be used before the environment
    // changes.
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// The argument's own type decides the output, not the placeholder: a number given for "%@" is
// still written as digits.
void appendArgument(std::string& out, const Argument& argument) {
    if (const std::string* text = std::get_if<std::string>(&argument)) {
        out += *text;
    } else {
        out += std::to_string(std::get<std::int64_t>(argument));
    }
}

} // namespace

const std::vector<std::string>& supportedLanguages() {
    static const std::vector<std::string> languages = {"en", "de", "ja", "zh-Hans"};
    return languages;
}

void setLanguage(std::string_view language) {
    int index = indexOf(language);
    currentLanguage.store(index < 0 ? kEnglish : index, std::memory_order_relaxed);
}

std::string language() {
    return supportedLanguages()[static_cast<std::size_t>(currentLanguage.load())];
}

std::string languageFromValues(std::string_view languageList, std::string_view lcAll,
                               std::string_view lcMessages, std::string_view lang) {
    std::string_view locale = !lcAll.empty() ? lcAll : (!lcMessages.empty() ? lcMessages : lang);
    const int localeIndex = locale.empty() ? kEnglish : indexOf(locale);
    // "C.UTF-8" counts as plain C as well. An empty locale does too, so LANGUAGE has no effect
    // when all three locale values are empty.
    const bool plainC = locale.empty() || locale == "C" || locale == "POSIX" || locale.substr(0, 2) == "C.";
    if (!plainC) {
        // GNU gettext's rule: LANGUAGE is a preference list that counts unless the locale is "C".
        std::size_t start = 0;
        // The last entry sets colon to the list's size, so start ends one past it and the loop
        // stops. For "fr:de", "fr" gives -1, start moves to 3 and "de" is chosen.
        while (start <= languageList.size()) {
            std::size_t colon = languageList.find(':', start);
            if (colon == std::string_view::npos) colon = languageList.size();
            std::string_view entry = languageList.substr(start, colon - start);
            if (!entry.empty()) {
                int index = indexOf(entry);
                if (index >= 0) return supportedLanguages()[static_cast<std::size_t>(index)];
            }
            start = colon + 1;
        }
    }
    return supportedLanguages()[static_cast<std::size_t>(localeIndex < 0 ? kEnglish : localeIndex)];
}

std::string languageFromEnvironment() {
    return languageFromValues(environment("LANGUAGE"), environment("LC_ALL"), environment("LC_MESSAGES"),
                              environment("LANG"));
}

// English has no table here, so a text with English plural forms must go through trCounted() or
// trf() to get them.
std::string tr(std::string_view english) {
    const translations::Table* table = tableFor(currentLanguage.load(std::memory_order_relaxed));
    if (table != nullptr) {
        auto it = table->find(english);
        if (it != table->end()) return std::string(it->second);
    }
    return std::string(english);
}

std::string format(std::string_view pattern, const std::vector<Argument>& arguments) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t nextArgument = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out.push_back(pattern[i]);
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // Optional position: digits followed by "$".
        std::size_t at = i + 1;
        std::size_t position = 0;
        // At most three digits are read, which keeps the position below 1000.
        while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9' && at - i <= 3) {
            position = position * 10 + static_cast<std::size_t>(pattern[at] - '0');
            ++at;
        }
        // "%0$@" fails the position test, and its "%" is then kept as plain text.
        bool positional = at > i + 1 && at < pattern.size() && pattern[at] == '$' && position > 0;
        if (positional) {
            ++at;
        } else {
            at = i + 1;
        }
        std::size_t length = 0;
        // Here `at` is never beyond the pattern's size, even after a final "%", so substr() yields
        // an empty view instead of throwing.
        if (pattern.substr(at, 1) == "@") {
            length = 1;
        } else if (pattern.substr(at, 3) == "lld") {
            length = 3;
        }
        if (length == 0) {
            out.push_back('%'); // not a placeholder: keep it as written
            continue;
        }
        // Numbered placeholders leave the running counter alone: in "%2$@ %@" the second one takes
        // the first argument.
        std::size_t index = positional ? position - 1 : nextArgument++;
        if (index < arguments.size()) appendArgument(out, arguments[index]);
        // Moves to the placeholder's last character, and the loop's own increment steps past it.
        // For "%2$@" at 0, `at` is 3 and i becomes 3. Inserted text is not scanned again, so a "%"
        // in an argument stays as it is.
        i = at + length - 1;
    }
    return out;
}

std::string trCounted(std::string_view english, const std::vector<Argument>& arguments) {
    // Loaded once, so the table and the plural rules belong to the same language even if another
    // thread switches it meanwhile.
    const int index = currentLanguage.load(std::memory_order_relaxed);
    const translations::Table* table = index == kEnglish ? &translations::english() : tableFor(index);
    auto it = table->find(english);
    return withCountForms(it == table->end() ? english : it->second, arguments, index);
}

std::string trf(std::string_view english, const std::vector<Argument>& arguments) {
    // Forms are chosen before the arguments go in; the other way round, braces inside an inserted
    // string would be read as ICU syntax.
    return format(trCounted(english, arguments), arguments);
}

std::string betaNote() {
    return tr("Translations are in beta and may contain incorrect wording.");
}

} // namespace tarvello::l10n
