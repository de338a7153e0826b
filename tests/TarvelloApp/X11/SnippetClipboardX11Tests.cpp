// Typing into the panel with a snippet that puts the clipboard's text in, against owners whose
// text the clipboard history never asks for: a copy marked private, a password manager's copy,
// and an owner that hangs. The program's own parts: the delegate's search, the engine and the
// clipboard read on an X11 connection of its own, as the history reads it.

#include "Clipboard/CheckedClipboardText.h"
#include "Panel/PanelController.h"
#include "Platform/X11ClipboardOwner.h"
#include "Platform/X11ClipboardTextReader.h"
#include "Shell/AppDelegate.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/SearchEngineAdapter.h"
#include "Shell/SettingsStore.h"
#include "Support/DefaultsStore.h"
#include "Support/RandomSource.h"
#include "Support/Uuid.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/XcbClipboardOwnerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// The text of the snippet row among `rows`.
std::string snippetText(const std::vector<Suggestion>& rows) {
    for (const Suggestion& row : rows)
        if (const auto* snippet = std::get_if<Suggestion::Snippet>(&row.payload)) return snippet->text;
    return "(no snippet row)";
}

TEST(SnippetClipboardX11Test, TypingAsksNoOwnerForTextTheHistoryWouldNotReadAndAHungOneOnce) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    std::string pattern = (fs::temp_directory_path() / "tarvello-snippet-XXXXXX").string();
    const std::string folder = mkdtemp(pattern.data());
    {
        DefaultsStore defaults(folder + "/defaults.json");
        const std::shared_ptr<X11ClipboardTextReader> reader = X11ClipboardTextReader::forThisSession();
        ASSERT_NE(reader, nullptr);
        AppDelegate::Parts parts;
        parts.defaults = &defaults;
        parts.makeEngine = [&](const ClipPolicy& policy) -> std::unique_ptr<AppEngine> {
            fs::create_directories(folder + "/data");
            auto made = SearchEngineAdapter::makeEngine(
                folder + "/data", policy, std::shared_ptr<DefaultsStore>(&defaults, [](DefaultsStore*) {}));
            return made.engine ? std::make_unique<SearchEngineAdapter>(std::move(made.engine)) : nullptr;
        };
        parts.hotkeys = std::make_unique<HotKeyCenter>(nullptr);
        parts.clipboardText = std::make_shared<CheckedClipboardText>(
            reader, std::shared_ptr<ClipboardOwner>(X11ClipboardOwner::create()));
        parts.home = folder;
        parts.launchCheck = true; // no indexing: the search runs on an empty index
        AppDelegate delegate(std::move(parts));
        SeededRandomSource uuids(11);
        delegate.store().update([&](TarvelloSettings& s) {
            s.setupVersion = 1;
            s.clipboard.enabled = true;
            s.snippets = {Snippet{Uuid::random(uuids), "sig", "Signature", "from {clipboard}"}};
        });
        ASSERT_TRUE(delegate.launch());
        // Each key makes a search, run here as the search queue runs it.
        const auto type = [&](const std::string& text) {
            std::vector<Suggestion> rows;
            for (std::size_t length = 1; length <= text.size(); ++length)
                rows = delegate.panel().model().prepare(text.substr(0, length))();
            return rows;
        };

        const struct {
            const char* name;
            QString windowClass;
            QStringList options;
            // The requests it may get: none, or its list of formats alone.
            bool listAsked;
        } cases[] = {
            {"a copy marked private, from an owner keeping the selection rules",
             QStringLiteral("Notes"),
             {QStringLiteral("--offer=UTF8_STRING,x-kde-passwordManagerHint")},
             true},
            {"a copy of a password manager the history ignores, serving whatever it is asked",
             QStringLiteral("KeePassXC"),
             {QStringLiteral("--lax")},
             false},
            {"an owner that hangs", QStringLiteral("Notes"), {QStringLiteral("--stall")}, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            testing::XcbClipboardOwnerProcess owner(QStringLiteral("hunter2 is my password"), c.windowClass,
                                                    c.options +
                                                        QStringList{QStringLiteral("--exit-on-error")});
            ASSERT_TRUE(owner.ready());
            EXPECT_EQ(snippetText(type("qzx")), "(no snippet row)");
            EXPECT_EQ(snippetText(type("signature")), "from ");
            EXPECT_LE(reader->retiredWindows(), 1u) << "one kept window, not one a key";
            EXPECT_EQ(snippetText(type("sig")), "from ");
            EXPECT_LE(reader->retiredWindows(), 1u);
            const auto& lines = owner.finish();
            const auto asked = std::count_if(
                lines.begin(), lines.end(), [](const QByteArray& line) { return line.startsWith("asked "); });
            EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](const QByteArray& line) {
                return !line.startsWith("asked ") || line.startsWith("asked TARGETS ");
            })) << "its text was asked for";
            if (c.listAsked)
                EXPECT_GE(asked, 1) << "never asked";
            else
                EXPECT_EQ(asked, 0) << "asked at all";
            EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                                     [](const QByteArray& line) { return line.startsWith("error"); }));
        }
    }
    std::error_code error;
    fs::remove_all(folder, error);
}

} // namespace
} // namespace tarvello
