#pragma once
// The extra names under which an application is indexed: its display name when
// that differs from its file name.

#include "Index/FileRecord.h"

#include <string>
#include <vector>

namespace tarvello {

class AppDisplayNames;

namespace alternateNames {

// For a record of kind app: its display name, unless that is empty or equals the
// record's name without its extension. Every other kind has none.
std::vector<std::string> forRecord(const FileRecord& record, const AppDisplayNames& displayNames);

} // namespace alternateNames
} // namespace tarvello
