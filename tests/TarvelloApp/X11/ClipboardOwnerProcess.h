#pragma once
// Another program (tarvello_clipboard_owner) that owns the clipboard until it is told to
// quit or the object goes away: what "a copy in another program" is in the X11 tests.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tarvello::testing {

class ClipboardOwnerProcess {
  public:
    // The arguments of the owner program: the text first, then its options.
    explicit ClipboardOwnerProcess(const QStringList& arguments) {
        process_.start(QStringLiteral(TARVELLO_CLIPBOARD_OWNER), arguments);
        ready_ = process_.waitForReadyRead(10000) && process_.readAll().startsWith("ready");
    }
    ~ClipboardOwnerProcess() { quit(); }
    ClipboardOwnerProcess(const ClipboardOwnerProcess&) = delete;
    ClipboardOwnerProcess& operator=(const ClipboardOwnerProcess&) = delete;

    // Ends the other program; no X event is handled meanwhile.
    void quit() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }
    // The program started and owns the clipboard.
    bool ready() const { return ready_; }

  private:
    QProcess process_;
    bool ready_ = false;
};

} // namespace tarvello::testing
