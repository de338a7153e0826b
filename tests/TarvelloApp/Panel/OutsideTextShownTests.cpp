// Names and texts from outside (file names, desktop entry names, clips, web search names, alias
// addresses, what an opener printed) as the panel's rows, the toast and "--find" show them: none
// can draw a line of its own or turn itself or its neighbours around, while what a row copies
// or opens stays the real value.

#include "Panel/ActionToast.h"
#include "Panel/PanelRows.h"
#include "Shell/CommandLineModes.h"
#include "Shell/ReadOnlyModeIndex.h"

#include "Index/FileIndex.h"
#include "Panel/Announcer.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <sstream>

namespace tarvello {
namespace {

struct Case {
    const char* name;
    std::string text;    // the outside text, led by a word of its own for "--find" to find
    std::string oneLine; // as a row or a toast's title shows it
    std::string lines;   // as a toast's detail shows it
    std::string printed; // as "--find" prints it
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"a right-to-left override would show “exe.txt”", "alpha\u202Etxt.exe", "alpha\uFFFDtxt.exe",
         "alpha\uFFFDtxt.exe", "alpha\\u{202E}txt.exe"},
        {"a clip that turns its end around", "bravo\u202E gnp.exe", "bravo\uFFFD gnp.exe",
         "bravo\uFFFD gnp.exe", "bravo\\u{202E} gnp.exe"},
        {"a line feed would draw a second line", "charlie.txt\nhome.txt", "charlie.txt\uFFFDhome.txt",
         "charlie.txt\nhome.txt", "charlie.txt\\nhome.txt"},
        {"an isolate", "delta\u2067cba\u2069.pdf", "delta\uFFFDcba\uFFFD.pdf", "delta\uFFFDcba\uFFFD.pdf",
         "delta\\u{2067}cba\\u{2069}.pdf"},
        {"a terminal's escape sequence", "echo\x1b[2J.txt", "echo\uFFFD[2J.txt", "echo\uFFFD[2J.txt",
         "echo\\x1B[2J.txt"},
        {"direction marks", "foxtrot\u200F-1\u200E.txt", "foxtrot\uFFFD-1\uFFFD.txt",
         "foxtrot\uFFFD-1\uFFFD.txt", "foxtrot\\u{200F}-1\\u{200E}.txt"},
        {"a line separator", "golf\u2028line.txt", "golf\uFFFDline.txt", "golf\uFFFDline.txt",
         "golf\\u{2028}line.txt"},
        {"an Arabic letter mark", "hotel\u061C.txt", "hotel\uFFFD.txt", "hotel\uFFFD.txt",
         "hotel\\u{061C}.txt"},
    };
    return all;
}

// Rows of every kind whose title or subtitle carries outside text: a file (its name and folder),
// an application alias (its desktop entry's name), a clip, a web search and a web alias (its
// address).
TEST(OutsideTextShown, RowsShowItOnOneLineAndKeepTheRealValue) {
    testing::qtTestApp();
    for (const Case& c : cases()) {
        const std::string path = "/home/ann/" + c.text;
        std::vector<Suggestion> rows{
            {"file", c.text, "~/" + c.text, Suggestion::File{FileRecord::make(path, 1, Date())}},
            {"alias-app", c.text, "",
             Suggestion::File{FileRecord::make("/usr/share/applications/a.desktop", 1, Date())}},
            {"clip-1", c.text, "2 minutes ago", Suggestion::Clip{ClipItem{}}},
            {"web-x", "Search " + c.text, "", Suggestion::WebSearch{"https://example.com/?q=x"}},
            {"alias-web", "docs", c.text, Suggestion::WebSearch{"https://example.com/"}},
        };
        PanelRows model(RowIcons(Qt::blue, Qt::gray));
        model.setRows(rows);
        const auto shown = [&](int row, int role) {
            return model.data(model.index(row), role).toString().toStdString();
        };
        EXPECT_EQ(shown(0, Qt::DisplayRole), c.oneLine) << c.name;
        EXPECT_EQ(shown(0, PanelRows::SubtitleRole), "~/" + c.oneLine) << c.name;
        EXPECT_EQ(shown(0, Qt::AccessibleTextRole), c.oneLine + ", ~/" + c.oneLine) << c.name;
        EXPECT_EQ(shown(1, Qt::DisplayRole), c.oneLine) << c.name;
        EXPECT_EQ(shown(2, Qt::DisplayRole), c.oneLine) << c.name;
        EXPECT_EQ(shown(3, Qt::DisplayRole), "Search " + c.oneLine) << c.name;
        EXPECT_EQ(shown(4, PanelRows::SubtitleRole), c.oneLine) << c.name;
        // What Return acts on is the row as it came.
        EXPECT_EQ(std::get<Suggestion::File>(model.rows()[0].payload).record.path, path) << c.name;
        EXPECT_EQ(model.rows()[0].title, c.text) << c.name;
    }
}

struct RecordingAnnouncer final : Announcer {
    std::vector<std::string> heard;
    void announce(const std::string& text, AnnouncementPriority) override { heard.push_back(text); }
};

// The failed toast of an opener that printed the name it could not open: the name in the title
// on one line, the message in the detail as lines; spoken as shown.
TEST(OutsideTextShown, ToastsShowItInTheirTitleAndDetail) {
    testing::qtTestApp();
    const auto announcer = std::make_shared<RecordingAnnouncer>();
    ActionToast toast(announcer);
    for (const Case& c : cases()) {
        toast.show("“" + c.text + "” could not be opened", "xdg-open: " + c.text, true,
                   ActionToast::Detail::sentence);
        const auto labels = toast.window()->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 3);
        EXPECT_EQ(labels.at(1)->text().toStdString(), "“" + c.oneLine + "” could not be opened") << c.name;
        EXPECT_EQ(labels.at(2)->text().toStdString(), "xdg-open: " + c.lines) << c.name;
        EXPECT_EQ(toast.window()->windowTitle().toStdString(), "“" + c.oneLine + "” could not be opened")
            << c.name;
        EXPECT_EQ(announcer->heard.back(), "“" + c.oneLine + "” could not be opened. xdg-open: " + c.lines)
            << c.name;
    }
}

class IndexOnly final : public commandline::Services {
  public:
    explicit IndexOnly(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}
    bool setLoginItem(bool) override { return false; }
    std::string loginItemNote() override { return {}; }
    std::unique_ptr<commandline::ModeIndex> openIndex() override {
        return ReadOnlyModeIndex::open(dataFolder_);
    }
    int runDemo(const std::string&, std::ostream&) override { return 1; }

  private:
    std::string dataFolder_;
};

TEST(OutsideTextShown, FindPrintsItEscaped) {
    testing::TempFolder data;
    {
        FileIndex index(data.path() + "/index.db");
        for (const Case& c : cases())
            index.upsert(FileRecord::make("/home/ann/" + c.text, 10, Date()), std::nullopt);
    }
    IndexOnly services(data.path());
    for (const Case& c : cases()) {
        const std::string word(c.text, 0, c.text.find_first_not_of("abcdefghijklmnopqrstuvwxyz"));
        std::ostringstream out;
        EXPECT_EQ(commandline::run(commandline::FindMode{word}, out, services), 0);
        EXPECT_EQ(out.str(), c.printed + "    /home/ann/" + c.printed + "\n") << c.name;
    }
}

} // namespace
} // namespace tarvello
