#pragma once
// One entry of the clipboard history.

#include "Support/Date.h"
#include "Support/SharedText.h"
#include "Support/Uuid.h"

#include <optional>
#include <string>

namespace tarvello {

struct ClipItem {
    Uuid id;                                 // given when the item is created; never changes
    SharedText text;                         // exactly what was copied, not trimmed; shared by copies
    Date date;                               // when the text was last copied
    std::optional<std::string> sourceBundle; // the application in front at the first copy
    bool pinned = false;

    // The text, trimmed of white space and line breaks, is one web address: it begins with
    // "http://" or "https://" (in any case) and names a host.
    bool isLink() const;

    friend bool operator==(const ClipItem&, const ClipItem&) = default;
};

} // namespace tarvello
