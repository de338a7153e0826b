/*
 * Pins down calendar arithmetic and ISO 8601 text against fixed instants given in seconds since
 * 1970. Zone tests build a Calendar for a named zone, move an instant by days, months or years, or
 * cut it to the start of a period, and compare the result with an instant worked out beforehand.
 * The shared Berlin constants sit on both sides of the two clock changes of 2024, so code that
 * takes a day for 86400 seconds fails here. The ISO tests need no zone and check formatting and
 * parsing, separately and as a round trip.
 */
#include "Support/Calendar.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

// Europe/Berlin moved from CET to CEST on 2024-03-31 (02:00 → 03:00) and back on 2024-10-27.
const Date berlinMar30Noon(1711796400);   // 2024-03-30 12:00 CET
const Date berlinMar31Noon(1711879200);   // 2024-03-31 12:00 CEST
const Date berlinMar31Start(1711839600);  // 2024-03-31 00:00 CET
const Date berlinApr1Start(1711922400);   // 2024-04-01 00:00 CEST
// Noon CEST is 10:00 UTC, while noon on the 27th is CET and 11:00 UTC, so the two noons lie 90000
// seconds apart.
const Date berlinOct26Noon(1729936800);
const Date berlinOct27Noon(1730026800);
const Date berlinOct27Start(1729980000);
const Date berlinOct28Start(1730070000);

TEST(CalendarTests, DayArithmeticKeepsWallClockAcrossDaylightSaving) {
    Calendar berlin("Europe/Berlin");
    EXPECT_EQ(berlin.addingDays(berlinMar30Noon, 1), berlinMar31Noon);
    EXPECT_EQ(berlinMar31Noon.secondsSince(berlinMar30Noon), 23 * 3600);
    EXPECT_EQ(berlin.addingDays(berlinMar31Noon, -1), berlinMar30Noon);
    EXPECT_EQ(berlin.addingDays(berlinOct26Noon, 1), berlinOct27Noon);
    EXPECT_EQ(berlinOct27Noon.secondsSince(berlinOct26Noon), 25 * 3600);

    EXPECT_EQ(berlin.startOfDay(berlinMar31Noon), berlinMar31Start);
    EXPECT_EQ(berlin.startOfDay(berlinMar31Start), berlinMar31Start);
    // One second before 1 April is 23:59:59 CEST, yet the day began in CET: the offset has to be
    // looked up for midnight itself, not taken from the instant passed in.
    EXPECT_EQ(berlin.startOfDay(berlinApr1Start.adding(-1)), berlinMar31Start);
    EXPECT_EQ(berlin.addingDays(berlinMar31Start, 1), berlinApr1Start);  // a 23-hour day
    EXPECT_EQ(berlin.startOfDay(berlinOct27Noon), berlinOct27Start);
    EXPECT_EQ(berlin.addingDays(berlinOct27Start, 1), berlinOct28Start);  // a 25-hour day
    EXPECT_EQ(berlinOct28Start.secondsSince(berlinOct27Start), 25 * 3600);

    EXPECT_EQ(berlin.utcOffsetSeconds(berlinMar30Noon), 3600);
    EXPECT_EQ(berlin.utcOffsetSeconds(berlinMar31Noon), 7200);
    // The fraction of a second survives the arithmetic.
    EXPECT_DOUBLE_EQ(berlin.addingDays(berlinMar30Noon.adding(0.25), 1).secondsSince1970,
                     berlinMar31Noon.secondsSince1970 + 0.25);
}

TEST(CalendarTests, StartsOfWeekMonthAndYear) {
    // The second argument is the first day of the week, counted from 1 for Sunday, so 2 is Monday.
    Calendar mondayFirst("Europe/Berlin", 2);
    Calendar sundayFirst("Europe/Berlin", 1);
    // 2024-03-31 is a Sunday.
    EXPECT_EQ(mondayFirst.components(berlinMar31Noon).weekday, 1);
    // With Monday first, a Sunday is the last day of its week, so the start lies six days back;
    // with Sunday first, the same day starts its own week.
    EXPECT_EQ(mondayFirst.startOfWeek(berlinMar31Noon), Date(1711321200));  // Monday 2024-03-25 00:00 CET
    EXPECT_EQ(sundayFirst.startOfWeek(berlinMar31Noon), berlinMar31Start);
    EXPECT_EQ(mondayFirst.formatDay(mondayFirst.startOfMonth(berlinMar31Noon)), "2024-03-01");
    EXPECT_EQ(mondayFirst.startOfMonth(berlinApr1Start.adding(3600)), berlinApr1Start);
    EXPECT_EQ(mondayFirst.format(mondayFirst.startOfYear(berlinOct27Noon), "yyyy-MM-dd HH:mm:ss"),
              "2024-01-01 00:00:00");
}

TEST(CalendarTests, StartOfDayWhereMidnightIsSkipped) {
    // Chile moved its clocks from 00:00 to 01:00 on 2024-09-08.
    Calendar santiago("America/Santiago");
    // Midnight does not exist on this day, so the day starts at its first real instant, 04:00 UTC.
    // The input is six hours later, 07:00 local time.
    EXPECT_EQ(santiago.startOfDay(Date(1725768000 + 6 * 3600)), Date(1725768000));  // 01:00 -03
    EXPECT_EQ(santiago.parseDay("2024-09-08"), Date(1725768000));
    // From noon on the 7th (-04) to noon on the 8th (-03) is 23 hours, as the skipped hour falls
    // between them.
    EXPECT_EQ(santiago.addingDays(Date(1725724800), 1).secondsSince(Date(1725724800)), 23 * 3600);
}

TEST(CalendarTests, ComponentsRoundTripAndDaylightSavingGaps) {
    Calendar berlin("Europe/Berlin");
    DateComponents c = berlin.components(berlinMar31Noon);
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 31);
    EXPECT_EQ(c.hour, 12);
    EXPECT_EQ(berlin.date(c), berlinMar31Noon);

    // 02:30 falls in the spring gap. Read with the offset before the change (+1) it is 01:30 UTC,
    // which the clock shows as 03:30, so a time in the gap moves forward instead of being refused.
    DateComponents skipped{2024, 3, 31, 2, 30, 0};
    EXPECT_EQ(berlin.date(skipped), Date(1711848600));  // 03:30 CEST
    DateComponents repeated{2024, 10, 27, 2, 30, 0};
    // 02:30 happens twice, at 00:30 UTC and again an hour later in CET (1729992600); the earlier
    // one is chosen.
    EXPECT_EQ(berlin.date(repeated), Date(1729989000));  // the first 02:30, still CEST

    // Fields out of range give no date and are not carried over: 30 February must not turn into 1
    // March, nor 24:00 into the next midnight.
    const DateComponents invalid[] = {
        {2024, 2, 30, 0, 0, 0}, {2023, 2, 29, 0, 0, 0}, {2024, 13, 1, 0, 0, 0}, {2024, 0, 1, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, -1},
    };
    for (const DateComponents& bad : invalid) {
        SCOPED_TRACE(std::to_string(bad.year) + "-" + std::to_string(bad.month) + "-" + std::to_string(bad.day));
        EXPECT_FALSE(berlin.date(bad).has_value());
    }
}

TEST(CalendarTests, MonthAndYearArithmeticClampsToTheMonthsLastDay) {
    Calendar berlin("Europe/Berlin");
    const Date jan31(1706691600);  // 2024-01-31 10:00 CET
    EXPECT_EQ(berlin.addingMonths(jan31, 1), Date(1709197200));            // 2024-02-29 10:00
    EXPECT_EQ(berlin.addingYears(Date(1709197200), 1), Date(1740733200));  // 2025-02-28 10:00
    EXPECT_EQ(berlin.formatDay(berlin.addingMonths(jan31, -2)), "2023-11-30");
    // The day is clamped once, in the target month. Stepping through February would have given 29
    // March instead of the 31st.
    EXPECT_EQ(berlin.formatDay(berlin.addingMonths(jan31, 2)), "2024-03-31");
    EXPECT_EQ(berlin.components(berlin.addingMonths(jan31, 3)).hour, 10);  // across the change
}

TEST(CalendarTests, StrictDayParsing) {
    Calendar berlin("Europe/Berlin");
    EXPECT_EQ(berlin.parseDay("2024-03-31"), berlinMar31Start);
    EXPECT_EQ(berlin.parseDay("2024-02-29"), berlin.date({2024, 2, 29, 0, 0, 0}));
    // The form is exactly four, two and two ASCII digits with hyphens. "+024-03-31" has the right
    // length and would pass a lenient number parser, so each character counts; year 0000 is
    // refused as well.
    const char* rejected[] = {
        "2024-3-31", "2024-02-30", "2023-02-29", "2024-13-01", "2024-00-10", "2024-01-00", " 2024-03-31",
        "2024-03-31 ", "2024-03-31T00:00", "24-03-31", "2024/03/31", "+024-03-31", "0000-01-01", "",
        "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-03-31",  // full-width digits
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(berlin.parseDay(text).has_value());
    }
    EXPECT_EQ(berlin.formatDay(berlinMar31Start), "2024-03-31");
    EXPECT_EQ(berlin.formatDay(berlinMar31Start.adding(-1)), "2024-03-30");
    // Midnight in Berlin is 23:00 UTC of the day before, so the same instant has another day in
    // UTC.
    EXPECT_EQ(Calendar::utc().formatDay(berlinMar31Start), "2024-03-30");
}

TEST(CalendarTests, SystemZoneHasAName) {
    Calendar system;
    EXPECT_FALSE(system.timeZoneId().empty());
    EXPECT_EQ(Calendar::utc().utcOffsetSeconds(berlinMar31Noon), 0);
    Calendar copy = Calendar("Asia/Tokyo");
    // A copy has to carry the zone itself, not just its name, so the offset is asked for too.
    Calendar other(copy);
    EXPECT_EQ(other.timeZoneId(), "Asia/Tokyo");
    EXPECT_EQ(other.utcOffsetSeconds(Date(0)), 9 * 3600);
}

TEST(Iso8601Tests, FormatAndParse) {
    EXPECT_EQ(iso8601::format(Date(0)), "1970-01-01T00:00:00Z");
    EXPECT_EQ(iso8601::format(Date(1704067200.75)), "2024-01-01T00:00:00Z");
    EXPECT_EQ(iso8601::formatWithFractionalSeconds(Date(1704067200.25)), "2024-01-01T00:00:00.250Z");
    // The double nearest to 1.001 lies slightly below it, so plain cutting to milliseconds could
    // print .000.
    EXPECT_EQ(iso8601::formatWithFractionalSeconds(Date(1.001)), "1970-01-01T00:00:01.001Z");
    // Fractions are dropped towards the past, not towards zero: half a second before 1970 belongs
    // to second 59 of the previous day.
    EXPECT_EQ(iso8601::format(Date(-0.5)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(iso8601::formatWithFractionalSeconds(Date(-0.5)), "1969-12-31T23:59:59.500Z");
    EXPECT_EQ(iso8601::format(Date(951782400)), "2000-02-29T00:00:00Z");

    struct Case {
        std::string text;
        // Empty means the text must be refused.
        std::optional<double> seconds;
    };
    // The offset is subtracted to get UTC: 01:30 at +01:30 and 22:00 at -02:00 on the day before
    // are both midnight UTC. Refused are a missing zone, a space for the T, an offset without its
    // colon, a dot without digits and trailing text.
    const Case cases[] = {
        {"2024-01-01T00:00:00Z", 1704067200},
        {"2024-01-01T00:00:00.250Z", 1704067200.25},
        {"2024-01-01T01:30:00+01:30", 1704067200},
        {"2023-12-31T22:00:00-02:00", 1704067200},
        {"2024-03-31T02:30:00+02:00", 1711845000},
        {"2024-01-01T00:00:00", std::nullopt},
        {"2024-01-01 00:00:00Z", std::nullopt},
        {"2024-02-30T00:00:00Z", std::nullopt},
        {"2024-01-01T24:00:00Z", std::nullopt},
        {"2024-01-01T00:00:00.Z", std::nullopt},
        {"2024-01-01T00:00:00+0100", std::nullopt},
        {"2024-01-01T00:00:00Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<Date> parsed = iso8601::parse(c.text);
        // Stops the test on a mismatch, so that the expected seconds are read below only when they
        // are there.
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value());
        if (parsed) {
            EXPECT_DOUBLE_EQ(parsed->secondsSince1970, *c.seconds);
        }
    }
    // Whole seconds, since format drops fractions; the last value is the final second of year
    // 9999, the end of four-digit years.
    for (double seconds : {0.0, 1711845000.0, -86400.0 * 365, 253402300799.0}) {
        EXPECT_EQ(iso8601::parse(iso8601::format(Date(seconds))), Date(seconds));
    }
}

} // namespace
} // namespace tarvello
