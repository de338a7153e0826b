#include "Index/Ranker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvello {
namespace {

const Date kNow(1'700'000'000);
constexpr double kDay = 86400;

TEST(Ranker, NameScore) {
    struct Case {
        const char* name;
        std::vector<std::string> terms;
        double score;
    };
    const Case cases[] = {
        {"Report.pdf", {"report"}, 40},               // the stem is the phrase
        {"Report.pdf", {"REPORT"}, 40},               // case is ignored
        {"report.pdf", {"report.pdf"}, 40},           // the whole name is the phrase
        {"Report.pdf", {"rep"}, 15},                  // the stem begins with the term
        {"Annual Report.pdf", {"rep"}, 9},            // a word of the stem does
        {"Annual Report.pdf", {"port"}, 4},           // anywhere in the stem
        {"Annual Report.pdf", {"annual", "report"}, 40},
        {"Annual Report.pdf", {"report", "annual"}, 24}, // 9 + 15: not the phrase
        {"Annual Report.pdf", {"pdf"}, 0},            // the extension is not part of the stem
        {"Annual Report.pdf", {"budget"}, 0},
        {"Annual Report.pdf", {}, 0},
        {"report_2024 (final).pdf", {"final", "2024"}, 18},
        {"Résumé Müller.pdf", {"résumé"}, 15},
        {"Résumé Müller.pdf", {"müll"}, 9},
        {"Résumé Müller.pdf", {"resume"}, 0},          // accents count
        {"東京の写真.jpg", {"写真"}, 4},                 // one CJK word: found inside
        {"archive.tar.gz", {"archive.tar"}, 40},       // only the last extension goes
        {"Q3-plan.key", {"q3-plan"}, 40},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Ranker::nameScore(c.name, c.terms), c.score) << c.name << " / " << c.terms.size();
    }
}

TEST(Ranker, KindBoost) {
    EXPECT_EQ(Ranker::kindBoost(FileKind::folder, {"a"}), 1);
    EXPECT_EQ(Ranker::kindBoost(FileKind::folder, {"a", "b"}), 1);
    EXPECT_EQ(Ranker::kindBoost(FileKind::app, {"code"}), 6);
    EXPECT_EQ(Ranker::kindBoost(FileKind::app, {"visual", "code"}), 1);
    EXPECT_EQ(Ranker::kindBoost(FileKind::app, {}), 1);
    EXPECT_EQ(Ranker::kindBoost(FileKind::pdf, {"report"}), 0);
    EXPECT_EQ(Ranker::kindBoost(FileKind::other, {"report"}), 0);
}

TEST(Ranker, Frecency) {
    struct Case {
        std::int64_t count;
        std::optional<double> daysAgo;
        double value;
    };
    const Case cases[] = {
        {1, 0, 3 * std::log(2.0)},                      // about 2.08
        {100, 0, 12},                                   // capped
        {1, 14, 3 * std::log(2.0) * std::exp(-1.0)},    // about 37 % after two weeks
        {100, 14, 12 * std::exp(-1.0)},
        {4, 7, 3 * std::log(5.0) * std::exp(-0.5)},
        {0, 0, 0},                                      // never opened
        {-3, 0, 0},
        {5, std::nullopt, 0},                           // no last use
        {1, -2, 3 * std::log(2.0)},                     // a last use in the future counts as now
    };
    for (const Case& c : cases) {
        std::optional<Date> last;
        if (c.daysAgo) last = kNow.adding(-*c.daysAgo * kDay);
        EXPECT_NEAR(Ranker::frecency(c.count, last, kNow), c.value, 1e-9) << c.count;
    }
    EXPECT_NEAR(Ranker::frecency(1, kNow, kNow), 2.0794, 1e-4);
}

TEST(Ranker, Recency) {
    struct Case {
        double daysAgo;
        double value;
    };
    const Case cases[] = {
        {0, 1.5},
        {30, 1.5 * std::exp(-1.0)},
        {90, 1.5 * std::exp(-3.0)},
        {0.5, 1.5 * std::exp(-0.5 / 30)},
        {-10, 1.5}, // modified in the future
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Ranker::recency(kNow.adding(-c.daysAgo * kDay), kNow), c.value, 1e-12) << c.daysAgo;
    }
}

TEST(Ranker, Initials) {
    struct Case {
        const char* name;
        const char* initials;
    };
    const Case cases[] = {
        {"Visual Studio Code.app", "vsc"},
        {"iTerm", "it"},
        {"iTerm.app", "it"},
        {"my-file_2024", "mf2"},
        {"Google Chrome", "gc"},
        {"LibreOffice Calc.desktop", "loc"},
        {"HTMLParser", "h"},      // no lower-case letter before the capitals
        {"  spaced   out ", "so"},
        {"Éditeur Vidéo", "év"},
        {"...", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Ranker::initials(c.name), c.initials) << c.name;
}

} // namespace
} // namespace tarvello
