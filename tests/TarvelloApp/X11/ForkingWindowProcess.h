#pragma once
// A program that goes to the background (tarvello_forking_window): its first process shows a
// window naming itself in _NET_WM_PID and leaves a child that keeps the window's connection.
// Its processes end with the object.

#include "Platform/Linux/ProcessState.h"
#include "TarvelloApp/X11/X11TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <chrono>

namespace tarvello::testing {

class ForkingWindowProcess {
  public:
    // `option` is one of the program's ("--collect-first", "--first-stays") or empty.
    ForkingWindowProcess(const QString& windowClass, const QString& option) {
        QStringList arguments{windowClass};
        if (!option.isEmpty()) arguments << option;
        process_.start(QStringLiteral(TARVELLO_FORKING_WINDOW), arguments);
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(waitLimitMs)) return;
        const QList<QByteArray> words = process_.readLine().trimmed().split(' ');
        if (words.size() != 4 || words[0] != "ready") return;
        window = words[1].toUInt();
        first = words[2].toLong();
        child = words[3].toLong();
    }
    ~ForkingWindowProcess() {
        process_.closeWriteChannel(); // every process of it reads the same input
        if (!process_.waitForFinished(waitLimitMs)) process_.kill();
        process_.waitForFinished(waitLimitMs);
        ended(child);
    }
    ForkingWindowProcess(const ForkingWindowProcess&) = delete;
    ForkingWindowProcess& operator=(const ForkingWindowProcess&) = delete;

    bool ready() const { return window != 0 && first > 0 && child > 0; }
    // Waits at most `limit` for the process (the first or the child) to end.
    static bool ended(long pid, std::chrono::milliseconds limit = waitLimit) {
        return waitUntil([pid] { return !ProcessState::runs(pid); }, limit);
    }

    xcb_window_t window = 0;
    long first = 0; // the process the window names
    long child = 0; // the one that keeps the window

  private:
    QProcess process_;
};

} // namespace tarvello::testing
