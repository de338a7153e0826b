#pragma once
// The row sources of the result builder wired to the real quick answers and actions: the
// calculator, the quick tools, system commands and settings pages, web searches, aliases,
// snippets, and the script and Shortcut search.

#include "Platform/Desktop.h"
#include "Search/RowSources.h"
#include "Support/Calendar.h"

#include <memory>

namespace tarvello {

class AppDisplayNames;
class PathTest;

namespace EngineRowSources {

// `desktop` decides the settings pages and the desktop-dependent actions, `calendar` the
// time zone of the quick tools, `appNames` (optional) the names and descriptions of
// applications, `pathTest` (optional) which alias targets would run a program: an alias
// whose target breaks that rule gives no row.
RowSources make(Desktop desktop, const Calendar& calendar, std::shared_ptr<const AppDisplayNames> appNames,
                std::shared_ptr<const PathTest> pathTest = nullptr);

} // namespace EngineRowSources
} // namespace tarvello
