#include "Platform/QtPasteboard.h"

#include "Platform/ClipboardTypes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QStringList>

namespace tarvello {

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
        if (!ClipboardTypes::isSelectionTarget(format.toStdString())) types.push_back(format.toStdString());
    return types;
}

} // namespace tarvello
