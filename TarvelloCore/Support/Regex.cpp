/*
 * Runs ICU regular expressions over UTF-8 text. The constructor compiles the pattern once and
 * keeps either it or an error text. Each search then sets up its own Matching over the caller's
 * bytes, so no match state passes from one call to the next, and the offsets ICU reports can cut
 * that same text. A pattern that did not compile, a moved-from object and an ICU error such as
 * running out of time all look like no match to the caller.
 */
#include "Support/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

namespace tarvello {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::string error;
    int timeLimitSteps = 0;
};

namespace {

// Lives as long as the program, so error() can return a reference even when there is no Impl to
// hold the text.
const std::string& emptyString() {
    static const std::string empty;
    return empty;
}

// A matcher over UTF-8 text: ICU's native indices are then byte offsets.
class Matching {
public:
    Matching(const icu::RegexPattern& pattern, std::string_view text, int timeLimitSteps) {
        UErrorCode status = U_ZERO_ERROR;
        // The UText reads the caller's bytes in place, so the text must outlive this object. If
        // this or the next step fails, the matcher stays null, which callers test through get().
        ut_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_FAILURE(status)) return;
        matcher_.reset(pattern.matcher(status));
        if (U_FAILURE(status)) {
            matcher_.reset();
            return;
        }
        matcher_->reset(ut_);
        // ICU takes a limit of 0 as no limit at all, so zero and negative settings become 1, the
        // tightest one.
        matcher_->setTimeLimit(timeLimitSteps > 0 ? timeLimitSteps : 1, status);
    }
    ~Matching() {
        // The matcher goes before the text it was set on is closed; left to its own destructor, it
        // would go only after this body.
        matcher_.reset();
        if (ut_ != nullptr) utext_close(ut_);
    }
    Matching(const Matching&) = delete;
    Matching& operator=(const Matching&) = delete;

    icu::RegexMatcher* get() { return matcher_.get(); }

private:
    UText* ut_ = nullptr;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

// Must follow a successful match on this matcher, with the same text the matcher was set on, as
// the offsets are used to cut it.
RegexMatch matchOf(icu::RegexMatcher& matcher, std::string_view text) {
    RegexMatch match;
    UErrorCode status = U_ZERO_ERROR;
    match.begin = static_cast<std::size_t>(matcher.start64(status));
    match.end = static_cast<std::size_t>(matcher.end64(status));
    const int32_t groups = matcher.groupCount();
    match.groups.reserve(static_cast<std::size_t>(groups) + 1);
    // Group 0 is the whole match, so an index in the list is the group's number: (a)|(b) on "b"
    // gives "b", nothing, "b".
    for (int32_t g = 0; g <= groups; ++g) {
        status = U_ZERO_ERROR;
        int64_t begin = matcher.start64(g, status);
        int64_t end = matcher.end64(g, status);
        // A group that took no part has the start -1 and becomes nothing, while one that matched
        // no characters becomes an empty string.
        if (U_FAILURE(status) || begin < 0 || end < begin) {
            match.groups.emplace_back(std::nullopt);
        } else {
            match.groups.emplace_back(std::string(text.substr(static_cast<std::size_t>(begin),
                                                              static_cast<std::size_t>(end - begin))));
        }
    }
    return match;
}

} // namespace

Regex::Regex(std::string_view pattern) : Regex(pattern, Options{}) {}

Regex::Regex(std::string_view pattern, Options options) : impl_(std::make_unique<Impl>()) {
    impl_->timeLimitSteps = options.timeLimitSteps;
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.multiline) flags |= UREGEX_MULTILINE;
    if (options.dotAll) flags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    impl_->pattern.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status)) {
        // A bad pattern does not throw: the object stays usable, valid() turns false and the error
        // text tells why.
        impl_->pattern.reset();
        impl_->error = std::string(u_errorName(status)) + " at offset " + std::to_string(parseError.offset);
    }
}

// The destructor and the moves are defined here because the unique_ptr needs the complete Impl to
// delete it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

// A moved-from object has no Impl, so the pointer is tested before the pattern.
bool Regex::valid() const { return impl_ && impl_->pattern; }

const std::string& Regex::error() const { return impl_ ? impl_->error : emptyString(); }

bool Regex::matchesWhole(std::string_view text) const {
    if (!valid()) return false;
    Matching matching(*impl_->pattern, text, impl_->timeLimitSteps);
    if (matching.get() == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    // matches() must cover the text from start to end, whereas find() in the methods below accepts
    // any stretch of it.
    bool matched = matching.get()->matches(status);
    return U_SUCCESS(status) && matched;
}

bool Regex::search(std::string_view text) const {
    if (!valid()) return false;
    Matching matching(*impl_->pattern, text, impl_->timeLimitSteps);
    if (matching.get() == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    bool found = matching.get()->find(status);
    return U_SUCCESS(status) && found;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    if (!valid()) return std::nullopt;
    Matching matching(*impl_->pattern, text, impl_->timeLimitSteps);
    if (matching.get() == nullptr) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // find() has to run first, as it sets the status tested after it.
    if (!matching.get()->find(status) || U_FAILURE(status)) return std::nullopt;
    return matchOf(*matching.get(), text);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text, std::size_t maxMatches) const {
    std::vector<RegexMatch> out;
    if (!valid()) return out;
    Matching matching(*impl_->pattern, text, impl_->timeLimitSteps);
    if (matching.get() == nullptr) return out;
    // The time limit covers the whole series of searches.
    while (out.size() < maxMatches) {
        UErrorCode status = U_ZERO_ERROR;
        // Each call goes on from the end of the match before, and ICU steps forward after an empty
        // match, so the series ends.
        bool found = matching.get()->find(status);
        // An error midway throws away the matches collected so far, so a list cut short by the
        // time limit is not taken for a full one. Reaching maxMatches keeps them.
        if (U_FAILURE(status)) return {};
        if (!found) break;
        out.push_back(matchOf(*matching.get(), text));
    }
    return out;
}

} // namespace tarvello
