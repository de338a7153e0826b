#include "Platform/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QSet>
#include <QStringList>

namespace tarvello {
namespace {

// Conversion targets of the X11 selection protocol, which Qt lists among the formats of another
// program's copy although they are no content types.
bool isSelectionTarget(const QString& format) {
    static const QSet<QString> targets{"TARGETS", "MULTIPLE",         "TIMESTAMP",      "SAVE_TARGETS",
                                       "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY"};
    return targets.contains(format);
}

} // namespace

QtPasteboard::QtPasteboard() : context_(std::make_unique<QObject>()) {
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, context_.get(),
                     [this] { changed(); });
}

void QtPasteboard::changed() {
    // On X11 a notice about an earlier owner (say, one that just quit) can arrive after the
    // program's own write: while the program still owns the very content it counted, nothing
    // new is on the clipboard.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard()) {
        const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
        if (data && data == ownData_) return;
        ownData_ = data;
    } else {
        ownData_ = nullptr;
    }
    ++count_;
}

QtPasteboard::~QtPasteboard() = default;

std::optional<std::string> QtPasteboard::text() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

std::vector<std::string> QtPasteboard::types() const {
    std::vector<std::string> types;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) return types;
    for (const QString& format : data->formats())
        if (!isSelectionTarget(format)) types.push_back(format.toStdString());
    return types;
}

} // namespace tarvello
