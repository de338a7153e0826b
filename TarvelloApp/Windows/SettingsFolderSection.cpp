// The section "Folders" of the settings window.

#include "Windows/SettingsView.h"

#include "Localization/Localization.h"
#include "Platform/Linux/LinuxApplicationFolders.h"
#include "Platform/OutsideText.h"
#include "Platform/PathTest.h"
#include "Shell/SettingsStore.h"
#include "Support/Paths.h"
#include "Windows/FormParts.h"
#include "Windows/ListRows.h"
#include "Windows/SetupBindings.h"
#include "Windows/VisibleRows.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvello {

using FormParts::caption;
using FormParts::text;

namespace {

QString format(const char* english, const std::string& value) {
    return QString::fromStdString(l10n::trf(english, {value}));
}

// A stored path as the rows show it: monospaced, plain text, shortened in the middle when it
// is long. A description of application folders is words: the interface font, wrapped.
QLabel* pathLabel(const QString& shown, bool secondary, bool path) {
    auto* label = secondary ? caption(QString()) : new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(!path);
    if (path) {
        label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        label->setText(QFontMetrics(label->font()).elidedText(shown, Qt::ElideMiddle, 380));
    } else {
        label->setText(shown);
    }
    // Never wider than the room the row leaves it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setToolTip(OutsideText::toolTip(shown));
    return label;
}

// Rows of one list of texts, each with a button that removes every entry equal to its own.
// The row reads `line` and its button is named after `named`; the stored entry is removed as
// it is stored. `path`: the line shows a path (monospaced, shortened), not words.
ListRows::Row textRow(SettingsStore& store, SharedList<std::string> TarvelloSettings::*list,
                      const std::string& entry, const QString& line, bool secondary, const char* button,
                      const char* accessible, const std::string& named, bool path) {
    // Two entries may read alike ("~/a" and "/home/ann/a"): the key holds the stored one too.
    return {QString::fromStdString(entry) + QChar(0) + line,
            [&store, list, entry, line, secondary, button, accessible, named, path](QWidget* parent) {
                auto* remove = FormParts::button(text(button), [&store, list, entry] {
                    store.update(
                        [list, entry](TarvelloSettings& s) { SetupBindings::removeAll(s.*list, entry); });
                });
                remove->setAccessibleName(format(accessible, named));
                return listRow(parent, {pathLabel(line, secondary, path)}, remove);
            }};
}

} // namespace

void SettingsView::buildFolders() {
    QGroupBox* box = section("Folders");
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    boundSwitch(
        column, "Search my whole home folder (everything except the Trash and hidden items)",
        [](const TarvelloSettings& s) { return SetupBindings::folderTicked(s, "~"); },
        [](TarvelloSettings& s, bool on) { return SetupBindings::setFolder(s, "~", on); });
    column->addWidget(
        caption(text("Always skipped: hidden files and folders, build folders inside software "
                     "projects, caches such as node_modules, and anything named in \u201CLeave a "
                     "folder out\u201D. Use \u201CWhy isn't a file found?\u201D to check one file."),
                box));
    // The folders to search, then the hidden results and the left-out folders. The last two
    // grow with the user's choices and a settings file may bring thousands: their rows, one line
    // each, are made only in view. A folder's description may take several lines.
    auto* rows = new QWidget(box);
    rows->setObjectName(QStringLiteral("FolderRows"));
    auto* stack = new QVBoxLayout(rows);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(VisibleRows::spacing);
    auto* folders = new ListRows(rows);
    stack->addWidget(folders);
    auto* leftOut = new VisibleRows(rows);
    leftOut->setObjectName(QStringLiteral("HiddenAndLeftOutRows"));
    stack->addWidget(leftOut);
    column->addWidget(rows);
    refreshers_.push_back([this, folders, leftOut, hiddenShown = SharedList<std::string>(),
                           excludedShown = SharedList<std::string>()](const TarvelloSettings& s) mutable {
        // Stored entries stay as they are; the rows show folders below home with "~" and the
        // portable application-folder names as what they stand for here, and a path on one line
        // that cannot turn itself around.
        const auto exists = [this](const std::string& folder) { return callbacks_.paths->exists(folder); };
        const auto shown = [this](const std::string& path) {
            return OutsideText::line(paths::abbreviateHome(path, callbacks_.home)).toStdString();
        };
        std::vector<ListRows::Row> made;
        for (const std::string& root : s.roots) {
            const auto described = callbacks_.applicationFolders->describe(root, exists);
            // A description names folders of the environment (XDG_DATA_DIRS) too.
            const std::string named = described ? OutsideText::line(*described).toStdString() : shown(root);
            made.push_back(textRow(store_, &TarvelloSettings::roots, root, QString::fromStdString(named),
                                   false, "Remove", "Remove folder %@", named, !described));
        }
        folders->setRows(std::move(made));

        if (s.hiddenResults.sharesWith(hiddenShown) && s.excludedPaths.sharesWith(excludedShown)) return;
        hiddenShown = s.hiddenResults;
        excludedShown = s.excludedPaths;
        // The row of the entry at `at`: the hidden results first, then the left-out folders.
        const auto row = [this, shown, hidden = hiddenShown, excluded = excludedShown](std::size_t at) {
            if (at < hidden.size())
                return textRow(store_, &TarvelloSettings::hiddenResults, hidden[at],
                               format("Hidden: %@", shown(hidden[at])), true, "Show Again",
                               "Show %@ in results again", shown(hidden[at]), true);
            const std::string& path = excluded[at - hidden.size()];
            return textRow(store_, &TarvelloSettings::excludedPaths, path, format("Left out: %@", shown(path)),
                           true, "Include Again", "Include %@ in the index again", shown(path), true);
        };
        leftOut->setRows({hiddenShown.size() + excludedShown.size(),
                          [row](std::size_t at) { return row(at).key; },
                          [row](std::size_t at, QWidget* parent) { return row(at).make(parent); }});
    });

    // Six buttons do not fit one line of this width: the folder choices, then the index tools.
    auto* choose = new QHBoxLayout;
    choose->addWidget(FormParts::button(text("Add a Folder\u2026"), callbacks_.addFolder, box));
    choose->addWidget(FormParts::button(text("Leave a Folder Out\u2026"), callbacks_.excludeFolder, box));
    choose->addStretch(1);
    column->addLayout(choose);
    auto* tools = new QHBoxLayout;
    tools->addWidget(FormParts::button(text("Why Isn't a File Found?\u2026"), callbacks_.diagnoseFile, box));
    tools->addStretch(1);
    tools->addWidget(FormParts::button(
        text("Check Index"), [this] { checkIndex(); }, box));
    tools->addWidget(FormParts::button(text("Rebuild Index"), callbacks_.rebuild, box));
    column->addLayout(tools);
    report_ = caption(QString(), box);
    report_->setObjectName(QStringLiteral("IndexReport"));
    report_->setVisible(false);
    column->addWidget(report_);
    column->addWidget(
        caption(text("Files whose names suggest secrets (.env, key files, names with password or "
                     "secret in them) are found by name only; nothing inside them is read."),
                box));
    status_ = caption(QString(), box);
    status_->setObjectName(QStringLiteral("StatusLine"));
    column->addWidget(status_);
}

} // namespace tarvello
