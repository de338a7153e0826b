// What the index learns from the user: the files opened and the files chosen for a
// typed query, and the boosts searches read from those choices.

#include "Index/FileIndex.h"
#include "Support/Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace tarvello {

// Choices are stored and looked up in this one form, so "  Tax   REPORT " and "tax report" share a
// row. Blank text gives an empty string, which both callers turn away.
std::string FileIndex::normalizedQuery(std::string_view text) {
    return text::join(text::splitOnWhitespace(text::lower(text)), " ");
}

// The first use inserts a count of 1; later ones meet the existing path, add 1 and replace the
// time.
void FileIndex::recordUse(const std::string& path, Date at) {
    Statement statement =
        prepared("INSERT INTO usage(path,count,last) VALUES(?,1,?) ON CONFLICT(path) DO UPDATE SET "
                 "count=count+1, last=excluded.last");
    statement.bind({path, at.secondsSince1970});
    statement.run();
}

void FileIndex::recordChoice(std::string_view query, const std::string& path, Date at) {
    const std::string q = normalizedQuery(query);
    if (q.empty() || text::graphemeCount(q) > maxChoiceQueryCharacters) return;
    Statement statement =
        prepared("INSERT INTO choices(q,path,count,last) VALUES(?,?,1,?) ON CONFLICT(q,path) DO "
                 "UPDATE SET count=count+1, last=excluded.last");
    statement.bind({q, path, at.secondsSince1970});
    statement.run();
}

void FileIndex::forgetUsage() {
    prepared("DELETE FROM usage").run();
    prepared("DELETE FROM choices").run();
}

// A stored query counts when it equals the typed one or when either begins with the other. For the
// typed "inv", a stored "inv" weighs 1.0, "invoice" 0.8 and "in" 0.6. A path chosen under several
// of these queries gets the sum.
std::unordered_map<std::string, double> FileIndex::choiceBoosts(std::string_view typed) {
    const std::string q = normalizedQuery(typed);
    if (q.empty()) return {};
    std::unordered_map<std::string, double> boosts;
    try {
        Statement statement =
            prepared("SELECT path, q, count FROM choices WHERE q = ?1 OR substr(q,1,length(?1)) = ?1 "
                     "OR substr(?1,1,length(q)) = q");
        statement.bind({q});
        const std::size_t typedLength = text::graphemeCount(q);
        while (statement.step()) {
            const std::string_view stored = statement.bytes(1);
            double weight = 0.6;
            if (stored == q) {
                weight = 1.0;
            } else if (typedLength < text::graphemeCount(stored)) {
                weight = 0.8;
            }
            const double count = static_cast<double>(statement.integer(2));
            // The logarithm flattens repeated choices: 3 exact ones give 4 * ln 4, about 5.5, and
            // the cap of 12 is reached at 20. It limits each row, not the sum for a path.
            boosts[statement.text(0)] += std::min(4 * std::log1p(weight * count), 12.0);
        }
    } catch (const IndexError&) {
        // A failure part way drops the boosts gathered so far, so the search goes on without any.
        return {};
    }
    return boosts;
}

} // namespace tarvello
