#pragma once
// The alert that reports an import: what was taken and what was left out, and why.

#include "SettingsFile/SettingsFile.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvello::SettingsFile {

struct Summary {
    std::string title;
    std::string body;
    friend bool operator==(const Summary&, const Summary&) = default;
};

// The texts come from the current language's table; `language` only shapes the list of
// labels. At most `limit` left-out items are listed, then the number of the others.
Summary summary(const Result& result, std::string_view language, std::size_t limit);

} // namespace tarvello::SettingsFile
