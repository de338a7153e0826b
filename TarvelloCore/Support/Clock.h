#pragma once
// The current time comes in through a Clock so that every rule with a date has deterministic tests.

#include "Support/Date.h"

namespace tarvello {

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override;
};

// A clock that stands still until moved; for tests and replays.
class FixedClock final : public Clock {
public:
    explicit FixedClock(Date date) : date_(date) {}
    Date now() const override { return date_; }
    void set(Date date) { date_ = date; }
    void advance(double seconds) { date_ = date_.adding(seconds); }

private:
    Date date_;
};

} // namespace tarvello
