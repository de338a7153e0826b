#pragma once
// TARVELLO_ACTIONS_DRY_RUN=1 makes system actions, quitting applications, scripts and Shortcuts
// only report what they would run. Opening, revealing and copying are never dry.

namespace tarvello::ActionsDryRun {

// True exactly for the value "1"; an unset variable or any other value is false.
bool fromValue(const char* value);

// The process's setting, read once on first use and fixed for the run.
bool isOn();

} // namespace tarvello::ActionsDryRun
