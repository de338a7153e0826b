#pragma once
// A JPEG of one colour carrying a megabyte of comments (sixteen of 60,000 letters), which the
// toolkit reads as the image's text.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace tarvello::testing {

inline QByteArray commentedJpeg(QRgb colour) {
    QImage source(40, 40, QImage::Format_RGB32);
    source.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    for (int i = 0; i < 16; ++i)
        writer.setText(QStringLiteral("Note%1").arg(i), QString(60000, QLatin1Char('x')));
    return writer.write(source) ? jpeg : QByteArray();
}

} // namespace tarvello::testing
