#pragma once
// Regular expressions in ICU syntax (lookaround, \p{…}) with a time limit, so
// that no input can make a pattern run away. A pattern that fails to compile,
// or a match that runs out of time, simply does not match. A Regex may be used
// from several threads at once.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

struct RegexMatch {
    std::size_t begin = 0;  // byte offsets into the searched UTF-8 text
    std::size_t end = 0;
    std::vector<std::optional<std::string>> groups;  // group 0 is the whole match
};

class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool multiline = false;
        bool dotAll = false;
        // ICU counts work in steps of about 1 ms on a typical machine; the count,
        // not the clock, decides, so the limit is the same on every machine.
        int timeLimitSteps = 200;
    };

    explicit Regex(std::string_view pattern);
    Regex(std::string_view pattern, Options options);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool valid() const;
    const std::string& error() const;

    // True when the whole text matches.
    bool matchesWhole(std::string_view text) const;
    // True when the pattern occurs anywhere in the text.
    bool search(std::string_view text) const;
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    // Every match, left to right, at most `maxMatches`; the time limit covers the whole
    // search, and running out of time gives no matches at all.
    std::vector<RegexMatch> allMatches(std::string_view text, std::size_t maxMatches = 10000) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarvello
