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
    // `timeZoneId` is an IANA name such as "Europe/Berlin" (or "UTC"); empty means the
    // system's zone, whose name timeZoneId() then gives. An unknown name behaves as UTC.
    // `firstWeekday` is 1 for Sunday … 7 for Saturday.
    explicit Calendar(std::string_view timeZoneId = {}, int firstWeekday = 2);
    ~Calendar();
    Calendar(const Calendar&);
    Calendar& operator=(const Calendar&);

    static Calendar utc();

    const std::string& timeZoneId() const { return zone_; }
    int firstWeekday() const { return firstWeekday_; }

    DateComponents components(Date date) const;
    // The date for the components in this zone; nullopt when a field is out of range
    // (month 1…12, a real day of that month, hour 0…23, minute and second 0…59).
    // A wall time skipped by a daylight-saving change moves forward by the size of the
    // gap (02:30 → 03:30); a repeated one gives its first occurrence.
    std::optional<Date> date(const DateComponents& components) const;

    // The first moment of the day in this zone (01:00 where midnight is skipped).
    Date startOfDay(Date date) const;
    // The first day of the week holding `date`, at its start.
    Date startOfWeek(Date date) const;
    Date startOfMonth(Date date) const;
    Date startOfYear(Date date) const;

    // Calendar arithmetic keeps the wall-clock time across daylight-saving changes
    // (one day after 12:00 is 12:00 the next day, 23 or 25 hours later).
    Date addingDays(Date date, int days) const;
    Date addingMonths(Date date, int months) const;  // clamps to the month's last day
    Date addingYears(Date date, int years) const;

    // Seconds east of UTC at that moment.
    int utcOffsetSeconds(Date date) const;

    // Strict "yyyy-MM-dd": exactly four, two and two digits, a real calendar day;
    // gives the start of that day in this zone.
    std::optional<Date> parseDay(std::string_view text) const;
    std::string formatDay(Date date) const;                // "yyyy-MM-dd"
    // An ICU date pattern ("EEE d MMM yyyy HH:mm") in this zone; `locale` names the
    // language of month and day names ("en_US_POSIX" keeps them fixed).
    std::string format(Date date, std::string_view icuPattern, std::string_view locale = "en_US_POSIX") const;

private:
    struct Zone;
    std::string zone_;
    int firstWeekday_;
    std::shared_ptr<const Zone> zoneData_;  // shared by copies; never changed after construction
};

namespace iso8601 {
// "2024-01-01T00:00:00Z" (whole seconds, UTC; a fraction is dropped).
std::string format(Date date);
// "2024-01-01T00:00:00.250Z" (milliseconds, UTC).
std::string formatWithFractionalSeconds(Date date);
// Accepts "yyyy-MM-ddTHH:mm:ss" with "Z" or a "±hh:mm" offset, with or without
// fractional seconds; nothing else (no missing fields, no out-of-range values).
std::optional<Date> parse(std::string_view text);
} // namespace iso8601

} // namespace tarvello
