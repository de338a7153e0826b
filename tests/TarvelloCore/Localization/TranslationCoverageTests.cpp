// Every English text the program hands to the translation functions has an entry in each
// table, and every entry gives back the placeholders of its English text. The texts are read
// from the sources at test time: calls of the translation functions and of the few helpers
// that pass a literal on to them.
#include "Localization/Localization.h"
#include "Localization/Translations.h"
#include "Query/FileKind.h"
#include "Support/FileIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef TARVELLO_SOURCE_ROOT
#error "TARVELLO_SOURCE_ROOT names the source tree the texts are read from"
#endif

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// A function whose arguments at `arguments` are English texts when written as literals.
// `within` limits generic names (text, format, add…) to the files where they translate.
struct EntryPoint {
    // Compared with a whole name token, qualifiers included, so a function called both as tr and
    // as l10n::tr needs an entry for each spelling.
    std::string_view name;
    // Positions count from 0, and a helper may take several texts: textRow has them at 5 and 6.
    std::vector<std::size_t> arguments;
    std::string_view within;
    bool plainNumber = false; // the translation must keep an unnumbered "%lld" (a spin box splits on it)
};

// A new helper that passes literals on to the translation functions needs a row here. Without one
// its texts are not collected, and the coverage tests below cannot miss them.
const std::vector<EntryPoint>& entryPoints() {
    static const std::vector<EntryPoint> points = {
        {"l10n::tr", {0}, ""},
        {"l10n::trf", {0}, ""},
        {"tr", {0}, ""},
        {"trf", {0}, ""},
        {"l10n::textKey", {0}, ""},
        {"textKey", {0}, ""},
        {"FormParts::text", {0}, ""},
        {"text", {0}, "TarvelloApp/"},
        {"qtr", {0}, "TarvelloApp/Panel/"},
        {"hintLabel", {0}, "TarvelloApp/Panel/"},
        {"format", {0}, "TarvelloApp/Windows/SettingsFolderSection.cpp"},
        {"textRow", {5, 6}, "TarvelloApp/Windows/SettingsFolderSection.cpp"},
        {"section", {0}, "TarvelloApp/Windows/Settings"},
        {"boundSwitch", {1}, "TarvelloApp/Windows/Settings"},
        {"boundStepper", {1}, "TarvelloApp/Windows/Settings", true},
        {"addField", {0}, "TarvelloApp/Windows/SettingsActionSections.cpp"},
        {"line", {0, 2}, "TarvelloApp/Windows/SettingsActionSections.cpp"},
        {"addGroup", {2, 3}, "TarvelloApp/Windows/SetupView.cpp"},
        {"addTick", {1}, "TarvelloApp/Windows/SetupView.cpp"},
        {"folderTick", {1}, "TarvelloApp/Windows/SetupView.cpp"},
        {"add", {0}, "TarvelloApp/Shell/StatusMenu.cpp"},
        {"appendFolders", {1}, "TarvelloApp/Shell/AppDelegate.cpp"},
    };
    return points;
}

// One piece of source as the scan sees it. Comments and character literals produce no token, and
// numbers come out as names because digits are name characters.
struct Token {
    enum Kind { name, text, mark } kind;
    std::string value; // the identifier (with "::" parts), the decoded literal, or one character
    // Where the token starts, also for a raw literal that runs over several lines; it ends up in
    // the failure messages.
    int line = 0;
};

// Writes one code point as one to four UTF-8 bytes, so that a literal spelled with an escape
// equals a table key holding the character itself. U+00A0 becomes C2 A0, and U+2026 becomes E2 80
// A6.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Plain ranges instead of isalnum keep the answer independent of the locale and well defined for
// bytes above 0x7F, which are negative where char is signed.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Enough of C++ for this: comments, character and string literals (raw ones too, with the
// usual escapes decoded), qualified names and single punctuation characters.
std::vector<Token> tokenize(std::string_view source) {
    std::vector<Token> tokens;
    int line = 1;
    std::size_t i = 0;
    // Reads up to count hex digits and stops at the end of the source. Setting bit 0x20 turns an
    // upper-case letter into its lower-case one, so both 'F' and 'f' give 15. Callers pass hex
    // digits only; nothing here checks that.
    auto hexValue = [&](std::size_t from, std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t k = from; k < from + count && k < source.size(); ++k) {
            const char c = source[k];
            value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return value;
    };
    while (i < source.size()) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (source.substr(i, 2) == "//") {
            // Stops on the newline rather than after it, so that the branch above counts the line.
            // The min handles a comment that ends the file without a newline.
            i = std::min(source.find('\n', i), source.size());
        } else if (source.substr(i, 2) == "/*") {
            const std::size_t end = std::min(source.find("*/", i + 2), source.size());
            // Newlines inside a skipped comment still have to be counted, or each later
            // "path:line" would be too low.
            line += static_cast<int>(std::count(source.begin() + i, source.begin() + end, '\n'));
            i = end + 2;
        } else if (c == '\'') {
            // Character literals are stepped over so that '"' does not open a string and ')' does
            // not close a call. The inner test skips the character after a backslash, which keeps
            // '\'' in one piece.
            for (++i; i < source.size() && source[i] != '\''; ++i) {
                if (source[i] == '\\') ++i;
            }
            ++i;
        } else if (c == '"') {
            // A literal's prefix has already been read as a name by the time the quote is reached,
            // so it is taken back from the last token, provided that one is on the same line.
            const bool prefixed =
                !tokens.empty() && tokens.back().kind == Token::name && tokens.back().line == line;
            const std::string prefix = prefixed ? tokens.back().value : std::string();
            const bool raw =
                prefix == "R" || prefix == "u8R" || prefix == "uR" || prefix == "UR" || prefix == "LR";
            Token literal{Token::text, "", line};
            if (raw) {
                // The prefix must go: textsInSources accepts only arguments made of literals, and
                // a leftover R in front would make it drop the text.
                tokens.pop_back();
                const std::size_t open = source.find('(', i);
                // The closing mark repeats the delimiter between the quote and the parenthesis: a
                // literal opened with R"x( ends at )x", so a plain )" inside it does not end it.
                // No escapes are decoded here.
                const std::string close = ")" + std::string(source.substr(i + 1, open - i - 1)) + "\"";
                const std::size_t end = std::min(source.find(close, open), source.size());
                literal.value = std::string(source.substr(open + 1, end - open - 1));
                line += static_cast<int>(std::count(literal.value.begin(), literal.value.end(), '\n'));
                i = end + close.size();
            } else {
                // An encoding prefix is dropped for the same reason as R, but the literal is then
                // read with its escapes like an ordinary one.
                if (prefix == "u8" || prefix == "u" || prefix == "U" || prefix == "L") tokens.pop_back();
                for (++i; i < source.size() && source[i] != '"'; ++i) {
                    if (source[i] != '\\') {
                        literal.value += source[i];
                        continue;
                    }
                    // Moves on to the character after the backslash. Each case below leaves i on
                    // the last character it used, because the loop's own ++i takes the next step.
                    const char e = source[++i];
                    switch (e) {
                    case 'n':
                        literal.value += '\n';
                        break;
                    case 't':
                        literal.value += '\t';
                        break;
                    case 'r':
                        literal.value += '\r';
                        break;
                    case '0':
                        literal.value += '\0';
                        break;
                    case 'u':
                        appendUtf8(literal.value, hexValue(i + 1, 4));
                        i += 4;
                        break;
                    case 'U':
                        appendUtf8(literal.value, hexValue(i + 1, 8));
                        i += 8;
                        break;
                    case 'x': {
                        std::size_t k = i + 1;
                        while (k < source.size() && std::isxdigit(static_cast<unsigned char>(source[k])))
                            ++k;
                        literal.value += static_cast<char>(hexValue(i + 1, k - i - 1));
                        i = k - 1;
                        break;
                    }
                    default:
                        // Covers the escapes that stand for themselves, such as \" and \\.
                        literal.value += e;
                        break;
                    }
                }
                ++i;
            }
            tokens.push_back(std::move(literal));
        } else if (isNameCharacter(c)) {
            std::size_t end = i;
            // Reads a qualified name as one token, so l10n::tr does not also match the entry for
            // tr. The "::" is taken only when a name character follows it.
            while (end < source.size()) {
                if (isNameCharacter(source[end])) {
                    ++end;
                } else if (source[end] == '\'' && c >= '0' && c <= '9' && end + 1 < source.size() &&
                           std::isxdigit(static_cast<unsigned char>(source[end + 1]))) {
                    // Without this the apostrophe would open a character literal and swallow the
                    // code up to the next one. Only a token that starts with a digit can have
                    // separators.
                    ++end; // a digit separator, as in 400'000
                } else if (source.substr(end, 2) == "::" && end + 2 < source.size() &&
                           isNameCharacter(source[end + 2])) {
                    end += 2;
                } else {
                    break;
                }
            }
            tokens.push_back({Token::name, std::string(source.substr(i, end - i)), line});
            i = end;
        } else {
            // Operators of several characters become several tokens, which is enough here: only
            // brackets and commas are looked at later.
            tokens.push_back({Token::mark, std::string(1, c), line});
            ++i;
        }
    }
    return tokens;
}

// One place where a text is used. plainNumber comes from the entry point and not from the text, so
// the same text can have uses with and without it.
struct Use {
    std::string where; // "path:line"
    bool plainNumber = false;
};

// The English texts written as literals at the entry points, with where each is used.
std::map<std::string, std::vector<Use>> textsInSources(const fs::path& root) {
    std::map<std::string, std::vector<Use>> found;
    for (const char* top : {"TarvelloCore", "TarvelloApp"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const fs::path& path = entry.path();
            if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
                continue;
            // Forward slashes on each platform, because the prefixes in entryPoints() and the one
            // below are written with them.
            const std::string relative = fs::relative(path, root).generic_string();
            if (relative.starts_with("TarvelloCore/Localization/Translations"))
                continue; // the tables themselves
            const auto source = fileio::readFile(path.string());
            if (!source) {
                // Records a failure and goes on with the other files. An ASSERT would not compile
                // here, as it needs a function returning void.
                ADD_FAILURE() << "could not read " << relative;
                continue;
            }
            const std::vector<Token> tokens = tokenize(*source);
            // Moves on by one token even after a match, so a translation call nested in the
            // arguments of another is found on its own turn.
            for (std::size_t t = 0; t + 1 < tokens.size(); ++t) {
                // A declaration has this shape too, but its parameters contain names, so the test
                // for pure literals below drops it.
                if (tokens[t].kind != Token::name || tokens[t + 1].value != "(") continue;
                for (const EntryPoint& point : entryPoints()) {
                    if (tokens[t].value != point.name || !relative.starts_with(point.within)) continue;
                    // The arguments, split at the commas outside brackets.
                    std::vector<std::vector<const Token*>> arguments(1);
                    // Counts brackets opened inside the call, whose own opening one is already
                    // passed. In tr("a", f(1, 2)) the second comma is met at depth 1 and does not
                    // split, which leaves two arguments.
                    int depth = 0;
                    for (std::size_t k = t + 2; k < tokens.size(); ++k) {
                        const Token& token = tokens[k];
                        if (token.kind == Token::mark) {
                            const char m = token.value[0];
                            if (m == '(' || m == '[' || m == '{') ++depth;
                            if (m == ')' || m == ']' || m == '}') {
                                // A closing bracket at depth 0 is the one that ends the call.
                                if (depth == 0) break;
                                --depth;
                            }
                            if (m == ',' && depth == 0) {
                                arguments.emplace_back();
                                continue;
                            }
                        }
                        arguments.back().push_back(&token);
                    }
                    for (std::size_t index : point.arguments) {
                        // Calls may leave out trailing arguments, so a listed position need not
                        // exist.
                        if (index >= arguments.size() || arguments[index].empty()) continue;
                        const auto& argument = arguments[index];
                        // Only an argument made of nothing but literals is a text known at this
                        // point. A variable or a choice between two literals is passed over
                        // without a message.
                        if (!std::all_of(argument.begin(), argument.end(),
                                         [](const Token* token) { return token->kind == Token::text; }))
                            continue;
                        // Neighbouring literals are joined as the compiler joins them, so a text
                        // broken over several source lines gives the key that is looked up when
                        // the program runs.
                        std::string english;
                        for (const Token* token : argument)
                            english += token->value;
                        found[english].push_back(
                            {relative + ":" + std::to_string(argument.front()->line), point.plainNumber});
                    }
                }
            }
        }
    }
    return found;
}

// Reads the source tree once, on the first call, and keeps the result for the later tests. A file
// that cannot be read is therefore reported under whichever test asked first.
const std::map<std::string, std::vector<Use>>& sourceTexts() {
    static const std::map<std::string, std::vector<Use>> texts = textsInSources(TARVELLO_SOURCE_ROOT);
    return texts;
}

struct Language {
    const char* code;
    // Held by reference, so the table has to outlive each Language made from it.
    const l10n::translations::Table& table;
};

// The English table is left out on purpose of these loops: it holds forms for texts with a count,
// and the test for counts below checks it separately.
std::vector<Language> languages() {
    return {{"de", l10n::translations::german()},
            {"ja", l10n::translations::japanese()},
            {"zh-Hans", l10n::translations::simplifiedChinese()}};
}

// "%@"/"%lld" (numbered or not) by kind, in order, and the count of "%%".
std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> kinds;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        std::size_t at = i + 1;
        if (text.substr(at, 1) == "%") {
            kinds.push_back("%%");
            // Steps over the second percent sign, which would otherwise be taken for the start of
            // a placeholder.
            ++i;
            continue;
        }
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        // A "$" belongs to the placeholder only after at least one digit. In "%2$lld" the digit
        // and the "$" are skipped, and the kind found is lld, the same as for a plain "%lld".
        if (at > i + 1 && text.substr(at, 1) == "$") ++at;
        if (text.substr(at, 1) == "@") kinds.push_back("@");
        if (text.substr(at, 3) == "lld") kinds.push_back("lld");
    }
    // Sorting makes two texts compare equal when they hold the same placeholders in a different
    // order, which translations need. What still counts is how often each kind occurs.
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

TEST(TranslationCoverage, TheSourceScanSeesEachKindOfCall) {
    // One text per entry point: if a helper is renamed, the scan must be told.
    const std::map<std::string, std::vector<Use>>& texts = sourceTexts();
    // Stops the test if far too few texts were found. The tests that loop over these texts would
    // pass with nothing to check, so this is where an empty scan shows up.
    ASSERT_GT(texts.size(), 300u) << "the sources under " << TARVELLO_SOURCE_ROOT << " were not read";
    for (const char* english :
         {"Translations are in beta and may contain incorrect wording.",
          "Reading documents: %lld of %lld",
          "Lowercase",
          "Reset",
          "Set up Tarvello",
          "Search files, apps, clipboard, math",
          "Alt+↩ copy path",
          "Why this result?",
          "Hidden: %@",
          "Remove folder %@",
          "Show Again",
          "Question search",
          "Keep clipboard history",
          "Results shown: %lld",
          "Keyword",
          "Export Settings…",
          "Import Raycast Snippets…",
          "Where to search",
          "Tarvello keeps a small index of file names and the start of text files in the folders you pick.",
          "Show those rows",
          "Desktop",
          "Quit Tarvello",
          "Choose folders for Tarvello to index",
          "Tarvello keeps its search index in %@. It could not be opened: %@"}) {
        EXPECT_TRUE(texts.count(english)) << english;
    }
    // Literals that are not texts stay out: JSON keys and paths beside texts.
    EXPECT_FALSE(texts.count("~/Desktop"));
    // Guards the argument positions in entryPoints(): a wrong index would pick up a neighbouring
    // literal like these and then demand a translation for it.
    EXPECT_FALSE(texts.count("installedAt"));
}

TEST(TranslationCoverage, EveryTextInTheSourcesHasATranslationInEachLanguage) {
    for (const Language& language : languages()) {
        // Gathers all gaps of a language into one message, each with the first place that uses the
        // text, so a single run gives the whole list.
        std::string missing;
        for (const auto& [english, uses] : sourceTexts()) {
            if (!language.table.count(english))
                missing += "\n  \"" + english + "\"  (" + uses.front().where + ")";
        }
        EXPECT_TRUE(missing.empty()) << language.code << " has no translation for:" << missing;
    }
}

TEST(TranslationCoverage, FileKindNamesHaveTranslations) {
    // These are kept in a table rather than written at a call.
    l10n::setLanguage("en");
    // The names serve as table keys here, so they have to be read while English is the current
    // language, which is why it is set first.
    for (FileKind kind : fileKind::allCases()) {
        const std::string english = fileKind::localizedName(kind);
        for (const Language& language : languages()) {
            EXPECT_TRUE(language.table.count(english)) << language.code << ": " << english;
        }
    }
}

TEST(TranslationCoverage, TranslationsKeepThePlaceholdersOfTheirText) {
    for (const Language& language : languages()) {
        // Goes through the table itself, so entries that no scanned call uses are checked as well.
        // A missing or extra placeholder would lose an argument or leave a gap in the shown text.
        for (const auto& [english, translated] : language.table) {
            EXPECT_EQ(placeholders(english), placeholders(translated))
                << language.code << ": \"" << english << "\" → \"" << translated << "\"";
        }
        for (const auto& [english, uses] : sourceTexts()) {
            // One use through an entry point marked plainNumber is enough to bind the text,
            // whatever its other uses are.
            const bool plain =
                std::any_of(uses.begin(), uses.end(), [](const Use& use) { return use.plainNumber; });
            const auto it = language.table.find(english);
            // A text without an entry is left to the test for missing translations, so it is not
            // reported twice.
            if (!plain || it == language.table.end()) continue;
            // "%1$lld" does not contain "%lld", so a numbered placeholder fails here although the
            // comparison above accepts it.
            EXPECT_TRUE(it->second.find("%lld") != std::string_view::npos)
                << language.code << ": \"" << english << "\" must keep an unnumbered %lld";
        }
    }
}

TEST(TranslationCoverage, EveryTextWithACountHasItsEnglishAndGermanForms) {
    // Texts whose number stands apart from any word that would change with it.
    const std::set<std::string> numberStandsAlone = {
        "More left out: %lld",
        "Random %lld-character password, made on this computer",
        "Reading documents: %lld of %lld",
        "“%@” failed (exit code %lld)",
        "Its window was closed, but its program “%@” (process %lld) did not end after Force Quit.",
        "Key %lld",
        "%lld with meaning vectors",
        "%lld%%",
        "Results shown: %lld",
        "This settings file is from a newer Tarvello (format %lld). Update Tarvello, then open it again.",
    };
    // German words that are the same for one and for many.
    const std::set<std::string> sameInGerman = {"%lld characters",
                                                "You have opened it %lld times, which lifts it."};
    const auto& english = l10n::translations::english();
    const auto& german = l10n::translations::german();
    for (const auto& [text, uses] : sourceTexts()) {
        // A new text with %lld therefore fails until it gets its forms or is added to the list
        // above, which makes someone decide whether a word in it changes with the number.
        if (text.find("%lld") == std::string::npos || numberStandsAlone.count(text)) continue;
        const auto forms = english.find(text);
        // ", plural," is the mark by which an entry with several forms is told from one with a
        // single wording.
        EXPECT_TRUE(forms != english.end() && forms->second.find(", plural,") != std::string_view::npos)
            << "\"" << text << "\" (" << uses.front().where
            << ") has a count: give its forms in TranslationsEn.cpp, or list it here if its number stands "
               "alone";
        const auto germanForms = german.find(text);
        // No entry at all is reported by the test for missing translations. What remains here is
        // an entry that exists but has just one form.
        if (germanForms == german.end() || sameInGerman.count(text)) continue;
        EXPECT_NE(germanForms->second.find(", plural,"), std::string_view::npos)
            << "de: \"" << text << "\" has a count but one form";
    }
    // The English forms are of texts that exist and keep their key's wording for many.
    for (const auto& [text, forms] : english) {
        // The opposite direction: when a text is reworded or removed in the sources, its old entry
        // in the English table fails here instead of staying behind unnoticed.
        EXPECT_TRUE(sourceTexts().count(std::string(text))) << "no source uses \"" << text << "\"";
        // The whole entry is compared, with all its forms together, so it has to hold each
        // placeholder exactly as often as the key does.
        EXPECT_EQ(placeholders(text), placeholders(forms)) << text;
    }
}

TEST(TranslationCoverage, PlaceholderKindsAreCounted) {
    using Kinds = std::vector<std::string>;
    EXPECT_EQ(placeholders("Reading documents: %lld of %lld"), (Kinds{"lld", "lld"}));
    // The swapped numbers leave no trace in the result. Only kinds are kept, so this gives the
    // same list as the English text above.
    EXPECT_EQ(placeholders("%2$lld 件中 %1$lld 件"), (Kinds{"lld", "lld"}));
    EXPECT_EQ(placeholders("%1$@, %2$@ zum Laden, Lizenz %3$@ %lld"), (Kinds{"@", "@", "@", "lld"}));
    // The result is in sorted order, not in text order: "%%" sorts before "lld" although it comes
    // last in the text.
    EXPECT_EQ(placeholders("%lld\u00A0%%"), (Kinds{"%%", "lld"}));
    // A percent sign followed by something else adds nothing, in line with format, which leaves
    // such text as it is.
    EXPECT_EQ(placeholders("50% off"), Kinds{});
}

} // namespace
} // namespace tarvello
