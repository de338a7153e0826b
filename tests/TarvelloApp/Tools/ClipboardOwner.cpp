// A second X client for the clipboard tests: puts one text on the clipboard, offered also in
// the extra types given as TYPE=VALUE arguments, prints "ready" and keeps owning the clipboard
// until its standard input closes. With --window-class=CLASS it first shows a window of that
// class, as a program the user copies in has; without, it has no window at all.
//
//   tarvello_clipboard_owner TEXT [--window-class=CLASS] [TYPE=VALUE]...

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: tarvello_clipboard_owner TEXT [--window-class=CLASS] [TYPE=VALUE]...\n");
        return 2;
    }
    const QString windowClassOption = QStringLiteral("--window-class=");
    QWindow window;
    auto* data = new QMimeData;
    data->setText(arguments.at(1));
    for (int i = 2; i < arguments.size(); ++i) {
        const QString& pair = arguments.at(i);
        if (pair.startsWith(windowClassOption)) {
            // The class part of the window's WM_CLASS is the application's name.
            QGuiApplication::setApplicationName(pair.mid(windowClassOption.size()));
            window.resize(120, 80);
            window.show();
            continue;
        }
        const auto equals = pair.indexOf('=');
        if (equals <= 0) continue;
        data->setData(pair.left(equals), pair.mid(equals + 1).toUtf8());
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
