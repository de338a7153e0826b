#pragma once
// What the launcher panel needs of the search engine: one search job per query. The
// engine implements it; the panel's tests use a fake.

#include "Search/Suggestion.h"
#include "Settings/TarvelloSettings.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class PanelSearchEngine {
  public:
    using Job = std::function<std::vector<Suggestion>()>;
    // Reads the clipboard's plain text; nothing when it holds none or does not answer in time.
    using ClipboardRead = std::function<std::optional<std::string>()>;

    virtual ~PanelSearchEngine() = default;

    // Called on the main thread; returns at once with a job that does the search when it runs
    // (on the search queue, or at once on the main thread). It only copies what the job needs:
    // the settings, the clipboard history, the scripts and Shortcuts, the running applications
    // when the text needs them. `clipboardText` is the pasteboard text, given only while the
    // clipboard history is on. Never fails.
    virtual Job prepareSearch(const std::string& query, const TarvelloSettings& settings,
                              const std::optional<std::string>& clipboardText) = 0;
    // The same, except that the job itself reads the clipboard's text with `readClipboard` when
    // it runs, before it searches, and only when a snippet among its rows puts that text in: a
    // clipboard owner slow to answer then delays this one search on the search queue, never the
    // main thread. An empty reader gives no clipboard text.
    // The default reads at once, for engines whose jobs run where they are prepared (fakes).
    virtual Job prepareSearchReadingClipboard(const std::string& query, const TarvelloSettings& settings,
                                              ClipboardRead readClipboard) {
        return prepareSearch(query, settings, readClipboard ? readClipboard() : std::nullopt);
    }
};

} // namespace tarvello
