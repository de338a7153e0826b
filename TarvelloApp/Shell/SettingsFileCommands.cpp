#include "Shell/SettingsFileCommands.h"

#include "Index/AppFolders.h"
#include "Localization/Localization.h"
#include "Platform/OutsideText.h"
#include "Search/MainExecutor.h"
#include "SettingsFile/AlfredSnippets.h"
#include "SettingsFile/MergeOffMainThread.h"
#include "SettingsFile/RaycastSnippets.h"
#include "SettingsFile/SettingsFileSummary.h"
#include "SettingsFile/SettingsPathTest.h"
#include "Shell/SettingsStore.h"
#include "Shell/WindowHost.h"
#include "Support/Clock.h"
#include "Support/DataFolder.h"
#include "Support/FileIO.h"
#include "Support/FileIdentity.h"
#include "Support/NewestWrite.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "Support/ReadFailureText.h"
#include "Support/Text.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>

#include <sys/stat.h>

#include <exception>

namespace tarvello {

namespace {

constexpr std::size_t summaryLimit = 10;
// Snippets often hold private text: an export is for its owner only.
constexpr mode_t exportMode = 0600;

QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

// What an import that failed shows: the reading rule's message (or why the file could not be
// read), in the user's language.
std::string failureMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SettingsFile::ReadError& e) {
        return e.message();
    } catch (const AlfredSnippets::ReadError& e) {
        return e.message();
    } catch (const RaycastSnippets::ReadError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace

SettingsFileCommands::SettingsFileCommands(SettingsStore& store, Dialogs dialogs,
                                           std::optional<std::string> appVersion,
                                           std::shared_ptr<const Clock> clock,
                                           std::shared_ptr<RandomSource> random)
    : store_(store), dialogs_(std::move(dialogs)), appVersion_(std::move(appVersion)),
      clock_(std::move(clock)), random_(std::move(random)), randomLock_(std::make_shared<std::mutex>()),
      exports_(std::make_shared<NewestWrite>()), ownFolders_(ownFolders(store.filePath())),
      self_(std::make_shared<SettingsFileCommands*>(this)) {
    // Dialogs without their own warning say failures as any other alert.
    if (!dialogs_.warn) dialogs_.warn = dialogs_.alert;
    if (!dialogs_.write)
        dialogs_.write = [](const std::string& path, const std::string& bytes) {
            return fileio::writeAtomically(path, bytes, exportMode);
        };
}

SettingsFileCommands::~SettingsFileCommands() {
    self_.reset();
}

void SettingsFileCommands::exportSettings() {
    const auto path = dialogs_.chooseSaveFile(l10n::tr("Choose where to save your Tarvello settings"),
                                              // Translators: The name the save dialog suggests for
                                              // an exported settings file.
                                              l10n::tr("Tarvello Settings.json"));
    if (!path) return;
    // Building and writing the file of a large record take seconds: both happen off the main
    // thread, on a copy of the record (its lists shared, not copied). Exports to one file may
    // then run side by side: the one asked for last is the one left on disk.
    dialogs_.background([weak = std::weak_ptr<SettingsFileCommands*>(self_), path = *path,
                         turn = exports_->ask(*path), exports = exports_, write = dialogs_.write,
                         settings = store_.settings(), appVersion = appVersion_, now = clock_->now(),
                         home = paths::homeFolder(), ownFolders = ownFolders_, main = dialogs_.main] {
        std::string reason;
        try {
            // The program's own files are never replaced: the settings file, the databases (whose
            // locks a write beside them would not respect), the clipboard history, … The folder
            // is told by what it is, so a link or a bind mount of it, or of a folder inside it,
            // is no way round.
            std::vector<fileidentity::Identity> own;
            for (const std::string& folder : ownFolders)
                for (const fileidentity::Identity& identity :
                     fileidentity::ofFolderAndBelow(folder, maxOwnFolders))
                    own.push_back(identity);
            if (fileidentity::within(paths::parent(path), own)) {
                reason = ownFolderRefusal(paths::parent(path), home);
            } else {
                const std::string bytes = SettingsFile::exportSettings(settings, appVersion, now);
                exports->run(turn, [&] {
                    // No other export to the file runs now: a temporary file of one that a kill
                    // cut short goes (it holds part of a record).
                    fileio::removeUnfinishedWrites(path, exportMode);
                    if (write(path, bytes)) reason = exportFailure(path, home);
                });
            }
        } catch (const std::exception& e) {
            reason = e.what(); // such as running out of memory; nothing replaced the file
        }
        // Success shows nothing: the file is where the user chose.
        if (reason.empty()) return;
        main->post([weak, reason = std::move(reason)] {
            if (const auto self = weak.lock())
                (**self).dialogs_.warn(l10n::tr("Tarvello could not save the settings file"), reason);
        });
    });
}

std::string SettingsFileCommands::exportFailure(const std::string& path, const std::string& home) {
    // The system's reason names the file beside which a temporary one could not be made, in
    // English, and can mislead ("No such file or directory" for a folder that exists but takes
    // no files): the folder is what the user chose and can change.
    // Translators: Why a settings export failed. The argument is the folder chosen for the file.
    return l10n::trf("Tarvello cannot write to the folder %@. Choose another folder.",
                     {paths::abbreviateHome(paths::parent(path), home)});
}

std::string SettingsFileCommands::ownFolderRefusal(const std::string& folder, const std::string& home) {
    // Translators: Why a settings export was refused. The argument is the folder chosen for the
    // file, one where Tarvello keeps its own files (its settings, index, clipboard history).
    return l10n::trf("The folder %@ holds Tarvello's own files, which the settings file could replace. "
                     "Choose another folder.",
                     {paths::abbreviateHome(folder, home)});
}

std::vector<std::string> SettingsFileCommands::ownFolders(const std::string& settingsFile) {
    std::vector<std::string> folders = {paths::parent(settingsFile),
                                        paths::parent(DefaultsStore::defaultPath())};
    for (std::string& place :
         datafolder::places(datafolder::currentEnvironment(), appFolders::folderName(std::nullopt)))
        folders.push_back(std::move(place));
    return folders;
}

void SettingsFileCommands::importSettings() {
    const auto path = dialogs_.chooseFile(l10n::tr("Choose a Tarvello settings file"),
                                          l10n::trf("JSON files (%@)", {"*.json"}));
    if (!path) return;
    struct stat info {};
    if (::stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) > maxImportBytes) {
        dialogs_.warn(l10n::tr("Tarvello could not open the settings file"), tooLargeText());
        return;
    }
    // Reading, parsing and merging a large file take a while: all of it happens off the
    // main thread, which only asks the question and applies the result. The file is read and
    // checked before the question: one that will be refused is said to be at once.
    dialogs_.background([weak = std::weak_ptr<SettingsFileCommands*>(self_), path = *path,
                         main = dialogs_.main] {
        auto read = std::make_shared<ReadSettingsFile>();
        auto bytes = fileio::readRegularFile(path, maxImportBytes + 1);
        if (const auto* failure = std::get_if<fileio::ReadFailure>(&bytes)) {
            read->cannotOpen = readFailureText(*failure);
        } else if (std::get<std::string>(bytes).size() > maxImportBytes) {
            read->cannotOpen = tooLargeText();
        } else {
            try {
                SettingsFile::check(std::get<std::string>(bytes));
                read->bytes = std::make_shared<const std::string>(std::move(std::get<std::string>(bytes)));
            } catch (const SettingsFile::ReadError& e) {
                read->refused = e.message();
            } catch (const std::exception& e) {
                read->refused = e.what(); // such as running out of memory
            }
        }
        main->post([weak, path, read] {
            if (const auto self = weak.lock()) (**self).importSettingsFile(path, *read);
        });
    });
}

std::string SettingsFileCommands::tooLargeText() {
    return l10n::tr("The file is larger than 32 MB, too large to be a settings file.");
}

void SettingsFileCommands::importSettingsFile(const std::string& path, const ReadSettingsFile& read) {
    if (read.cannotOpen) {
        dialogs_.warn(l10n::tr("Tarvello could not open the settings file"), *read.cannotOpen);
        return;
    }
    const std::string cannotImport = l10n::tr("Tarvello could not import these settings");
    if (read.refused) {
        dialogs_.warn(cannotImport, *read.refused);
        return;
    }
    const std::optional<SettingsFile::Mode> mode = dialogs_.askMode(paths::lastComponent(path));
    if (!mode) return;
    mergeOffMainThread(
        [bytes = read.bytes, mode = *mode](const TarvelloSettings& into, RandomSource& random) {
            return SettingsFile::read(*bytes, into, mode, SettingsPathTest::system(), random);
        },
        cannotImport);
}

void SettingsFileCommands::importAlfredSnippets() {
    const auto path = dialogs_.chooseFile(l10n::tr("Choose an Alfred snippets file (.alfredsnippets)"),
                                          l10n::trf("Alfred snippets (%@)", {"*.alfredsnippets *.zip"}));
    if (!path) return;
    // The archive is read once; a merge run again reads the entries already read.
    auto entries = std::make_shared<std::optional<AlfredSnippets::Entries>>();
    mergeOffMainThread(
        [entries, path = *path](const TarvelloSettings& into, RandomSource& random) {
            if (!*entries) *entries = AlfredSnippets::readEntries(path);
            return AlfredSnippets::merge(**entries, into, random);
        },
        l10n::tr("Tarvello could not import these snippets"));
}

void SettingsFileCommands::importRaycastSnippets() {
    const auto path = dialogs_.chooseFile(l10n::tr("Choose a Raycast snippets file (.json)"),
                                          l10n::trf("JSON files (%@)", {"*.json"}));
    if (!path) return;
    using Snippets = std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>>;
    auto snippets = std::make_shared<std::optional<Snippets>>();
    mergeOffMainThread(
        [snippets, path = *path](const TarvelloSettings& into, RandomSource& random) {
            if (!*snippets) *snippets = RaycastSnippets::fileSnippets(path);
            return SettingsFile::addSnippets(**snippets, into, random);
        },
        l10n::tr("Tarvello could not import these snippets"));
}

void SettingsFileCommands::mergeOffMainThread(Merge merge, const std::string& failureTitle) {
    const std::weak_ptr<SettingsFileCommands*> weak = self_;
    SettingsFile::MergeJob job;
    job.background = dialogs_.background;
    job.main = dialogs_.main;
    job.current = [weak]() -> const TarvelloSettings* {
        const auto self = weak.lock();
        return self ? &(**self).store_.settings() : nullptr;
    };
    // One import waits for the other without holding the main thread, and is merged again into
    // the record the first left when that changed it.
    job.whenReady = [weak](std::function<void()> step) {
        if (const auto self = weak.lock()) (**self).store_.whenNoImport(std::move(step));
    };
    // Merges of two imports may run at once; the random source serves one at a time.
    job.merge = [merge = std::move(merge), random = random_,
                 lock = randomLock_](const TarvelloSettings& into) {
        const std::lock_guard hold(*lock);
        return merge(into, *random);
    };
    // Encoding the merged record and checking its size take a while too.
    job.prepare = [](const SettingsFile::Result& result) -> std::shared_ptr<void> {
        return std::make_shared<PreparedSettings>(SettingsStore::prepare(result.settings));
    };
    job.applyPrepared = [weak, failureTitle](SettingsFile::Result result, std::shared_ptr<void> prepared) {
        if (const auto self = weak.lock())
            (**self).finishImport(std::move(result),
                                  std::move(*std::static_pointer_cast<PreparedSettings>(prepared)),
                                  failureTitle);
    };
    job.failed = [weak, failureTitle](std::exception_ptr error) {
        if (const auto self = weak.lock()) (**self).dialogs_.warn(failureTitle, failureMessage(error));
    };
    SettingsFile::mergeOffMainThread(std::move(job));
}

void SettingsFileCommands::finishImport(SettingsFile::Result result, PreparedSettings prepared,
                                        const std::string& failureTitle) {
    auto summary = std::make_shared<const SettingsFile::Summary>(
        SettingsFile::summary(result, l10n::language(), summaryLimit));
    if (result.settings == store_.settings()) {
        dialogs_.alert(summary->title, summary->body);
        return;
    }
    // The summary waits for the write: an import that could not be saved is not kept, and says
    // why instead. A refused record was said by the store's listener; nothing of the file was kept.
    const std::weak_ptr<SettingsFileCommands*> weak = self_;
    store_.setPrepared(std::move(prepared),
                       [weak, summary, failureTitle](const std::optional<std::string>& failure) {
                           const auto self = weak.lock();
                           if (!self) return;
                           if (failure)
                               (**self).dialogs_.warn(failureTitle, *failure);
                           else
                               (**self).dialogs_.alert(summary->title, summary->body);
                       });
}

std::unique_ptr<QMessageBox> SettingsFileCommands::modeQuestion(const std::string& fileName) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Tarvello"), QString(),
                                             QMessageBox::NoButton, WindowHost::dialogParent());
    // The file's name is the user's or a sender's: shown as written, on the title's one line.
    OutsideText::setTexts(
        *box, l10n::trf("Import settings from “%@”?", {text::shownOnOneLine(fileName)}),
        l10n::tr(
            "Replace uses the file's shortcuts, preferences, clipboard history settings, folders to search, "
            "left-out folders, hidden results, snippets, aliases, web searches and last-row searches "
            "instead of yours; clipboard history stays as protected as it is now. Merge adds the file's "
            "folders to search, left-out folders, hidden results, snippets, aliases, web searches, "
            "last-row searches and apps that clipboard history ignores to yours, and keeps your "
            "shortcuts, preferences and other clipboard history settings."));
    QPushButton* merge = box->addButton(qt(l10n::tr("Merge")), QMessageBox::AcceptRole);
    box->addButton(qt(l10n::tr("Replace")), QMessageBox::DestructiveRole);
    box->addButton(qt(l10n::tr("Cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(merge);
    WindowHost::giveRoomForText(*box);
    return box;
}

SettingsFileCommands::Dialogs SettingsFileCommands::qtDialogs(std::shared_ptr<MainExecutor> main) {
    Dialogs dialogs;
    dialogs.chooseSaveFile = [](const std::string& message,
                                const std::string& name) -> std::optional<std::string> {
        QFileDialog dialog(WindowHost::dialogParent(), qt(message));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(qt(l10n::trf("JSON files (%@)", {"*.json"})));
        dialog.setDefaultSuffix(QStringLiteral("json"));
        dialog.setDirectory(QDir::homePath());
        dialog.selectFile(qt(name));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    };
    dialogs.chooseFile = [](const std::string& message,
                            const std::string& filter) -> std::optional<std::string> {
        QFileDialog dialog(WindowHost::dialogParent(), qt(message));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDirectory(QDir::homePath());
        dialog.setNameFilter(qt(filter));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    };
    dialogs.askMode = [](const std::string& fileName) -> std::optional<SettingsFile::Mode> {
        const auto box = modeQuestion(fileName);
        box->exec();
        if (!box->clickedButton()) return std::nullopt;
        switch (box->buttonRole(box->clickedButton())) {
        case QMessageBox::AcceptRole:
            return SettingsFile::Mode::merge;
        case QMessageBox::DestructiveRole:
            return SettingsFile::Mode::replace;
        default:
            return std::nullopt;
        }
    };
    dialogs.alert = WindowHost::alert;
    dialogs.warn = WindowHost::warn;
    dialogs.background = [](std::function<void()> work) {
        QThreadPool::globalInstance()->start(std::move(work));
    };
    dialogs.main = std::move(main);
    return dialogs;
}

} // namespace tarvello
