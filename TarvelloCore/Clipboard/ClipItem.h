#pragma once
// One entry of the clipboard history.

#include "Support/Uuid.h"
#include "Support/Date.h"

#include <optional>
#include <string>

namespace tarvello {

struct ClipItem {
    Uuid id;                                 // given when the item is created; never changes
    std::string text;                        // exactly what was copied, not trimmed
    Date date;                               // when the text was last copied
    std::optional<std::string> sourceBundle; // the application in front at the first copy
    bool pinned = false;

    // The text, trimmed of white space and line breaks, is one web address: it begins with
    // "http://" or "https://" (in any case) and names a host.
    bool isLink() const;

    friend bool operator==(const ClipItem&, const ClipItem&) = default;
};

} // namespace tarvello
