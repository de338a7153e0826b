#pragma once
// Another program (tarvello_xcb_clipboard_owner) that owns the clipboard in the way its options
// say, ordinary or hostile, and tells of every request it got and how it answered it.

#include "TarvelloApp/Support/QtTestApp.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace tarvello::testing {

class XcbClipboardOwnerProcess {
  public:
    XcbClipboardOwnerProcess(const QString& text, const QString& windowClass,
                             const QStringList& options = {}) {
        process_.start(QStringLiteral(TARVELLO_XCB_CLIPBOARD_OWNER),
                       QStringList{text, windowClass} + options);
        const QByteArray line = nextLine();
        ready_ = line.startsWith("ready");
        window_ = line.mid(6).toUInt();
    }
    ~XcbClipboardOwnerProcess() { finish(); }
    XcbClipboardOwnerProcess(const XcbClipboardOwnerProcess&) = delete;
    XcbClipboardOwnerProcess& operator=(const XcbClipboardOwnerProcess&) = delete;

    // It started (and, unless told to wait, owns the clipboard).
    bool ready() const { return ready_; }
    std::uint32_t window() const { return window_; }
    // True once a request for `target` reached it (with --stall it holds back the answer).
    bool asked(const QByteArray& target) { return nextLine().startsWith("asked " + target + " by "); }
    // Whether a request for `target` has reached it by now, without waiting (for a test whose
    // main thread must go on handling its events meanwhile).
    bool askedByNow(const QByteArray& target) {
        while (process_.canReadLine())
            lines_.push_back(process_.readLine().trimmed());
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const QByteArray& line) { return line.startsWith("asked " + target + " by "); });
    }
    // With --stall: gives the answer held back.
    void answer() {
        process_.write("\n");
        process_.waitForBytesWritten(waitLimitMs);
    }
    // With --take-on-input: has it take the clipboard now; true once it has.
    bool takeNow() {
        answer();
        for (QByteArray line = nextLine(); !line.isEmpty(); line = nextLine())
            if (line == "took") return true;
        return false;
    }
    // Ends it; every line it printed.
    const QList<QByteArray>& finish() {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(waitLimitMs)) process_.kill();
            process_.waitForFinished(waitLimitMs);
            while (process_.canReadLine())
                lines_.push_back(process_.readLine().trimmed());
        }
        return lines_;
    }
    // Ends it; whether a window of `windowClass` answered any request with content.
    bool servedFrom(const QByteArray& windowClass) {
        const auto& lines = finish();
        return std::any_of(lines.begin(), lines.end(), [&](const QByteArray& line) {
            return line.startsWith("served ") && line.endsWith(" by " + windowClass);
        });
    }

  private:
    QByteArray nextLine() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(waitLimitMs)) return {};
        lines_.push_back(process_.readLine().trimmed());
        return lines_.back();
    }

    QProcess process_;
    QList<QByteArray> lines_;
    bool ready_ = false;
    std::uint32_t window_ = 0;
};

} // namespace tarvello::testing
