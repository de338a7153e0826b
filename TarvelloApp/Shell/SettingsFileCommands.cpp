#include "Shell/SettingsFileCommands.h"

#include "Localization/Localization.h"
#include "Search/MainExecutor.h"
#include "SettingsFile/AlfredSnippets.h"
#include "SettingsFile/RaycastSnippets.h"
#include "SettingsFile/SettingsFileSummary.h"
#include "SettingsFile/SettingsPathTest.h"
#include "Shell/SettingsStore.h"
#include "Shell/WindowHost.h"
#include "Support/Clock.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>

#include <sys/stat.h>

namespace tarvello {

namespace {

constexpr std::size_t summaryLimit = 10;

QString qt(const std::string& s) { return QString::fromStdString(s); }

} // namespace

SettingsFileCommands::SettingsFileCommands(SettingsStore& store, Dialogs dialogs, std::optional<std::string> appVersion,
                                           std::shared_ptr<const Clock> clock, std::shared_ptr<RandomSource> random)
    : store_(store), dialogs_(std::move(dialogs)), appVersion_(std::move(appVersion)), clock_(std::move(clock)),
      random_(std::move(random)), self_(std::make_shared<SettingsFileCommands*>(this)) {}

SettingsFileCommands::~SettingsFileCommands() { self_.reset(); }

void SettingsFileCommands::exportSettings() {
    const auto path = dialogs_.chooseSaveFile(l10n::tr("Choose where to save your Tarvello settings"),
                                              std::string(SettingsFile::suggestedFileName));
    if (!path) return;
    const std::string bytes = SettingsFile::exportSettings(store_.settings(), appVersion_, clock_->now());
    // Snippets often hold private text: the file is for its owner only.
    if (const auto error = fileio::writeAtomically(*path, bytes, 0600))
        dialogs_.alert(l10n::tr("Tarvello could not save the settings file"), *error);
}

void SettingsFileCommands::importSettings() {
    const auto path = dialogs_.chooseFile(l10n::tr("Choose a Tarvello settings file"), "JSON (*.json)");
    if (!path) return;
    const std::string cantOpen = l10n::tr("Tarvello could not open the settings file");
    struct stat info {};
    if (::stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) > maxImportBytes) {
        dialogs_.alert(cantOpen, l10n::tr("The file is larger than 20 MB, too large to be a settings file."));
        return;
    }
    const std::optional<std::string> bytes = fileio::readRegularFileStart(*path, maxImportBytes + 1);
    if (!bytes) {
        dialogs_.alert(cantOpen, l10n::tr("The file could not be read."));
        return;
    }
    if (bytes->size() > maxImportBytes) {
        dialogs_.alert(cantOpen, l10n::tr("The file is larger than 20 MB, too large to be a settings file."));
        return;
    }
    const std::optional<SettingsFile::Mode> mode = dialogs_.askMode(paths::lastComponent(*path));
    if (!mode) return;
    try {
        finishImport(SettingsFile::read(*bytes, store_.settings(), *mode, SettingsPathTest::system(), *random_));
    } catch (const SettingsFile::ReadError& error) {
        dialogs_.alert(l10n::tr("Tarvello could not import these settings"), error.message());
    }
}

void SettingsFileCommands::importAlfredSnippets() {
    const auto path = dialogs_.chooseFile(l10n::tr("Choose an Alfred snippets file (.alfredsnippets)"),
                                          "Alfred snippets (*.alfredsnippets *.zip)");
    if (!path) return;
    // Reading and inflating the archive can take a while; the main thread stays free.
    dialogs_.background([weak = std::weak_ptr<SettingsFileCommands*>(self_), path = *path, main = dialogs_.main] {
        std::optional<AlfredSnippets::Entries> entries;
        std::string error;
        try {
            entries = AlfredSnippets::readEntries(path);
        } catch (const AlfredSnippets::ReadError& e) {
            error = e.message();
        }
        main->post([weak, entries = std::move(entries), error] {
            const auto self = weak.lock();
            if (!self) return;
            SettingsFileCommands& commands = **self;
            if (!entries) {
                commands.dialogs_.alert(l10n::tr("Tarvello could not import these snippets"), error);
                return;
            }
            commands.finishImport(AlfredSnippets::merge(*entries, commands.store_.settings(), *commands.random_));
        });
    });
}

void SettingsFileCommands::importRaycastSnippets() {
    const auto path = dialogs_.chooseFile(l10n::tr("Choose a Raycast snippets file (.json)"), "JSON (*.json)");
    if (!path) return;
    try {
        finishImport(RaycastSnippets::readFile(*path, store_.settings(), *random_));
    } catch (const RaycastSnippets::ReadError& error) {
        dialogs_.alert(l10n::tr("Tarvello could not import these snippets"), error.message());
    } catch (const std::system_error& error) {
        dialogs_.alert(l10n::tr("Tarvello could not import these snippets"), error.code().message());
    }
}

void SettingsFileCommands::finishImport(const SettingsFile::Result& result) {
    // A refused record was said by the store's listener; nothing of the file was kept.
    if (!(result.settings == store_.settings()) && !store_.setSettings(result.settings)) return;
    const SettingsFile::Summary summary = SettingsFile::summary(result, l10n::language(), summaryLimit);
    dialogs_.alert(summary.title, summary.body);
}

SettingsFileCommands::Dialogs SettingsFileCommands::qtDialogs(std::shared_ptr<MainExecutor> main) {
    Dialogs dialogs;
    dialogs.chooseSaveFile = [](const std::string& message, const std::string& name) -> std::optional<std::string> {
        QFileDialog dialog(nullptr, qt(message));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("JSON (*.json)"));
        dialog.setDefaultSuffix(QStringLiteral("json"));
        dialog.setDirectory(QDir::homePath());
        dialog.selectFile(qt(name));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    };
    dialogs.chooseFile = [](const std::string& message, const std::string& filter) -> std::optional<std::string> {
        QFileDialog dialog(nullptr, qt(message));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDirectory(QDir::homePath());
        dialog.setNameFilter(qt(filter));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    };
    dialogs.askMode = [](const std::string& fileName) -> std::optional<SettingsFile::Mode> {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tarvello"),
                        qt(l10n::trf("Import settings from “%@”?", {fileName})), QMessageBox::NoButton);
        box.setInformativeText(qt(l10n::tr(
            "Replace uses the file's shortcuts, preferences, folders, snippets and web searches instead of yours. "
            "Merge adds its folders, snippets and web searches to yours and keeps your shortcuts and preferences.")));
        QPushButton* merge = box.addButton(qt(l10n::tr("Merge")), QMessageBox::AcceptRole);
        QPushButton* replace = box.addButton(qt(l10n::tr("Replace")), QMessageBox::DestructiveRole);
        box.addButton(qt(l10n::tr("Cancel")), QMessageBox::RejectRole);
        box.setDefaultButton(merge);
        WindowHost::giveRoomForText(box);
        box.exec();
        if (box.clickedButton() == merge) return SettingsFile::Mode::merge;
        if (box.clickedButton() == replace) return SettingsFile::Mode::replace;
        return std::nullopt;
    };
    dialogs.alert = WindowHost::alert;
    dialogs.background = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
    dialogs.main = std::move(main);
    return dialogs;
}

} // namespace tarvello
