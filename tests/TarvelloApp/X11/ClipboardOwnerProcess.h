#pragma once
// Another program (tarvello_clipboard_owner) that owns the clipboard until it is told to
// quit or the object goes away: what "a copy in another program" is in the X11 tests.

#include "TarvelloApp/Support/QtTestApp.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tarvello::testing {

class ClipboardOwnerProcess {
  public:
    // The arguments of the owner program: the text first, then its options. With `launchedFrom`
    // a desktop file's path, it runs as a launcher starts a program from that file
    // (GIO_LAUNCHED_DESKTOP_FILE, and GIO_LAUNCHED_DESKTOP_FILE_PID naming its own process).
    explicit ClipboardOwnerProcess(const QStringList& arguments, const QString& launchedFrom = {}) {
        if (launchedFrom.isEmpty()) {
            process_.start(QStringLiteral(TARVELLO_CLIPBOARD_OWNER), arguments);
        } else {
            // The shell's own process number is the program's: exec keeps it.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), launchedFrom);
            process_.setProcessEnvironment(environment);
            process_.start(
                QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec \"$0\" \"$@\""),
                            QStringLiteral(TARVELLO_CLIPBOARD_OWNER)} +
                    arguments);
        }
        awaitReady();
    }
    // The owner program started by another one: `program` (an absolute path) with `arguments`
    // that have it run the owner in the end (env, a shell, a script).
    ClipboardOwnerProcess(const QString& program, const QStringList& arguments) {
        process_.start(program, arguments);
        awaitReady();
    }
    ~ClipboardOwnerProcess() { quit(); }
    ClipboardOwnerProcess(const ClipboardOwnerProcess&) = delete;
    ClipboardOwnerProcess& operator=(const ClipboardOwnerProcess&) = delete;

    // Ends the other program; no X event is handled meanwhile.
    void quit() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(waitLimitMs)) process_.kill();
        process_.waitForFinished(waitLimitMs);
    }
    // The program started and owns the clipboard (with --copy-on-input: is about to).
    bool ready() const { return ready_; }
    // With --copy-on-input: has it take the clipboard now; true once it has.
    bool copyNow() {
        process_.write("\n");
        if (!process_.waitForBytesWritten(waitLimitMs)) return false;
        for (;;) {
            if (process_.canReadLine()) {
                if (process_.readLine().startsWith("copied")) return true;
                continue;
            }
            if (!process_.waitForReadyRead(waitLimitMs)) return false;
        }
    }
    // Its window (0 without --window-class) and its process.
    std::uint32_t window() const { return static_cast<std::uint32_t>(window_); }
    qint64 processId() const { return process_.processId(); }
    // Waits at most `milliseconds` for the program to end on its own.
    bool ends(int milliseconds) {
        return process_.state() == QProcess::NotRunning || process_.waitForFinished(milliseconds);
    }
    // How it ended: a signal, or its exit code.
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }

  private:
    void awaitReady() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(waitLimitMs)) return;
        const QByteArray line = process_.readLine();
        ready_ = line.startsWith("ready");
        window_ = line.mid(6).trimmed().toULong();
    }

    QProcess process_;
    bool ready_ = false;
    unsigned long window_ = 0;
};

} // namespace tarvello::testing
