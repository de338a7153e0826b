#pragma once
// The "user defaults": one JSON object in a file, shared by every part of the
// program, each key holding a plain JSON value. Written atomically with mode
// 0600 after every change. Only a regular file of at most maxFileBytes, holding one
// JSON object nested at most maxNesting deep with at most jsonbounds::maxElements values,
// whose indentation written back would not alone pass maxFileBytes (looked at before any
// document is built), is read; anything else under the name
// (a damaged file, a pipe, a folder) is set aside under a name of its own
// (".damaged-" and the time, never replacing an earlier copy) and the store starts
// empty. Its folder is kept private (0700). A change that would make a file the store
// would not read (larger, deeper or with more than maxElements values) is refused, so no
// change ever costs the stored values at the next start. Thread-safe.
//
// Each key is kept only as its lines of the pretty-printed file (a value asked for is read
// from them), so a change re-encodes only its own key, the size of the whole file is known
// without building it, and the store holds about the file's size: no document of the values
// beside it. The file is written from those lines piece by piece, never as one text.
// A large value can be prepared off the main thread (prepare) and then set in no more time
// than a swap in memory, or handed over still to be encoded (putLater): its file is written by
// the store's own writer thread, one write after another and always the newest values, so a
// later change is never overwritten on disk by an earlier one. flush() waits for that write;
// the store flushes when it is destroyed. The store keeps what the file holds of each key as of
// its last write that reached the disk, so a value kept only if written (putIfWritten) goes
// back to it when its write fails, before any write of another change can carry it.

#include "Support/Clock.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvello {

class DefaultsStore {
    // Each key's lines, the changes still to be encoded or written and the writer thread: what
    // the store keeps between calls (DefaultsStoreState.h, for the store's own files only).
    class State;

  public:
    static constexpr std::size_t maxFileBytes = 32 * 1024 * 1024;
    static constexpr std::size_t maxNesting = 64;
    // The most values a change may leave in the file: below what the reader takes, with room
    // for the few values a settings export adds, so an exported file imports again.
    static constexpr std::size_t maxElements = 999'000;

    // Writes the whole file text to the path; an error message when it could not.
    using FileWriter =
        std::function<std::optional<std::string>(const std::string& path, const std::string& text)>;

    // Why a change was not kept: the file with it would be larger than maxFileBytes or nested
    // deeper than maxNesting (the old value stays, in memory and in the file).
    struct TooLarge {
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    // Why a change kept in memory is not in the file: the write failed, and the file is as it
    // was before it (written whole or not at all).
    struct WriteFailed {
        std::string reason; // the system's, such as "… No space left on device"
        friend bool operator==(const WriteFailed&, const WriteFailed&) = default;
    };
    using Failure = std::variant<TooLarge, WriteFailed>;
    // Called once a write that holds a change has ended, on the thread that wrote (the writer
    // thread, or one in flush()): nothing when the file was written.
    using Written = std::function<void(const std::optional<WriteFailed>&)>;
    // Called once a change handed over to be encoded (putLater) has ended, on the thread that
    // wrote: nothing when it is in the file, TooLarge when it was refused (the old value stays),
    // WriteFailed when it is kept in memory but the write failed.
    using Ended = std::function<void(const std::optional<Failure>&)>;

    // A value with its lines of the file made: what set(Prepared) keeps without encoding.
    class Prepared {
      public:
        Prepared(Prepared&&) noexcept;
        Prepared& operator=(Prepared&&) noexcept;
        ~Prepared();

      private:
        friend class DefaultsStore;
        friend class State;
        Prepared() = default;
        std::string key_;
        std::shared_ptr<const std::string> lines_;
        std::size_t valueAt_ = 0; // where the value begins in lines_
        bool tooDeep_ = false;
        std::size_t elements_ = 0; // the values the value holds, itself included
    };

    // `path` is the JSON file; it need not exist yet. `clock` dates a copy set aside
    // (the system clock when null). `writer` writes the file (into a private folder,
    // atomically with mode 0600 when null). The temporary files a save cut short left beside
    // the file are removed first: the store is its file's one writer.
    explicit DefaultsStore(std::string path, std::shared_ptr<const Clock> clock = nullptr,
                           FileWriter writer = nullptr);
    DefaultsStore(DefaultsStore&& other) = delete;
    ~DefaultsStore();

    // $XDG_CONFIG_HOME/Tarvello/defaults.json.
    static std::string defaultPath();

    const std::string& path() const { return path_; }

    bool has(const std::string& key) const;
    // Copies the value into `out`; false when the key is missing.
    bool get(const std::string& key, nlohmann::json& out) const;
    // A value's JSON text as the file holds it, for a reader that builds no document of it all.
    struct Text {
        std::shared_ptr<const std::string> lines; // the key's lines, kept while the text is read
        std::size_t valueAt = 0;
        std::string_view value() const { return std::string_view(*lines).substr(valueAt); }
    };
    std::optional<Text> getText(const std::string& key) const;
    std::optional<std::string> getString(const std::string& key) const;
    std::optional<std::int64_t> getInt(const std::string& key) const;
    std::optional<double> getDouble(const std::string& key) const;
    std::optional<bool> getBool(const std::string& key) const;

    // Saves at once; the failure, when the change was refused or not written. A value the
    // file already holds, with every change on disk, writes nothing.
    std::optional<Failure> put(const std::string& key, const nlohmann::json& value);
    // Keeps a prepared value in memory, or refuses it as put() does; the file is written later on
    // the store's writer thread, and `written` (when given) says how that write ended. A value
    // the file already holds, with every change on disk, writes nothing (`written` is told so
    // at once).
    std::optional<TooLarge> put(Prepared prepared, Written written);
    // As put(prepared, written), for a value kept only once it is in the file: when the write
    // that first holds it fails, the key goes back to the value the file holds before any other
    // write is made (by this thread or another), and `written` is told only after that. A newer
    // change of the key made meanwhile stays.
    std::optional<TooLarge> putIfWritten(Prepared prepared, Written written);
    // The failure's text: tooLargeMessage(), or the write's reason.
    static std::string message(const Failure& failure);

    // Each setter saves at once; it returns an error message when the file could not be written
    // (the value is kept in memory all the same), or tooLargeMessage() when the file with the
    // value would be larger than maxFileBytes or nested deeper than maxNesting (the old value
    // then stays, in memory and in the file).
    std::optional<std::string> set(const std::string& key, const nlohmann::json& value);
    std::optional<std::string> setString(const std::string& key, const std::string& value);
    std::optional<std::string> setInt(const std::string& key, std::int64_t value);
    std::optional<std::string> setDouble(const std::string& key, double value);
    std::optional<std::string> setBool(const std::string& key, bool value);
    std::optional<std::string> remove(const std::string& key);
    // Removes the key in memory at once; the file is written later on the store's writer
    // thread, as set(Prepared) has it written. flush() waits for that write.
    void removeAndWriteLater(const std::string& key);

    // Encodes the value as its lines of the file; any thread, the store not needed.
    static Prepared prepare(std::string key, nlohmann::json value);
    // The same for a value written straight as text, without a document of it: `append` adds
    // the value to the text it is given as jsonvalues::appendIndented(out, value, 2) would (a
    // value inside the file's object) and returns the number of values it holds, itself included.
    // `expectedBytes`: room made beforehand, so that a large text is not copied as it grows
    // (pages never written take no memory).
    static Prepared prepareText(std::string key, const std::function<std::size_t(std::string&)>& append,
                                std::size_t expectedBytes = 0);
    // A change handed over still to be encoded: `encode` (which must prepare `key`) runs on the
    // store's writer thread, the value is then kept or refused as put() does, and the file
    // written; `ended` says how. A newer change of the key wins over one waiting or being
    // encoded, so the file never ends with the older value: one handed over replaces one still
    // waiting, and one set, put or removed meanwhile is never overwritten by it (a value the file
    // holds already is then written all the same); the older one then ends as the newer one
    // does. Until it has run, the key reads as before; flush() runs it.
    void putLater(const std::string& key, std::function<Prepared()> encode, Ended ended);
    // The bytes of the key's lines in the file; 0 when it is missing.
    std::size_t storedBytes(const std::string& key) const;
    // Whether a value of the key would be kept now, told by its size alone: `valueBytes` as
    // jsonvalues::appendIndented(out, value, 2) writes it, holding `values` values (itself
    // included). For a value not encoded yet (putLater), refused before it is handed over.
    bool fits(const std::string& key, std::size_t valueBytes, std::size_t values) const;
    // Keeps a prepared value in memory, or refuses it as set() does (tooLargeMessage(), the old
    // value stays). The file is written later on the store's writer thread; put() with a
    // `written` callback learns how that write ended.
    std::optional<std::string> set(Prepared prepared);
    // Waits until the file holds every change made so far.
    void flush();

    // The translated refusal of a value that would make the file too large.
    static std::string tooLargeMessage();

    // Reads the file again (a person may edit it while the program is stopped).
    void reload();

    // Where the file was moved when the store was made, because it could not be read (the
    // store then started empty); nothing when it was read or missing.
    const std::optional<std::string>& setAsideAtStart() const { return setAsideAtStart_; }

  private:
    // Reads the file into the state; where the file was set aside, when it was.
    std::optional<std::string> load();
    // The value of the key read from its lines; false when the key is missing.
    bool valueOf(const std::string& key, nlohmann::json& out) const;

    std::string path_;
    std::optional<std::string> setAsideAtStart_;
    std::shared_ptr<const Clock> clock_;
    std::unique_ptr<State> state_;
};

} // namespace tarvello
