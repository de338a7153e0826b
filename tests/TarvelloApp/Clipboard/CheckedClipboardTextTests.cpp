// The clipboard's text for a snippet, read under the history's checks: with a fake owner and
// content reader, each check shows by what is asked and what is given.

#include "Clipboard/CheckedClipboardText.h"

#include "Platform/ClipboardContentReader.h"
#include "Platform/ClipboardOwner.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using namespace std::chrono_literals;

// Both answers come from the one `now`, so the owner's id and its names cannot disagree within a
// case. Without names, application() gives an empty string, not nullopt.
struct Owner final : ClipboardOwner {
    ClipboardOwnership now;
    std::optional<std::string> application() const override { return now.names ? now.names->identifier : ""; }
    ClipboardOwnership ownership() const override { return now; }
};

// Gives `reading` to whoever asks; counts the askings and keeps the owner asked for.
struct Reader final : ClipboardContentReader {
    ClipboardReading reading;
    int asked = 0;
    std::optional<std::uint32_t> askedOf;
    // Leaves `askedOf` unset, which tells a reading of whoever owns the clipboard from one of a
    // named owner.
    std::optional<ClipboardContent> readContent(std::chrono::milliseconds) override {
        ++asked;
        return reading.content;
    }
    ClipboardReading readContentOf(std::uint32_t owner, std::chrono::milliseconds) override {
        ++asked;
        askedOf = owner;
        return reading;
    }
};

TEST(CheckedClipboardTextTest, GivesTextOnlyWhereTheHistoryWouldReadIt) {
    const ClipboardContent plain{std::string("Ann"), {"text/plain"}};
    const ClipboardContent markedPrivate{std::string("hunter2"), {"text/plain", "x-kde-passwordManagerHint"}};
    // A reading is written as its content, then whether another owner was met, then whether the
    // time ran out. `asked` is 0 only for the ignored application: its names settle the matter
    // before anything is read. The private mark comes with the content, so that case costs one
    // reading.
    const struct {
        const char* name;
        ClipboardOwnership owner;
        ClipboardReading reading;
        std::optional<std::string> text;
        int asked;
    } cases[] = {
        {"an owner's copy", {7u, ApplicationNames::of("org.example.Notes")}, {plain, false}, "Ann", 1},
        {"a copy of an ignored application, by any of its names",
         {7u, ApplicationNames{"org.example.Vault", {"org.example.Vault", "keepassxc"}}},
         {plain, false},
         std::nullopt,
         0},
        {"a copy marked private, its text given all the same",
         {7u, ApplicationNames::of("Notes")},
         {markedPrivate, false},
         std::nullopt,
         1},
        {"another owner met while reading",
         {7u, ApplicationNames::of("Notes")},
         {std::nullopt, true},
         std::nullopt,
         1},
        {"no answer in time",
         {7u, ApplicationNames::of("Notes")},
         {std::nullopt, false, true},
         std::nullopt,
         1},
        {"an owner that cannot be told apart: whoever owns it is read",
         {std::nullopt, std::nullopt},
         {plain, false},
         "Ann",
         1},
    };
    // Each case has fakes of its own, so the count of askings starts at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = std::make_shared<Owner>();
        owner->now = c.owner;
        auto reader = std::make_shared<Reader>();
        reader->reading = c.reading;
        CheckedClipboardText clipboard(reader, owner);
        // The default policy supplies the ignored names, among them the "keepassxc" of the second
        // case.
        EXPECT_EQ(clipboard.read(ClipPolicy(), 300ms), c.text);
        EXPECT_EQ(reader->asked, c.asked);
        // Where the owner has an id, the reading must name that same id, 7 here; otherwise text
        // could come from a program whose names were not checked. The case without an id has
        // nothing to compare.
        if (c.owner.owner && c.asked > 0) EXPECT_EQ(reader->askedOf, c.owner.owner) << "the owner checked";
    }
}

} // namespace
} // namespace tarvello
