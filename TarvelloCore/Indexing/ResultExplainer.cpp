/*
 * Explains a row by looking for the query's parsed terms, in lower case, in the record's name and
 * parent folder, and adds a sentence for each finding. It works from the record alone and never
 * opens the file, so terms found in neither place are put down to the content or a close spelling.
 * Later sentences depend on whether earlier ones were added, so the order of the checks matters.
 */
#include "Indexing/ResultExplainer.h"

#include "Localization/Localization.h"
#include "Support/ListFormat.h"
#include "Query/QueryParser.h"
#include "Support/Calendar.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <algorithm>

namespace tarvello::ResultExplainer {

std::string quoted(const std::vector<std::string>& words) {
    std::vector<std::string> wrapped;
    wrapped.reserve(words.size());
    for (const std::string& word : words)
        // Each language has its own quotation marks. A word pasted into the query may hold a
        // direction control that would turn the sentence around it: shown on one line.
        wrapped.push_back(l10n::trf("“%@”", {text::shownOnOneLine(word)}));
    return listformat::join(wrapped);
}

std::string explain(const FileRecord& record, std::string_view query, std::optional<std::int64_t> uses,
                    Date now, const Calendar& calendar) {
    const Query parsed = QueryParser::parse(query, now, calendar);
    std::vector<std::string> terms;
    terms.reserve(parsed.terms.size());
    for (const std::string& term : parsed.terms)
        terms.push_back(text::lower(term));

    const std::string name = text::lower(record.name);
    const std::string folder = text::lower(paths::parent(record.path));
    std::vector<std::string> nameWords;
    std::vector<std::string> folderWords;
    // The name wins over the folder: "report" for /work/report/report.txt is mentioned with the
    // name only. A term found in neither goes unmentioned when another term did match.
    for (const std::string& term : terms) {
        if (text::contains(name, term))
            nameWords.push_back(term);
        else if (text::contains(folder, term))
            folderWords.push_back(term);
    }

    std::vector<std::string> sentences;
    if (!nameWords.empty()) sentences.push_back(l10n::trf("The file name contains %@.", {quoted(nameWords)}));
    if (!folderWords.empty())
        sentences.push_back(l10n::trf("The folder path contains %@.", {quoted(folderWords)}));
    else if (!terms.empty() && sentences.empty())
        sentences.push_back(l10n::tr(
            "The words appear inside the file, or Tarvello matched a close spelling or a part of the name."));
    if (parsed.kind)
        sentences.push_back(l10n::trf("You asked for %@ files.", {fileKind::localizedName(*parsed.kind)}));
    // The sentence about recent changes is left for a row with nothing else to say: no terms, no
    // kind, and a count that is missing or zero.
    if (uses && *uses >= 1)
        sentences.push_back(l10n::trf("You have opened it %lld times, which lifts it.", {*uses}));
    else if (sentences.empty())
        sentences.push_back(l10n::tr("It is one of your most recently changed files."));
    return text::join(sentences, " ");
}

} // namespace tarvello::ResultExplainer
