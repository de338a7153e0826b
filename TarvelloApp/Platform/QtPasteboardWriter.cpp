/*
 * Puts text on the clipboard, or empties it, through Qt. Nothing is counted here: the count is
 * read from the shared Pasteboard.
 */
#include "Platform/QtPasteboardWriter.h"

#include "Platform/Pasteboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace tarvello {

QtPasteboardWriter::QtPasteboardWriter(std::shared_ptr<Pasteboard> counter) : counter_(std::move(counter)) {}

std::int64_t QtPasteboardWriter::changeCount() const {
    return counter_->changeCount();
}

void QtPasteboardWriter::writeText(const std::string& text, const std::map<std::string, std::string>& extras) {
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    // The length is passed along, so bytes holding zeros are kept whole, and QByteArray copies
    // them, so the map need not outlive the call.
    for (const auto& [type, bytes] : extras)
        data->setData(QString::fromStdString(type), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // The clipboard takes the data; its change signal (and so the count) comes before this returns.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void QtPasteboardWriter::clear() {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

} // namespace tarvello
