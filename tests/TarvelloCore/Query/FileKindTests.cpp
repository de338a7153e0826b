/*
 * Pins down the tables and conversions around FileKind: extension to kind, search word to kind,
 * raw text to kind and back, and kind to English display name. The tables are held against fixed
 * counts and picked samples, and every entry of the extension table is also sent back through
 * kindFor, so table and lookup cannot drift apart. Adding or removing an entry changes a count, so
 * such an edit needs the matching number here. Only the display name test changes shared state,
 * the current language, and it puts that back.
 */
#include "Query/FileKind.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvello {

TEST(FileKindTests, KindForExtension) {
    struct Case {
        std::string ext;
        bool isDirectory;
        FileKind expected;
    };
    const Case cases[] = {
        // "app" wins over being a directory, in any case.
        {"APP", false, FileKind::app},
        {"app", true, FileKind::app},
        {"App", true, FileKind::app},
        // Any other directory is a folder, whatever its extension.
        {"", true, FileKind::folder},
        {"pdf", true, FileKind::folder},
        {"JPG", false, FileKind::image},
        {"PDF", false, FileKind::pdf},
        {"Md", false, FileKind::text},
        {"rtfd", false, FileKind::text},
        {"rtf", false, FileKind::document},
        {"C", false, FileKind::code},
        {"R", false, FileKind::code},
        {"key", false, FileKind::presentation},
        {"7Z", false, FileKind::archive},
        {"", false, FileKind::other},
        {"xyz", false, FileKind::other},
        // The extension comes without its dot, and only the last one counts.
        {".pdf", false, FileKind::other},
        {"tar.gz", false, FileKind::other},
    };
    for (const Case& c : cases) {
        // All rows share one assertion, so this trace is what tells which row failed; the flag
        // prints as 0 or 1.
        SCOPED_TRACE("«" + c.ext + "» directory " + std::to_string(c.isDirectory));
        EXPECT_EQ(fileKind::kindFor(c.ext, c.isDirectory), c.expected);
    }
}

TEST(FileKindTests, ExtensionTable) {
    const auto& table = fileKind::extensions();
    // There are thirteen kinds, and app, folder and other have no entry here, so kindFor must
    // settle those three without this table. That leaves ten.
    ASSERT_EQ(table.size(), 10u);
    EXPECT_FALSE(table.contains(FileKind::app));
    EXPECT_FALSE(table.contains(FileKind::folder));
    EXPECT_FALSE(table.contains(FileKind::other));
    EXPECT_EQ(table.at(FileKind::code).size(), 61u);
    EXPECT_EQ(table.at(FileKind::image).size(), 15u);
    EXPECT_EQ(table.at(FileKind::text).size(), 12u);

    std::size_t total = 0;
    // Gathers the extensions of all kinds, so a repeat is caught within one kind as well as across
    // two.
    std::set<std::string> seen;
    for (const auto& [kind, exts] : table) {
        for (const std::string& ext : exts) {
            ++total;
            EXPECT_TRUE(seen.insert(ext).second) << "«" << ext << "» belongs to two kinds";
            EXPECT_EQ(fileKind::kindFor(ext, false), kind) << ext;
            EXPECT_FALSE(ext.empty() || ext.front() == '.') << ext;
            // kindFor accepts "JPG" and "PDF" in any case, but the table itself keeps lower-case
            // spellings only.
            for (char ch : ext)
                EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << ext;
        }
    }
    // Code, image and text account for 61 + 15 + 12 = 88 extensions, so the other seven kinds
    // share the remaining 40.
    EXPECT_EQ(total, 128u);
}

TEST(FileKindTests, KindWords) {
    const auto& words = fileKind::words();
    EXPECT_EQ(words.size(), 29u);
    const std::pair<const char*, FileKind> samples[] = {
        {"pdfs", FileKind::pdf},
        {"photo", FileKind::image},
        {"pictures", FileKind::image},
        {"spreadsheets", FileKind::spreadsheet},
        {"slides", FileKind::presentation},
        {"doc", FileKind::document},
        {"folders", FileKind::folder},
        {"videos", FileKind::video},
        {"song", FileKind::audio},
        {"audio", FileKind::audio},
        {"apps", FileKind::app},
        {"code", FileKind::code},
        {"archives", FileKind::archive},
    };
    for (const auto& [word, kind] : samples) {
        // Asserted rather than expected, so that a missing word ends the test before at() looks it
        // up.
        ASSERT_TRUE(words.contains(word)) << word;
        EXPECT_EQ(words.at(word), kind) << word;
    }
    for (const auto& [word, kind] : words) {
        EXPECT_NE(kind, FileKind::text) << word;
        EXPECT_NE(kind, FileKind::other) << word;
    }
    EXPECT_FALSE(words.contains("text"));
    EXPECT_FALSE(words.contains("PDF"));
}

TEST(FileKindTests, RawValuesInDeclarationOrder) {
    const char* const raw[] = {"app",   "folder", "pdf",  "document", "spreadsheet", "presentation", "image",
                               "audio", "video",  "code", "text",     "archive",     "other"};
    const auto& all = fileKind::allCases();
    // The loop indexes raw by positions in all, so unequal lengths have to stop the test here.
    ASSERT_EQ(all.size(), std::size(raw));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(all[i]), i);
        EXPECT_EQ(fileKind::rawValue(all[i]), raw[i]);
        EXPECT_EQ(fileKind::fromRawValue(raw[i]), all[i]);
    }
    // Case-sensitive, and only whole raw texts.
    EXPECT_EQ(fileKind::fromRawValue("PDF"), std::nullopt);
    EXPECT_EQ(fileKind::fromRawValue("pdfs"), std::nullopt);
    EXPECT_EQ(fileKind::fromRawValue(""), std::nullopt);
}

TEST(FileKindTests, EnglishDisplayNames) {
    // The language outlives this test, so it is saved and restored. The checks in between are
    // EXPECTs, which do not return on failure, so the restore is still reached.
    const std::string previous = l10n::language();
    l10n::setLanguage("en");
    EXPECT_EQ(fileKind::localizedName(FileKind::pdf), "PDF");
    for (FileKind kind : fileKind::allCases()) {
        if (kind != FileKind::pdf) {
            EXPECT_EQ(fileKind::localizedName(kind), fileKind::rawValue(kind));
        }
    }
    l10n::setLanguage(previous);
}

} // namespace tarvello
