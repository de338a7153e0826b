// A second X client for the X11 tests: puts one text on the clipboard, offered also in the
// extra types given as TYPE=VALUE arguments, prints "ready" and its window's id and keeps
// owning the clipboard until its standard input closes (or the X server ends its connection,
// after which it exits at once, as Qt programs do). With --window-class=CLASS it first shows a
// window of that class, as a program the user copies in has; without, it has no window at
// all. The window's properties can be made those of other programs: --no-pid leaves out
// _NET_WM_PID (as ImageMagick's display and many older X programs do), --pid=N names process N
// in it instead of its own (as a sandboxed program or a wrapper may, or any program that
// lies), --client-machine=HOST says it runs on another machine. With --copy-on-input it takes
// the clipboard only once a line arrives on its standard input, and then prints "copied". With
// --spin it hangs once it said "ready", as a program caught in a loop: it burns the processor
// and never handles an event again, nor notices that its connection was closed.
//
//   tarvello_clipboard_owner TEXT [--window-class=CLASS] [--no-pid | --pid=N] [--client-machine=HOST]
//                            [--copy-on-input] [--spin] [TYPE=VALUE]...

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr,
                     "usage: tarvello_clipboard_owner TEXT [--window-class=CLASS] [--no-pid | --pid=N] "
                     "[--client-machine=HOST] [--copy-on-input] [--spin] [TYPE=VALUE]...\n");
        return 2;
    }
    const QString windowClassOption = QStringLiteral("--window-class=");
    const QString machineOption = QStringLiteral("--client-machine=");
    const QString pidOption = QStringLiteral("--pid=");
    QWindow window;
    bool withWindow = false, withoutPid = false, copyOnInput = false, spin = false;
    std::uint32_t claimedPid = 0;
    QString machine;
    auto* data = new QMimeData;
    data->setText(arguments.at(1));
    for (int i = 2; i < arguments.size(); ++i) {
        const QString& pair = arguments.at(i);
        if (pair.startsWith(windowClassOption)) {
            // The class part of the window's WM_CLASS is the application's name.
            QGuiApplication::setApplicationName(pair.mid(windowClassOption.size()));
            withWindow = true;
            continue;
        }
        if (pair == QStringLiteral("--no-pid")) {
            withoutPid = true;
            continue;
        }
        if (pair == QStringLiteral("--copy-on-input")) {
            copyOnInput = true;
            continue;
        }
        if (pair == QStringLiteral("--spin")) {
            spin = true;
            continue;
        }
        if (pair.startsWith(pidOption)) {
            claimedPid = pair.mid(pidOption.size()).toUInt();
            continue;
        }
        if (pair.startsWith(machineOption)) {
            machine = pair.mid(machineOption.size());
            continue;
        }
        const auto equals = pair.indexOf('=');
        if (equals <= 0) continue;
        data->setData(pair.left(equals), pair.mid(equals + 1).toUtf8());
    }
    unsigned long windowId = 0;
    if (withWindow) {
        window.resize(120, 80);
        window.show();
        windowId = static_cast<unsigned long>(window.winId());
        auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (c) {
            const auto id = static_cast<xcb_window_t>(windowId);
            if (withoutPid) xcb_delete_property(c, id, atom(c, "_NET_WM_PID"));
            if (claimedPid != 0)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                                    32, 1, &claimedPid);
            if (!machine.isEmpty()) {
                const std::string host = machine.toStdString();
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING,
                                    8, static_cast<std::uint32_t>(host.size()), host.data());
            }
            // A round trip: the server has carried out the changes before "ready" is said.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
    }
    // Qt asks the server who owns the clipboard after taking it: it does once this returns.
    if (!copyOnInput) QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.quit();
            return;
        }
        if (!copyOnInput) return;
        copyOnInput = false;
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        std::printf("copied\n");
        std::fflush(stdout);
    });
    std::printf("ready %lu\n", windowId);
    std::fflush(stdout);
    for (volatile unsigned long turn = 0; spin; turn = turn + 1) {
    }
    const int status = app.exec();
    if (copyOnInput) delete data; // never handed to the clipboard
    return status;
}
