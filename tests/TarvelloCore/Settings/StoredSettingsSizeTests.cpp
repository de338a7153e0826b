#include "Settings/StoredSettingsSize.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvello {
namespace {

// What appendStoredSettings writes: the reference the size is checked against.
StoredSettingsSize::Size written(const TarvelloSettings& record, unsigned indent) {
    std::string text;
    const std::size_t values = appendStoredSettings(text, record, indent);
    return {text.size(), values};
}

Snippet snippet(int i) {
    // Escapes, several lines and text past ASCII, so no element is as long as its characters.
    return {Uuid{}, "kw" + std::to_string(i), "Snippet \"" + std::to_string(i) + "\"",
            "Grüße,\n\tAnn\\" + std::string(static_cast<std::size_t>(i % 7), '\x01')};
}

// The size known equals the size written for every list, empty or long, past many chunks, and
// after each kind of change.
TEST(StoredSettingsSizeTests, EqualsWhatTheStoreWritesAsTheRecordChanges) {
    TarvelloSettings record;
    struct Step {
        std::string name;
        std::function<void(TarvelloSettings&)> change;
    };
    const std::vector<Step> steps = {
        {"the defaults", [](TarvelloSettings&) {}},
        {"every list filled",
         [](TarvelloSettings& s) {
             s.roots = {"~/Projects", "/srv/\"share\""};
             s.excludedPaths = {"~/Projects/build"};
             s.hiddenResults = {"/srv/share/secret.txt", "/home/ann/日本語.txt"};
             s.webSearches = {{"mdn", "MDN", "https://developer.mozilla.org/search?q={query}", true}};
             s.fallbackKeywords = {"mdn"};
             s.aliases = {{Uuid{}, "gh", "https://github.com"}};
             s.disabledActions = {"restart", "quit"};
             s.scriptPaths = {"~/bin"};
             s.clipboard.ignoredBundles = {"org.example.vault", "org.example.keys"};
             s.resultLimit = 40; // written clamped
             s.clipboard.maxItems = 1; // written clamped
         }},
        {"snippets over many chunks",
         [](TarvelloSettings& s) {
             for (int i = 0; i < 3 * static_cast<int>(SharedList<Snippet>::chunkLimit) + 5; ++i)
                 s.snippets.push_back(snippet(i));
         }},
        {"one snippet changed", [](TarvelloSettings& s) { s.snippets.set(2500, snippet(99'999)); }},
        {"one snippet removed", [](TarvelloSettings& s) { s.snippets.erase(s.snippets.begin() + 10); }},
        {"one snippet added", [](TarvelloSettings& s) { s.snippets.push_back(snippet(7)); }},
        {"a field", [](TarvelloSettings& s) { s.showMenuBarIcon = false; }},
        {"a list emptied", [](TarvelloSettings& s) { s.roots.clear(); }},
        {"the snippets emptied", [](TarvelloSettings& s) { s.snippets.clear(); }},
    };
    for (const unsigned indent : {0u, 2u}) {
        StoredSettingsSize size(indent);
        record = TarvelloSettings();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name + ", indent " + std::to_string(indent));
            step.change(record);
            EXPECT_EQ(size.of(record), written(record, indent));
        }
    }
}

} // namespace
} // namespace tarvello
