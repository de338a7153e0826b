/*
 * Converts between moments, held as seconds since 1970, and calendar dates in a chosen time zone.
 * Calendar resolves the zone once in its constructor; its date operations then build a short-lived
 * ICU calendar on that zone, load a moment or fields into it and read the answer back. The starts
 * of weeks, months and years first move to the wanted day and then clear the time. The iso8601
 * functions use neither ICU nor a zone: they do their own day arithmetic in UTC.
 */
#include "Support/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace tarvello {

// Copies of a Calendar share one Zone, so the time zone must stay unchanged once the constructor
// has stored it.
struct Calendar::Zone {
    std::unique_ptr<icu::TimeZone> timeZone;
};

namespace {

constexpr double kMillisPerSecond = 1000.0;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; callers test it before they ask for the
// day limit.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years run from March here, so January and February count to the year before and the leap day
    // comes last.
    y -= m <= 2;
    // Eras of 400 years have 146097 days each. The division rounds down for negative years too: -1
    // gives era -1 and year 399 within it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The shift makes 1970-01-01 day 0: era 4 and day 135080 within it give 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365. The last day of an era, 146096, becomes
    // 145999 and gives year 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

std::unique_ptr<icu::TimeZone> makeZone(std::string_view id) {
    if (id.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    // ICU answers an unknown id with a zone that behaves as GMT, not with null.
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size())))));
}

// Reads exactly count ASCII digits, so signs and spaces fail. After a failure value may hold part
// of the number.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& value) {
    if (at + count > s.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

} // namespace

// A first weekday outside 1 to 7 becomes 2, which is Monday in ICU's count from Sunday as 1. An
// empty id takes the host's zone, whose id is then stored in its place.
Calendar::Calendar(std::string_view timeZoneId, int firstWeekday)
    : zone_(timeZoneId), firstWeekday_(firstWeekday >= 1 && firstWeekday <= 7 ? firstWeekday : 2) {
    auto data = std::make_shared<Zone>();
    data->timeZone = makeZone(timeZoneId);
    if (!data->timeZone) data->timeZone.reset(icu::TimeZone::getGMT()->clone());
    if (zone_.empty()) {
        icu::UnicodeString id;
        data->timeZone->getID(id);
        id.toUTF8String(zone_);
    }
    zoneData_ = std::move(data);
}

Calendar::~Calendar() = default;
Calendar::Calendar(const Calendar&) = default;
Calendar& Calendar::operator=(const Calendar&) = default;

Calendar Calendar::utc() { return Calendar("UTC"); }

namespace {

// A fresh ICU calendar per operation: ICU calendars are not safe to share between threads.
std::unique_ptr<icu::Calendar> makeCalendar(const icu::TimeZone& zone, int firstWeekday) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) std::abort();  // ICU's data is missing: nothing can work
    // Proleptic Gregorian, like the ISO 8601 helpers below (no Julian days before 1582).
    calendar->setGregorianChange(-1.8e17, status);
    calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
    // When clocks go back, 02:30 can occur twice; the earlier one is taken.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // A time skipped when clocks go forward moves past the gap: a missing 00:00 becomes 01:00 with
    // a one-hour change, so the start of a day stays within that day.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    return calendar;
}

Date dateOf(const icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    UDate ms = calendar.getTime(status);
    return Date(ms / kMillisPerSecond);
}

void setTime(icu::Calendar& calendar, Date date) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(date.secondsSince1970 * kMillisPerSecond, status);
}

int field(const icu::Calendar& calendar, UCalendarDateFields f) {
    UErrorCode status = U_ZERO_ERROR;
    return calendar.get(f, status);
}

void clearTime(icu::Calendar& calendar) {
    // Setting the fields of the day alone makes ICU resolve the day's first valid moment.
    int year = field(calendar, UCAL_EXTENDED_YEAR);
    int month = field(calendar, UCAL_MONTH);
    int day = field(calendar, UCAL_DATE);
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, year);
    calendar.set(UCAL_MONTH, month);
    calendar.set(UCAL_DATE, day);
}

} // namespace

DateComponents Calendar::components(Date date) const {
    auto calendar = makeCalendar(*zoneData_->timeZone, firstWeekday_);
    setTime(*calendar, date);
    DateComponents c;
    c.year = field(*calendar, UCAL_EXTENDED_YEAR);
    c.month = field(*calendar, UCAL_MONTH) + 1;
    c.day = field(*calendar, UCAL_DATE);
    c.hour = field(*calendar, UCAL_HOUR_OF_DAY);
    c.minute = field(*calendar, UCAL_MINUTE);
    c.second = field(*calendar, UCAL_SECOND);
    c.weekday = field(*calendar, UCAL_DAY_OF_WEEK);
    return c;
}

// The ranges are checked here because an ICU calendar is lenient by default and would turn 31
// April into 1 May. A time that the clocks skip is still accepted and moved past the gap.
std::optional<Date> Calendar::date(const DateComponents& c) const {
    if (c.year < -100000 || c.year > 100000 || c.month < 1 || c.month > 12) return std::nullopt;
    if (c.day < 1 || c.day > daysInMonth(c.year, c.month)) return std::nullopt;
    if (c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59) {
        return std::nullopt;
    }
    auto calendar = makeCalendar(*zoneData_->timeZone, firstWeekday_);
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, c.year);
    calendar->set(UCAL_MONTH, c.month - 1);
    calendar->set(UCAL_DATE, c.day);
    calendar->set(UCAL_HOUR_OF_DAY, c.hour);
    calendar->set(UCAL_MINUTE, c.minute);
    calendar->set(UCAL_SECOND, c.second);
    UErrorCode status = U_ZERO_ERROR;
    UDate ms = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Date(ms / kMillisPerSecond);
}

Date Calendar::startOfDay(Date date) const {
    auto calendar = makeCalendar(*zoneData_->timeZone, firstWeekday_);
    setTime(*calendar, date);
    clearTime(*calendar);
    return dateOf(*calendar);
}

Date Calendar::startOfWeek(Date date) const {
    auto calendar = makeCalendar(*zoneData_->timeZone, firstWeekday_);
    setTime(*calendar, date);
    // Adding 7 keeps the remainder from going negative: with weeks from Monday (2), a Sunday (1)
    // gives (1 - 2 + 7) % 7 = 6 days back.
    int back = (field(*calendar, UCAL_DAY_OF_WEEK) - firstWeekday_ + 7) % 7;
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(UCAL_DATE, -back, status);
    clearTime(*calendar);
    return dateOf(*calendar);
}

Date Calendar::startOfMonth(Date date) const {
    auto calendar = makeCalendar(*zoneData_->timeZone, firstWeekday_);
    setTime(*calendar, date);
    calendar->set(UCAL_DATE, 1);
    clearTime(*calendar);
    return dateOf(*calendar);
}

Date Calendar::startOfYear(Date date) const {
    auto calendar = makeCalendar(*zoneData_->timeZone, firstWeekday_);
    setTime(*calendar, date);
    calendar->set(UCAL_MONTH, 0);
    calendar->set(UCAL_DATE, 1);
    clearTime(*calendar);
    return dateOf(*calendar);
}

namespace {

// Steps by calendar fields, not fixed lengths: a day keeps its wall-clock time across a clock
// change and may last 23 or 25 hours, and 31 January plus one month is the last day of February.
Date adding(const icu::TimeZone& zone, int firstWeekday, Date date, UCalendarDateFields f, int amount) {
    auto calendar = makeCalendar(zone, firstWeekday);
    // Whole seconds go through ICU; the fraction of a second is added back unchanged.
    double whole = std::floor(date.secondsSince1970);
    setTime(*calendar, Date(whole));
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(f, amount, status);
    // For -0.25 the whole is -1 and the fraction 0.75, so the sum also holds before 1970.
    return Date(calendar->getTime(status) / kMillisPerSecond + (date.secondsSince1970 - whole));
}

} // namespace

Date Calendar::addingDays(Date date, int days) const {
    return adding(*zoneData_->timeZone, firstWeekday_, date, UCAL_DATE, days);
}

Date Calendar::addingMonths(Date date, int months) const {
    return adding(*zoneData_->timeZone, firstWeekday_, date, UCAL_MONTH, months);
}

Date Calendar::addingYears(Date date, int years) const {
    return adding(*zoneData_->timeZone, firstWeekday_, date, UCAL_YEAR, years);
}

int Calendar::utcOffsetSeconds(Date date) const {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says that the moment is in UTC, not local time. Both parts come in milliseconds:
    // -18000000 and 3600000 give -14400 seconds.
    zoneData_->timeZone->getOffset(date.secondsSince1970 * kMillisPerSecond, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

std::optional<Date> Calendar::parseDay(std::string_view text) const {
    int year = 0;
    int month = 0;
    int day = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day)) return std::nullopt;
    if (year < 1) return std::nullopt;
    DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    std::optional<Date> noon = date(c);
    if (!noon) return std::nullopt;
    return startOfDay(*noon);
}

std::string Calendar::formatDay(Date date) const {
    DateComponents c = components(date);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buffer;
}

std::string Calendar::format(Date date, std::string_view icuPattern, std::string_view locale) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(
        icu::UnicodeString::fromUTF8(icu::StringPiece(icuPattern.data(), static_cast<int32_t>(icuPattern.size()))),
        icu::Locale(std::string(locale).c_str()), status);
    if (U_FAILURE(status)) return {};
    // The formatter takes ownership, hence release(). This calendar brings the object's own zone
    // and first weekday; without it the formatter would use ICU's default zone.
    formatter.adoptCalendar(makeCalendar(*zoneData_->timeZone, firstWeekday_).release());
    icu::UnicodeString out;
    formatter.format(date.secondsSince1970 * kMillisPerSecond, out);
    std::string result;
    out.toUTF8String(result);
    return result;
}

namespace iso8601 {

namespace {

// Seconds and days are rounded down, so the remainders stay non-negative before 1970: -1 ms gives
// second -1 with fraction 999, then day -1 with second 86399, written as 1969-12-31T23:59:59.999Z.
std::string formatMillis(std::int64_t millis, bool withFraction) {
    std::int64_t seconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
    int fraction = static_cast<int>(millis - seconds * 1000);
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t secondOfDay = seconds - days * 86400;
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    char buffer[64];
    if (withFraction) {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(year),
                      month, day, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                      static_cast<int>(secondOfDay % 60), fraction);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year), month,
                      day, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                      static_cast<int>(secondOfDay % 60));
    }
    return buffer;
}

std::int64_t toMillis(Date date) {
    double ms = std::round(date.secondsSince1970 * kMillisPerSecond);
    constexpr double limit = 1e17;  // far beyond any calendar year of four digits
    // The negated tests also catch NaN, which fails both comparisons and ends as -limit; the cast
    // below then never sees a value that std::int64_t cannot hold.
    if (!(ms > -limit)) ms = -limit;
    if (!(ms < limit)) ms = limit;
    return static_cast<std::int64_t>(ms);
}

} // namespace

// The fraction is cut off, not rounded, once the moment is rounded to milliseconds: 1.9996 gives
// second 2 but 1.9 gives second 1.
std::string format(Date date) { return formatMillis(toMillis(date), false); }

std::string formatWithFractionalSeconds(Date date) { return formatMillis(toMillis(date), true); }

std::optional<Date> parse(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Nineteen characters of date and time plus at least one for the zone; this also makes the
    // fixed positions readable, up to text[19].
    if (text.size() < 20) return std::nullopt;
    if (!digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-' ||
        !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) || text[13] != ':' ||
        !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    // digits takes no minus sign, so the time needs only upper limits. A leap second, 60, is
    // refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    std::size_t at = 19;
    double fraction = 0;
    if (text[at] == '.') {
        ++at;
        double scale = 0.1;
        std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    int offsetSeconds = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int offsetHours = 0;
        int offsetMinutes = 0;
        if (!digits(text, at + 1, 2, offsetHours) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // Clocks east of UTC run ahead, so the offset is subtracted below: 12:00+02:00 is 10:00Z.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    double seconds = static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds);
    // The fraction counts forward even before 1970: 1969-12-31T23:59:59.5Z is -1 + 0.5 = -0.5.
    return Date(seconds + fraction);
}

} // namespace iso8601

} // namespace tarvello
