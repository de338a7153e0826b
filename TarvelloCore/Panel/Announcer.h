#pragma once
// Spoken announcements for screen-reader users (the result count of a search, the newly
// selected row, an action's outcome). The application gives one that reaches the
// desktop's accessibility layer; tests give one that records.

#include <string>

namespace tarvello {

enum class AnnouncementPriority { low, medium, high };

class Announcer {
  public:
    virtual ~Announcer() = default;
    virtual void announce(const std::string& text, AnnouncementPriority priority) = 0;
};

} // namespace tarvello
