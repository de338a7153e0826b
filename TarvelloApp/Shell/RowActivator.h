#pragma once
// Return on a panel row: what each kind of row does. Calculations, quick-tool answers, snippets
// and clips are copied (a generated password concealed); web searches open in the browser and
// settings pages in the desktop's settings program; files are recorded as used, then opened,
// revealed (Super) or their path copied (Alt; the file address for a name that is not UTF-8);
// ".desktop" launchers in the application folders start their program as the desktop would
// (DesktopLaunch), any other ".desktop" file is only revealed; none is ever handed to the
// desktop's opener, which could run it. A file, page, settings page or launcher that no program
// could be found for, or whose program refused it or failed within its first seconds, says so in
// a failed toast, as does a launcher whose program is not there or whose entry cannot be read,
// and a console program with no terminal to run in; an alias that would run a program is
// refused with a toast; system commands go to the SystemActionRunner; scripts and Shortcuts run
// off the main thread and report in a toast; a hint row does nothing and leaves the panel open.
// Every other row hides and resets the panel.
//
// Main thread only; script and Shortcut runs go to the background executor.

#include "Panel/PanelModel.h"
#include "Search/Suggestion.h"
#include "Shell/OpeningFailure.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class ChildProcessLauncher;
class ClipboardCopier;
class MainExecutor;
class PathTest;
class LaunchedPrograms;
class ProcessStarter;
class RandomSource;
class SystemActionRunner;
class ToastPresenter;
class Workspace;

class RowActivator {
  public:
    using Executor = std::function<void(std::function<void()>)>;

    // The limit of a script or Shortcut run.
    static constexpr double runLimit = 60;
    // The row id of a generated password: the only row copied concealed.
    static constexpr const char* secretRowId = "tool-secret";

    struct Services {
        std::shared_ptr<ClipboardCopier> copier;
        std::shared_ptr<Workspace> workspace;
        // Starts and watches settings pages' programs and ".desktop" launchers' programs.
        std::shared_ptr<ProcessStarter> starter;
        // Where the processes started for ".desktop" launchers are recorded, for Force Quit to
        // prove what descends from them; none when null.
        std::shared_ptr<LaunchedPrograms> launched;
        // Which ".desktop" files are installed applications and which files are programs;
        // the system's (the XDG application folders) when null.
        std::shared_ptr<const PathTest> pathTest;
        std::shared_ptr<SystemActionRunner> system;
        std::shared_ptr<ToastPresenter> toast;
        Executor background;
        std::shared_ptr<MainExecutor> main;
        ChildProcessLauncher* launcher = nullptr; // script and Shortcut runs; the system's when null
        std::shared_ptr<RandomSource> random;     // names of Shortcut output files
        std::function<void()> hidePanel;          // orders the panel out, then resets its model
        std::function<std::string()> currentQuery;
        // Records a file's use with the query; empty while there is no search engine.
        std::function<void(const std::string& path, const std::string& query)> recordUse;
        std::string temporaryFolder;          // where Shortcut output files go
        std::vector<std::string> environment; // the program's environment, for started programs
        bool dryRun = false;
    };

    explicit RowActivator(Services services);

    void activate(const Suggestion& row, PanelModel::ModifierFlags modifiers);

    // Runs a script or Shortcut in the background and shows its outcome; with `unavailable`
    // set, reports that reason as a failure to start without running anything. In dry-run mode
    // only a toast says what would run. A user script (`script`) runs through the scripts'
    // launcher unless the services name a launcher.
    void runUserAction(const std::string& name, const std::string& tool, const std::vector<std::string>& args,
                       const std::optional<std::string>& outputFile,
                       const std::optional<std::string>& unavailable = std::nullopt, bool script = false);

    // Opens a file: a ".desktop" file is launched (see launch), anything else goes to the
    // workspace.
    void openPath(const std::string& path);

  private:
    // The rows of aliases carry ids with this prefix.
    static constexpr const char* aliasRowPrefix = "alias-";

    // For an alias row, the message that refuses opening its target (a program, or a launcher
    // outside the application folders); nothing for any other row.
    std::optional<std::string> aliasRefusal(const std::string& rowId, const std::string& path) const;
    void hide();
    // Opens an address; a settings page in the settings program, anything else in the browser.
    void openAddress(const std::string& url);
    // Starts the program of an application launcher in an application folder, or says why it
    // cannot; any other ".desktop" file is revealed.
    void launch(const std::string& path);
    // Copies a file's path; for a name that is not UTF-8, its file address, and says so.
    void copyPath(const std::string& path);
    // Shows why nothing was opened, in a failed toast.
    static void tell(const std::shared_ptr<ToastPresenter>& toast, const OpeningFailure::Toast& failure);

    Services services_;
};

} // namespace tarvello
