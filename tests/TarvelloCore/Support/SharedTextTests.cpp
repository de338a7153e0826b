/*
 * Checks that copies of a SharedText point at one text, told by equal data() pointers, and that it
 * compares and reads as a std::string. The second test does the same for a copied ClipStore, where
 * giving one item a new text must leave the copy's item as it was.
 */
#include "Support/SharedText.h"

#include "Clipboard/ClipStore.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvello {
namespace {

TEST(SharedTextTest, CopiesShareTheTextAndReadAsAString) {
    const SharedText text(std::string(1000, 'a'));
    const SharedText copy = text;
    EXPECT_EQ(copy.data(), text.data()) << "one text for both";
    EXPECT_EQ(copy, text);
    EXPECT_EQ(copy, std::string(1000, 'a'));
    EXPECT_NE(copy, SharedText("b"));
    EXPECT_EQ(SharedText(std::string(1000, 'a')), text) << "equal texts made apart";

    const SharedText empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty, "");
    // Binding a reference needs a real string to refer to, even when the text was made by default.
    const std::string& asString = empty;
    EXPECT_TRUE(asString.empty());
}

// A copy of the history (each search takes one) holds the same texts, not copies of them.
TEST(SharedTextTest, ACopyOfTheClipboardHistorySharesItsTexts) {
    ClipStore store;
    store.items.push_back(
        ClipItem{Uuid{}, std::string(100'000, 'x'), Date(1'700'000'000), std::nullopt, false});
    const ClipStore copy = store;
    EXPECT_EQ(copy.items[0].text.data(), store.items[0].text.data());
    store.items[0].text = "changed";
    EXPECT_EQ(copy.items[0].text, std::string(100'000, 'x')) << "a new text replaces it in one copy only";
}

} // namespace
} // namespace tarvello
