#pragma once
// The settings-file commands of the settings window: export the settings to a file, open a
// settings file by replacing or merging, and bring in snippets from Alfred and Raycast.
// The dialogs are given, so the commands run in tests without a display. Main thread only;
// files are read, parsed and merged, and an export is made and written, off the main thread.

#include "SettingsFile/SettingsFile.h"
#include "Support/DefaultsStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;

namespace tarvello {

class Clock;
class MainExecutor;
class NewestWrite;
class RandomSource;
class PreparedSettings;
class SettingsStore;

class SettingsFileCommands {
  public:
    struct Dialogs {
        // A save dialog prefilled with the name; nothing when cancelled.
        std::function<std::optional<std::string>(const std::string& message, const std::string& name)>
            chooseSaveFile;
        // An open dialog for one file of the given name filter; nothing when cancelled.
        std::function<std::optional<std::string>(const std::string& message, const std::string& filter)>
            chooseFile;
        // Merge, Replace or Cancel (nothing) for the file of that name.
        std::function<std::optional<SettingsFile::Mode>(const std::string& fileName)> askMode;
        // A modal message with one "OK" button.
        std::function<void(const std::string& title, const std::string& text)> alert;
        // The same with the warning icon, for what failed.
        std::function<void(const std::string& title, const std::string& text)> warn;
        // Runs slow reading off the main thread; its completion comes back through `main`.
        std::function<void(std::function<void()>)> background;
        std::shared_ptr<MainExecutor> main;
        // Writes an export's bytes to the file atomically, for its owner only; an error message
        // when it could not (fileio::writeAtomically when not given). Any thread.
        std::function<std::optional<std::string>(const std::string& path, const std::string& bytes)> write;
    };

    // A settings file larger than this is refused before it is read: the largest the settings
    // store keeps, so every file an export writes is taken back.
    static constexpr std::size_t maxImportBytes = DefaultsStore::maxFileBytes;

    SettingsFileCommands(SettingsStore& store, Dialogs dialogs, std::optional<std::string> appVersion,
                         std::shared_ptr<const Clock> clock, std::shared_ptr<RandomSource> random);
    ~SettingsFileCommands();

    // Writes the settings as they are now to the file chosen; a failure is said once the writing
    // has ended. Of two exports to one file the later one is left on disk (one file however its
    // folder is named), and what an export cut short (a kill) left beside the file is removed. A
    // file in one of the program's own folders (ownFolders) or any folder inside one is refused,
    // whatever name it is reached by.
    void exportSettings();
    void importSettings();
    // The snippets are merged into the settings as they are when merging ends, so edits made
    // meanwhile are kept.
    void importAlfredSnippets();
    void importRaycastSnippets();

    // Why an export to `path` failed, in the user's language: the folder it could not be
    // written to ("~/…" below `home`).
    static std::string exportFailure(const std::string& path, const std::string& home);
    // Why an export to a file in `folder`, one of the program's own folders or inside one, is
    // refused, in the user's language ("~/…" below `home`).
    static std::string ownFolderRefusal(const std::string& folder, const std::string& home);
    // The folders whose files the program keeps, where an export never goes: the folder of the
    // settings file `settingsFile`, the usual settings folder and the data folder's places.
    static std::vector<std::string> ownFolders(const std::string& settingsFile);
    // The folders of each of them looked at, inside it included: far more than the program makes
    // (its models' folders), so that no folder of its own is left unknown.
    static constexpr std::size_t maxOwnFolders = 10'000;

    // The dialogs of the program: Qt file dialogs and message boxes.
    static Dialogs qtDialogs(std::shared_ptr<MainExecutor> main);
    // The question of askMode, not yet shown: "Merge" accepts, "Replace" is destructive.
    static std::unique_ptr<QMessageBox> modeQuestion(const std::string& fileName);

  private:
    using Merge = std::function<SettingsFile::Result(const TarvelloSettings& into, RandomSource& random)>;

    // A settings file read and checked off the main thread: its bytes, or why it cannot be
    // opened or is refused.
    struct ReadSettingsFile {
        std::shared_ptr<const std::string> bytes;
        std::optional<std::string> cannotOpen;
        std::optional<std::string> refused;
    };
    // The question and the merge for a file read, or why it cannot be imported.
    void importSettingsFile(const std::string& path, const ReadSettingsFile& read);
    // Why a file larger than maxImportBytes is not read.
    static std::string tooLargeText();
    // Merges off the main thread into the record of then, and finishes the import; a
    // failure is shown under the title.
    void mergeOffMainThread(Merge merge, const std::string& failureTitle);
    // Stores a changed record (prepared off the main thread) and, once it is written, shows the
    // summary, or the write's failure under the title (the record is then not kept); shows
    // nothing when the store refuses the record (it tells why itself).
    void finishImport(SettingsFile::Result result, PreparedSettings prepared,
                      const std::string& failureTitle);

    SettingsStore& store_;
    Dialogs dialogs_;
    std::optional<std::string> appVersion_;
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<RandomSource> random_;
    std::shared_ptr<std::mutex> randomLock_;
    std::shared_ptr<NewestWrite> exports_;
    std::vector<std::string> ownFolders_;
    // Readings that finish after the commands are gone go nowhere.
    std::shared_ptr<SettingsFileCommands*> self_;
};

} // namespace tarvello
