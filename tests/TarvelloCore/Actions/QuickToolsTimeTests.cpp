// Unix time in both directions, with the time zone passed in.

#include "TarvelloCore/Actions/QuickToolsTestSupport.h"

namespace tarvello::testing {
namespace {

// Both constants hold the complete subtitle, ending included, because expectTable compares it
// without adding anything.
const std::string toDate = "Unix time to local date · Return to copy";
const std::string toUnix = "Local date to Unix time · Return to copy";

struct TimeCase {
    std::string zone; // IANA name
    std::string input;
    std::string value;
    std::string subtitle;
};

class QuickToolsTimeTest : public QuickToolsTest {
  protected:
    // Runs each row with a calendar for its own zone. A failed ASSERT leaves only this helper, so
    // the rows after it are skipped while the calling test goes on. The trace names the zone and
    // the input of the failing row.
    void expectTable(const std::vector<TimeCase>& cases) {
        for (const TimeCase& c : cases) {
            SCOPED_TRACE(c.zone + " | " + c.input);
            std::optional<QuickTool> tool = ask(c.input, Calendar(c.zone));
            ASSERT_TRUE(tool.has_value());
            EXPECT_EQ(tool->copy, c.value);
            EXPECT_EQ(tool->title, c.value);
            EXPECT_EQ(tool->subtitle, c.subtitle);
        }
    }
};

TEST_F(QuickToolsTimeTest, UnixTimeToLocalDate) {
    // A whole part of 13 digits is read as milliseconds and shorter ones as seconds. The number's
    // value decides, not its spelling: 1.7040672e12 has few typed digits but stands for
    // 1704067200000. Zones without an English abbreviation show their offset, such as GMT+5:30,
    // and the offset follows the date, so Berlin moves from GMT+1 to GMT+2 in July.
    expectTable({
        {"UTC", "epoch 1704067200", "2024-01-01 00:00:00 UTC", toDate},
        {"UTC", "epoch 1704067200000", "2024-01-01 00:00:00 UTC", toDate}, // milliseconds
        {"UTC", "timestamp 1704067200123", "2024-01-01 00:00:00 UTC", toDate},
        {"UTC", "unix 1719835200", "2024-07-01 12:00:00 UTC", toDate},
        {"UTC", "epoch 170406720", "1975-05-27 07:12:00 UTC", toDate}, // nine characters
        {"UTC", "epoch -1704067200", "1916-01-02 00:00:00 UTC", toDate},
        {"UTC", "epoch +1704067200", "2024-01-01 00:00:00 UTC", toDate},
        {"UTC", "epoch 1.7040672e9", "2024-01-01 00:00:00 UTC", toDate},
        {"UTC", "epoch 1.7040672e12", "2024-01-01 00:00:00 UTC", toDate}, // a value in milliseconds
        {"UTC", "epoch \t1704067200  ", "2024-01-01 00:00:00 UTC", toDate},
        {"UTC", "epoch 1704067200.", "2024-01-01 00:00:00 UTC", toDate},
        {"America/New_York", "epoch 1704067200", "2023-12-31 19:00:00 EST", toDate},
        {"America/New_York", "epoch 1719835200000", "2024-07-01 08:00:00 EDT", toDate},
        {"Asia/Kolkata", "epoch 1704067200", "2024-01-01 05:30:00 GMT+5:30", toDate},
        {"Europe/Berlin", "epoch 1704067200", "2024-01-01 01:00:00 GMT+1", toDate},
        {"Europe/Berlin", "epoch 1719835200", "2024-07-01 14:00:00 GMT+2", toDate},
    });
}

// Seconds or milliseconds follow the digits of the number's whole part, not the
// length of what was typed: a fraction never turns seconds into milliseconds.
TEST_F(QuickToolsTimeTest, FractionalSecondsStaySeconds) {
    // The fraction is dropped by rounding down, not toward zero: -1704067200.25 lies just before
    // midnight and shows 23:59:59 of the day before. With 12 whole digits the number stays in
    // seconds and lands in the year 33658; with 13 it is divided by 1000.
    expectTable({
        {"UTC", "epoch 1704067200.5", "2024-01-01 00:00:00 UTC", toDate},  // 12 characters
        {"UTC", "epoch 1704067200.25", "2024-01-01 00:00:00 UTC", toDate}, // 13 characters
        {"UTC", "epoch 1704067200.999999", "2024-01-01 00:00:00 UTC", toDate},
        {"UTC", "epoch -1704067200.25", "1916-01-01 23:59:59 UTC", toDate},  // a quarter second before
        {"UTC", "epoch 999999999999.5", "33658-09-27 01:46:39 UTC", toDate}, // 12 whole digits: seconds
        {"UTC", "epoch 1704067200000.5", "2024-01-01 00:00:00 UTC", toDate}, // 13 whole digits: milliseconds
    });
}

TEST_F(QuickToolsTimeTest, LocalDateToUnixTime) {
    // A date without a time means midnight in the given zone, so New York's 2024-01-01 is
    // 1704067200 + 5 * 3600 = 1704085200. Dates before 1970 give negative numbers, as the -60 for
    // the last minute of 1969 shows.
    expectTable({
        {"UTC", "epoch 2024-01-01", "1704067200", toUnix},
        {"UTC", "epoch 2024-01-01 12:30", "1704112200", toUnix},
        {"UTC", "epoch  2024-01-01\t", "1704067200", toUnix},
        {"UTC", "epoch 1969-12-31 23:59", "-60", toUnix},
        {"America/New_York", "epoch 2024-01-01", "1704085200", toUnix},
        {"America/New_York", "epoch 2024-07-01 08:00", "1719835200", toUnix},
        {"Asia/Kolkata", "epoch 2024-01-01 05:30", "1704067200", toUnix},
        {"Europe/Berlin", "epoch 2024-02-29", "1709161200", toUnix},
    });
}

TEST_F(QuickToolsTimeTest, UnreadableTimesGetNoAnswer) {
    // Dates need exactly this layout with two-digit fields, and impossible ones such as 30
    // February are refused instead of rolling over into March. Numbers must be decimal, finite and
    // in range, and have at least nine characters: 17040672 has eight.
    for (const char* input :
         {"epoch 2024-01-01T12:30", "epoch 17040672", "epoch now", "epoch 2024-02-30", "epoch 2023-02-29",
          "epoch 2024-1-1", "epoch 2024-01-01 24:00", "epoch 2024-01-01 12:60", "epoch 2024-01-01 12:30:00",
          "epoch 2024-01-01 1:30", "epoch 1704067200x", "epoch 0x65920080", "epoch nan", "epoch infinity",
          "epoch 1e400", "epoch .", "epoch 99999999999999999999", "epoch 1704067200\n1",
          "epoch 1704067200 ms"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(ask(input), std::nullopt);
    }
}

TEST_F(QuickToolsTimeTest, NowIsWholeSecondsTowardZero) {
    std::optional<QuickTool> tool = ask("unix");
    ASSERT_TRUE(tool.has_value());
    // The fixture's clock stands at 1704067200.75, so rounding to the nearest second would give
    // 1704067201.
    EXPECT_EQ(tool->copy, "1704067200");
    EXPECT_EQ(tool->subtitle, "Unix time now · Return to copy");
    EXPECT_EQ(ask("EPOCH", Calendar("Asia/Kolkata"))->copy, "1704067200"); // the zone does not matter

    // Before 1970 the two ways of dropping a fraction differ: toward zero gives -1, rounding down
    // would give -2. The change stays in this test, as each test gets a new fixture.
    now = Date(-1.5);
    EXPECT_EQ(ask("timestamp")->copy, "-1");
}

// Reading back the local minute that a Unix time shows gives that time again, in
// zones with half-hour offsets and daylight-saving time.
TEST_F(QuickToolsTimeTest, BothDirectionsAgreeAcrossZones) {
    for (const char* zone :
         {"UTC", "America/New_York", "Europe/Berlin", "Asia/Kolkata", "Australia/Lord_Howe"}) {
        Calendar calendar(zone);
        // Each time must be a whole minute, since only the minute is read back. It must also avoid
        // the hour that repeats when clocks go back, where two times share one local minute and
        // only one can be returned. 1711846800 is the moment Berlin's clocks go forward in 2024.
        for (std::int64_t seconds :
             {0LL, 1704067200LL, 1711846800LL, 1719835200LL, 1730595600LL, -86400LL * 365}) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(seconds));
            std::optional<QuickTools::ToolValue> shown = QuickTools::epoch(std::to_string(seconds), calendar);
            // "0" is too short to be read as a Unix time. The sign counts toward the nine
            // characters, so "-31536000" with its eight digits is still converted.
            if (std::to_string(seconds).size() < 9) {
                EXPECT_EQ(shown, std::nullopt);
                continue;
            }
            ASSERT_TRUE(shown.has_value());
            std::optional<QuickTools::ToolValue> back =
                QuickTools::epoch(shown->value.substr(0, 16), calendar);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->value, std::to_string(seconds));
        }
    }
}

} // namespace
} // namespace tarvello::testing
