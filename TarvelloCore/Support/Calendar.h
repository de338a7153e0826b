#pragma once
// Calendar arithmetic in one time zone (ICU underneath), so that "add a day"
// keeps the wall-clock time across daylight-saving changes.

#include "Support/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct DateComponents {
    int year = 1970;
    int month = 1;   // 1…12
    int day = 1;     // 1…31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 5; // 1 = Sunday … 7 = Saturday (read only; ignored when building a date)
};

class Calendar {
public:
    // `timeZoneId` is an IANA name such as "Europe/Berlin"; empty means the system's zone.
    // `firstWeekday` is 1 for Sunday … 7 for Saturday.
    explicit Calendar(std::string_view timeZoneId = {}, int firstWeekday = 2);
    ~Calendar();
    Calendar(const Calendar&);
    Calendar& operator=(const Calendar&);

    static Calendar utc();

    const std::string& timeZoneId() const { return zone_; }
    int firstWeekday() const { return firstWeekday_; }

    DateComponents components(Date date) const;
    // The date for the components in this zone; nullopt when they are out of range.
    std::optional<Date> date(const DateComponents& components) const;

    Date startOfDay(Date date) const;
    // The first day of the week holding `date`, at its start.
    Date startOfWeek(Date date) const;
    Date startOfMonth(Date date) const;
    Date startOfYear(Date date) const;

    Date addingDays(Date date, int days) const;
    Date addingMonths(Date date, int months) const;  // clamps to the month's last day
    Date addingYears(Date date, int years) const;

    // Seconds east of UTC at that moment.
    int utcOffsetSeconds(Date date) const;

    // Strict "yyyy-MM-dd": exactly four, two and two digits, a real calendar day;
    // gives the start of that day in this zone.
    std::optional<Date> parseDay(std::string_view text) const;
    std::string formatDay(Date date) const;                // "yyyy-MM-dd"
    std::string format(Date date, std::string_view icuPattern) const;

private:
    std::string zone_;
    int firstWeekday_;
};

namespace iso8601 {
// "2024-01-01T00:00:00Z" (whole seconds, UTC).
std::string format(Date date);
// "2024-01-01T00:00:00.250Z" (milliseconds, UTC).
std::string formatWithFractionalSeconds(Date date);
// Accepts "Z" or "±hh:mm" offsets, with or without fractional seconds.
std::optional<Date> parse(std::string_view text);
} // namespace iso8601

} // namespace tarvello
