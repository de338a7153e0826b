#pragma once
// The objects that carry out panel rows and system actions, wired to this desktop session:
// QClipboard, QDesktopServices and the file manager over D-Bus, QProcess, the session bus, the
// X11 client list, message boxes and the action toast. The application delegate makes one set
// at launch and stores `rows->activate` in the panel model's `activate` closure.

#include <functional>
#include <memory>
#include <string>

namespace tarvello {

class ActionToast;
class ClipboardCopier;
class ClipboardMonitor;
class LaunchedPrograms;
class RowActivator;
class RunningApplications;
class SystemActionRunner;

struct ShellActions {
    std::shared_ptr<ClipboardCopier> copier;
    std::shared_ptr<SystemActionRunner> system;
    std::shared_ptr<RowActivator> rows;

    struct Hooks {
        std::shared_ptr<ActionToast> toast;
        std::weak_ptr<ClipboardMonitor> monitor; // receives the own-copy marks
        std::function<void()> hidePanel;         // orders the panel out, then resets its model
        std::function<std::string()> currentQuery;
        std::function<void(const std::string& path, const std::string& query)> recordUse; // may be empty
        std::shared_ptr<RunningApplications> applications; // the session's when null
        // Where what is started for desktop entries is recorded (shared with `applications`).
        std::shared_ptr<LaunchedPrograms> launched;
    };

    // Needs a QApplication; call on the main thread.
    static ShellActions forThisSession(Hooks hooks);
};

} // namespace tarvello
