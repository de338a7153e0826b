/*
 * Computes the separate amounts that make up a file's rank, without any shared state; the current
 * time is a parameter, so equal arguments give equal results. Name and terms are lower-cased and
 * brought to the same Unicode form before they are compared, and both time formulas measure age
 * through one helper.
 */
#include "Index/Ranker.h"

#include "Support/Paths.h"
#include "Support/Text.h"
#include "Support/Words.h"

#include <algorithm>
#include <cmath>

namespace tarvello::Ranker {

namespace {

constexpr double kSecondsPerDay = 86400;

// Never negative; a date in the future would otherwise make the exponentials exceed their full
// weight.
double daysSince(Date then, Date now) { return std::max(0.0, now.secondsSince(then) / kSecondsPerDay); }

} // namespace

double nameScore(std::string_view name, const std::vector<std::string>& terms) {
    if (terms.empty()) return 0;
    const std::string lowered = text::nfc(text::lower(name));
    const std::string stem = paths::deletingExtension(lowered);
    const std::string phrase = text::nfc(text::lower(text::join(terms, " ")));
    if (stem == phrase || lowered == phrase) return 40;

    // Filled at most once, and only when some term does not begin the stem.
    std::vector<std::string> stemWords;
    bool wordsSplit = false;
    double score = 0;
    for (const std::string& term : terms) {
        const std::string t = text::nfc(text::lower(term));
        // An empty term is a prefix of any name and would earn 15 for nothing.
        if (t.empty()) continue;
        // Each term takes only its best case. For "annual report.pdf", the terms "ann" and "port"
        // give 15 + 4 = 19.
        if (text::hasPrefix(stem, t)) {
            score += 15;
            continue;
        }
        if (!wordsSplit) {
            stemWords = words::split(stem);
            wordsSplit = true;
        }
        if (std::any_of(stemWords.begin(), stemWords.end(),
                        [&](const std::string& word) { return text::hasPrefix(word, t); })) {
            score += 9;
        } else if (text::contains(stem, t)) {
            score += 4;
        }
    }
    return score;
}

double kindBoost(FileKind kind, const std::vector<std::string>& terms) {
    switch (kind) {
    case FileKind::folder: return 1;
    case FileKind::app: return terms.size() == 1 ? 6 : 1;
    default: return 0;
    }
}

// The cap of 12 is reached at 54 uses. One use 14 days ago gives 2.08 / e, about 0.76.
double frecency(std::int64_t count, std::optional<Date> last, Date now) {
    if (count < 1 || !last) return 0;
    const double weight = std::min(3 * std::log1p(static_cast<double>(count)), 12.0);
    return weight * std::exp(-daysSince(*last, now) / 14);
}

double recency(Date modified, Date now) { return 1.5 * std::exp(-daysSince(modified, now) / 30); }

std::string initials(std::string_view name) {
    std::string out;
    bool previousAlnum = false; // the walk starts after a space
    bool previousLower = false;
    for (const std::string& character : text::graphemes(paths::deletingExtension(name))) {
        const bool alnum = text::isLetterOrNumberCharacter(character);
        const bool upper = text::isUpperCharacter(character);
        // A capital counts only after a lower-case letter, so a run of capitals gives one letter:
        // "HTTPServer" becomes "h".
        if ((alnum && !previousAlnum) || (upper && previousLower)) out += text::lower(character);
        previousAlnum = alnum;
        previousLower = text::isLowerCharacter(character);
    }
    return out;
}

} // namespace tarvello::Ranker
