#pragma once
// The clipboard's text, and the MIME types it is offered in, read through an X11 connection of
// its own, beside Qt's: the selection is converted to TARGETS and to the first text target the
// owner lists (UTF8_STRING, text/plain;charset=utf-8, STRING, TEXT; all in turn where the owner
// gives no usable list) into a property of a hidden window of that connection, large values
// arriving in INCR chunks. Text is taken only from bytes of a text type (UTF-8, or STRING's
// Latin-1). A copy whose list names a marker of a private copy (x-kde-passwordManagerHint, the
// concealed type, …) is never asked for its text. Each request goes to whoever owns the
// clipboard when the server passes it on: requests carry a time at which the owner found at the
// start owned the clipboard, so that a later owner keeping the selection rules refuses them, and
// a reading of one owner's content watches the server's notices of owner changes (XFixes) from
// its first question to its last, asks nothing more once one came, and keeps nothing.
//
// An owner that does not answer in time is never harmed: the window it was asked to write to is
// kept (programs built on Xlib end when a window they write to is gone) and the next request goes
// out from a new window, so that a late answer is never taken for a later request's. Such a
// window is destroyed once the late answer has landed (and been thrown away unread) or the owner's
// window is gone; past `maximumRetired` of them the oldest goes. A later reading of the same copy
// (the same owner, no change of owner told of since) does not ask again what is still unanswered:
// it waits for the answer to the request already sent, from the window kept for it. So an owner
// slow on every request is not made to answer each try's request in turn, and an owner that hangs
// keeps one window however often it is read.
//
// Whatever bytes of a content a reading discards (the server's replies, chunks, conversions and
// the text itself, when it is not handed on) are wiped before their memory is freed, and so is
// what the connection's receive buffer last held: a password that a program ignoring the
// request's time handed over in place of the owner asked is never left in freed memory.
#include "Platform/ClipboardContentReader.h"
#include "Support/Wipe.h"

#include <xcb/xproto.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace tarvello {

class X11ClipboardTextReader final : public ClipboardContentReader {
  public:
    // Texts longer than this are not read.
    static constexpr std::size_t maximumBytes = 16u << 20;
    // Lists of more targets than this are not read: the text is asked for as where the owner
    // lists none. (Programs list a few dozen.)
    static constexpr std::size_t maximumTargets = 16384;
    // Windows kept for owners that have not answered yet.
    static constexpr std::size_t maximumRetired = 64;

    // Connects to `display` (an X11 display name, as in DISPLAY) at the first reading.
    explicit X11ClipboardTextReader(std::string display);
    // On the display of the program's own X11 connection; null when the program does not run
    // on X11.
    static std::unique_ptr<X11ClipboardTextReader> forThisSession();
    ~X11ClipboardTextReader() override;
    X11ClipboardTextReader(const X11ClipboardTextReader&) = delete;
    X11ClipboardTextReader& operator=(const X11ClipboardTextReader&) = delete;

    // The types are the owner's TARGETS as MIME types; only the text forms listed there are
    // asked for.
    std::optional<ClipboardContent> readContent(std::chrono::milliseconds limit) override;
    // Reads only while `owner` (a window) owns the clipboard from before the first request to
    // after the last; nothing at all where the server gives no notices of owner changes.
    ClipboardReading readContentOf(std::uint32_t owner, std::chrono::milliseconds limit) override;

    // For tests: runs on the reading's thread right before each request for a target (named as
    // in the owner's list) goes out, after the notices that came were looked at.
    std::function<void(std::string_view target)> beforeRequest;
    // For tests: the windows kept for owners that have not answered yet.
    std::size_t retiredWindows();

  private:
    struct Connection;
    // One conversion of the selection: `failed` when the connection broke (it is then closed)
    // or, in a reading of one owner's content, the owner changed; `tooLong` when the answer is
    // longer than asked for.
    // `late` when the owner did not answer whole in time.
    struct Conversion {
        enum class Outcome { failed, late, refused, tooLong, converted } outcome = Outcome::failed;
        wipe::WipedString bytes;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint8_t format = 0; // 8, 16 or 32 bits an item; 0 for chunks of different formats
    };
    bool connect();
    void disconnect();
    // Asks the server for notices of the clipboard's owner changing, where it gives them.
    static void watchOwner(Connection& x);
    // Connects when needed, drops stale events (noting the notices of owner changes among them)
    // and asks who owns the clipboard: the owner window
    // (none when nobody owns it); nothing when the connection failed. Changes of owner are
    // noted from then on, and the requests carry a time at which that owner held the clipboard.
    std::optional<xcb_window_t> begin(std::chrono::steady_clock::time_point deadline);
    // The server's time now; nothing when it did not tell in time (the connection is closed).
    std::optional<xcb_timestamp_t> serverTime(std::chrono::steady_clock::time_point deadline);
    // Whether `owner` still owns the clipboard and no change of owner was noted since begin().
    bool sameOwnerSinceBegin(xcb_window_t owner);
    // The types and text of the content of the owner begin() found; nothing when a conversion
    // failed.
    std::optional<ClipboardContent> readOwnersContent(std::chrono::steady_clock::time_point deadline);
    // The owner's answer for `target`, of at most `limit` bytes.
    Conversion convert(xcb_atom_t target, std::size_t limit, std::chrono::steady_clock::time_point deadline);
    // The text in the first of `targets` the owner converts (none when it refuses all); nothing
    // when a conversion failed (`late` tells whether it ran out of time).
    std::optional<std::optional<std::string>> readText(const std::vector<xcb_atom_t>& targets,
                                                       std::chrono::steady_clock::time_point deadline);
    // The text of an answer; nothing when it holds none.
    std::optional<std::string> textOf(Conversion& conversion) const;
    // Overwrites what the connection's receive buffer holds of the last answers.
    void scrubReceived();
    // The targets of interest an answer to TARGETS lists (indexes into the known ones), in its
    // order; nothing when it is no list of atoms.
    std::optional<std::vector<std::size_t>> offered(const Conversion& listed) const;

    // Whether the last conversion ran out of time.
    bool late_ = false;
    // Held by the reading that runs; one that cannot have it before its limit gives nothing.
    std::timed_mutex mutex_;
    std::string display_;
    std::unique_ptr<Connection> connection_;
};

} // namespace tarvello
