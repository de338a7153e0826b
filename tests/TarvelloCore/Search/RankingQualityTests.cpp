// Ranking quality: about forty realistic files are created for real in a
// temporary folder and indexed as the scanner does (folders, applications as
// ".desktop" files with their shown names, the text of plain-text documents); then
// typed queries, typos and partial words included, must put the expected file first.

#include "Search/SmartSearch.h"

#include "Index/AlternateNames.h"
#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Platform/Linux/DesktopAppDisplayNames.h"
#include "Platform/Linux/DesktopEntry.h"
#include "Support/Paths.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

const Date kNow(1'710'000'000); // 2024-03-09
constexpr double kDay = 86400;

struct Made {
    const char* path; // below the home folder; a trailing "/" makes a folder
    double daysAgo;
    const char* text; // written into the file
};

// The files of one person's home folder.
const Made kFiles[] = {
    {"Documents/Finances/Budget 2023.xlsx", 300, ""},
    {"Documents/Finances/Budget 2024.xlsx", 20, ""},
    {"Documents/Finances/Tax Return 2023.pdf", 40, ""},
    {"Documents/Finances/Invoices/Invoice-0041.pdf", 90, ""},
    {"Documents/Finances/Invoices/Invoice-0042.pdf", 60, ""},
    {"Documents/Finances/Invoices/Invoice-0043.pdf", 30, ""},
    {"Documents/Résumé Élodie Dupont.pdf", 120, ""},
    {"Documents/Lettre de motivation.docx", 118, ""},
    {"Documents/Notes/meeting-notes-2024-03-12.md", 2, "Discussed the quarterly budget and hiring plans."},
    {"Documents/Notes/Groceries.txt", 1, "milk, eggs, bread, olive oil"},
    {"Documents/Notes/Recipes/Crème brûlée.md", 200, "Heat the cream with vanilla."},
    {"Documents/Contracts/Lease Agreement.pdf", 400, ""},
    {"Documents/Thesis/chapter1_introduction.tex", 500, ""},
    {"Documents/Thesis/chapter2_methods.tex", 490, ""},
    {"Documents/Thesis/chapter3_results.tex", 480, ""},
    {"Pictures/Screenshots/Screenshot 2023-12-24 at 11.00.00.png", 76, ""},
    {"Pictures/Screenshots/Screenshot 2024-01-15 at 09.12.33.png", 54, ""},
    {"Pictures/Screenshots/Screenshot 2024-02-03 at 18.40.01.png", 35, ""},
    {"Pictures/Holiday/IMG_20230714_101500.jpg", 239, ""},
    {"Pictures/Holiday/IMG_20230715_093000.jpg", 238, ""},
    {"Pictures/Wallpapers/mountainSunset.jpg", 700, ""},
    {"Projects/tarvello-site/src/components/SearchBar.tsx", 5, ""},
    {"Projects/tarvello-site/src/components/ResultList.tsx", 5, ""},
    {"Projects/tarvello-site/src/utils/formatDate.ts", 12, ""},
    {"Projects/tarvello-site/README.md", 15, "A site for the launcher."},
    {"Projects/tarvello-site/package.json", 15, "{}"},
    {"Projects/dataPipeline/etl/extractCustomerOrders.py", 45, "import csv"},
    {"Projects/dataPipeline/etl/loadWarehouse.py", 45, "import sqlite3"},
    {"Music/Playlists/Road Trip Mix.m3u", 300, ""},
    {"Music/Albums/Kind of Blue/01 So What.mp3", 900, ""},
    {"Downloads/setup-installer-v2.3.1.tar.gz", 10, ""},
    {"Downloads/Quarterly Report Q3.pptx", 150, ""},
    {"Work/Clients/Acme Corp/Proposal Acme Corp.docx", 60, ""},
    {"Work/Clients/Acme Corp/Statement of Work.pdf", 58, ""},
    {"Work/Presentations/Annual Review 2023.key", 70, ""},
};

struct App {
    const char* file;
    const char* entry;
};

const App kApps[] = {
    {"org.gnome.Nautilus.desktop", "[Desktop Entry]\nType=Application\nName=Files\nExec=nautilus\n"},
    {"code.desktop", "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nExec=code %F\n"},
    {"firefox.desktop", "[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox %u\n"},
    {"org.gnome.Calculator.desktop",
     "[Desktop Entry]\nType=Application\nName=Calculator\nExec=gnome-calculator\n"},
    {"libreoffice-calc.desktop",
     "[Desktop Entry]\nType=Application\nName=LibreOffice Calc\nExec=libreoffice --calc\n"},
    {"gimp.desktop", "[Desktop Entry]\nType=Application\nName=GNU Image Manipulation Program\nExec=gimp\n"},
    {"helper.desktop", "[Desktop Entry]\nType=Application\nName=Budget Helper\nNoDisplay=true\nExec=true\n"},
};

void setModified(const std::string& path, Date date) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(date.secondsSince1970);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

Date modifiedOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return Date(static_cast<double>(info.st_mtim.tv_sec));
}

class RankingQuality : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new TempFolder;
        home = folder->file("home");
        for (const Made& made : kFiles) {
            const std::string path = home + "/" + made.path;
            fs::create_directories(fs::path(path).parent_path());
            std::ofstream(path) << made.text;
            setModified(path, kNow.adding(-made.daysAgo * kDay));
        }
        const std::string apps = home + "/.local/share/applications";
        fs::create_directories(apps);
        for (const App& app : kApps)
            std::ofstream(apps + "/" + app.file) << app.entry;
        // Folders keep the time of their newest change a year ago.
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            if (entry.is_directory()) setModified(entry.path().string(), kNow.adding(-365 * kDay));
        }
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    // Indexes the home folder as the scanner does, into an index with a shared name
    // index attached (as the engine's reader has it).
    void SetUp() override {
        index = std::make_unique<FileIndex>(folder->file("index-" + std::to_string(++opened) + ".db"));
        auto displayNames = std::make_shared<DesktopAppDisplayNames>("");
        index->setNames(std::make_shared<NameIndex>());
        index->setAppDisplayNames(displayNames);
        index->beginBatch();
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            const std::string path = entry.path().string();
            const bool directory = entry.is_directory();
            std::optional<FileKind> kind;
            if (!directory && paths::extension(path) == "desktop") {
                auto desktop = DesktopEntry::read(path);
                if (desktop && desktop->isShownApplication()) kind = FileKind::app;
            }
            FileRecord record =
                FileRecord::make(path, directory ? 0 : static_cast<std::int64_t>(entry.file_size()),
                                 modifiedOf(path), directory, std::nullopt, kind);
            std::optional<std::string> content;
            if (record.kind == FileKind::text || record.kind == FileKind::code) {
                std::ifstream in(path);
                content = std::string(std::istreambuf_iterator<char>(in), {});
            }
            index->upsert(record, content, alternateNames::forRecord(record, *displayNames));
        }
        index->commitBatch();
    }

    std::string first(const std::string& typed) {
        const SmartResult result = SmartSearch::search(*index, typed, 16, kNow, true, Calendar::utc());
        if (result.hits.empty()) return "(nothing)";
        const std::string& path = result.hits.front().record.path;
        return path.substr(home.size() + 1);
    }

    static inline TempFolder* folder = nullptr;
    static inline std::string home;
    static inline int opened = 0;
    std::unique_ptr<FileIndex> index;
};

struct Expected {
    const char* typed;
    const char* first;
};

// The typed text and the file it must put first.
const Expected kExpected[] = {
    {"budget", "Documents/Finances/Budget 2024.xlsx"},      // the newer of two equal names
    {"budget 2023", "Documents/Finances/Budget 2023.xlsx"}, // the name is the phrase
    {"budgte", "Documents/Finances/Budget 2024.xlsx"},      // a typo, corrected
    {"invoice 0042", "Documents/Finances/Invoices/Invoice-0042.pdf"},
    {"invoice pdf", "Documents/Finances/Invoices/Invoice-0043.pdf"}, // a kind word; the newest of a series
    {"resume", "Documents/Résumé Élodie Dupont.pdf"},                // accents need not be typed
    {"élodie", "Documents/Résumé Élodie Dupont.pdf"},
    {"creme brulee", "Documents/Notes/Recipes/Crème brûlée.md"},
    {"searchbar", "Projects/tarvello-site/src/components/SearchBar.tsx"},
    {"search bar", "Projects/tarvello-site/src/components/SearchBar.tsx"}, // camel case splits
    {"customer orders", "Projects/dataPipeline/etl/extractCustomerOrders.py"},
    {"loadware", "Projects/dataPipeline/etl/loadWarehouse.py"},                        // a partial word
    {"screenshot", "Pictures/Screenshots"},                                            // the folder of them
    {"screenshot 2024", "Pictures/Screenshots/Screenshot 2024-02-03 at 18.40.01.png"}, // the newest
    {"screenshot 2023", "Pictures/Screenshots/Screenshot 2023-12-24 at 11.00.00.png"},
    {"img 2023", "Pictures/Holiday/IMG_20230715_093000.jpg"},
    {"chapter2", "Documents/Thesis/chapter2_methods.tex"},
    {"vsc", ".local/share/applications/code.desktop"},                 // initials of the shown name
    {"files", ".local/share/applications/org.gnome.Nautilus.desktop"}, // the shown name
    {"calc", ".local/share/applications/org.gnome.Calculator.desktop"},
    {"firefox", ".local/share/applications/firefox.desktop"},
    {"kind of blue", "Music/Albums/Kind of Blue"},
    {"so what", "Music/Albums/Kind of Blue/01 So What.mp3"},
    {"road trip", "Music/Playlists/Road Trip Mix.m3u"},
    {"statement acme", "Work/Clients/Acme Corp/Statement of Work.pdf"}, // a word of the folder
    {"quartely report", "Downloads/Quarterly Report Q3.pptx"},          // a typo in a longer word
    {"anual review", "Work/Presentations/Annual Review 2023.key"},
    {"hiring", "Documents/Notes/meeting-notes-2024-03-12.md"}, // only in the text
    {"milk", "Documents/Notes/Groceries.txt"},
    {"wallpaper", "Pictures/Wallpapers"},
    {"mountain", "Pictures/Wallpapers/mountainSunset.jpg"},
    {"rés", "Documents/Résumé Élodie Dupont.pdf"},
    {"lettre", "Documents/Lettre de motivation.docx"},
    {"setup", "Downloads/setup-installer-v2.3.1.tar.gz"},
};

TEST_F(RankingQuality, TheExpectedFileComesFirst) {
    for (const Expected& expected : kExpected)
        EXPECT_EQ(first(expected.typed), expected.first) << expected.typed;
}

// The bounded search of a large index, forced on this small one, keeps the same
// winners (every word here is "broad" for it but the rarest ones).
TEST_F(RankingQuality, TheBoundedSearchKeepsTheWinners) {
    index->setSearchBounds({2, 2000, 100});
    for (const Expected& expected : kExpected)
        EXPECT_EQ(first(expected.typed), expected.first) << expected.typed;
}

TEST_F(RankingQuality, HiddenApplicationsAreNoApplications) {
    const SmartResult result = SmartSearch::search(*index, "helper", 16, kNow, true, Calendar::utc());
    ASSERT_FALSE(result.hits.empty());
    EXPECT_EQ(result.hits.front().record.kind, FileKind::other);
}

} // namespace
} // namespace tarvello
