#pragma once
// Fakes of the desktop for the tests of carrying out rows and system actions.

#include "Platform/ChildProcessLauncher.h"
#include "Platform/OwnCopyMarker.h"
#include "Platform/PasteboardWriter.h"
#include "Platform/ProcessStarter.h"
#include "Platform/RunningApplications.h"
#include "Platform/Scheduler.h"
#include "Platform/SessionBus.h"
#include "Platform/Workspace.h"
#include "Shell/ConfirmationAlert.h"
#include "Shell/ToastPresenter.h"
#include "TarvelloCore/Search/SearchTestSupport.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::fakes {

// The clipboard: a count that grows with every write, ours or the user's.
struct Pasteboard final : PasteboardWriter {
    std::int64_t count = 0;
    std::optional<std::string> text;
    std::map<std::string, std::string> extras;
    int clears = 0;

    std::int64_t changeCount() const override { return count; }
    void writeText(const std::string& value, const std::map<std::string, std::string>& more) override {
        ++count;
        text = value;
        extras = more;
    }
    void clear() override {
        ++count;
        ++clears;
        text.reset();
        extras.clear();
    }
    // Another program's copy.
    void userCopies(const std::string& value) { writeText(value, {}); }
};

// Remembers the clipboard's count at each mark.
struct Marker final : OwnCopyMarker {
    const Pasteboard* pasteboard = nullptr;
    std::vector<std::int64_t> marks;
    void noteOwnWrite() override { marks.push_back(pasteboard ? pasteboard->changeCount() : 0); }
};

struct Scheduler final : tarvello::Scheduler {
    struct Pending {
        std::chrono::milliseconds delay;
        std::function<void()> work;
    };
    std::deque<Pending> pending;
    void after(std::chrono::milliseconds delay, std::function<void()> work) override {
        pending.push_back({delay, std::move(work)});
    }
    void fireNext() {
        auto next = std::move(pending.front());
        pending.pop_front();
        next.work();
    }
};

struct Toast final : ToastPresenter {
    struct Shown {
        std::string title, detail;
        bool failed = false;
        Detail kind = Detail::output;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::vector<Shown> shown;
    using ToastPresenter::show;
    void show(const std::string& title, const std::string& detail, bool failed,
              Detail kind = Detail::output) override {
        shown.push_back({title, detail, failed, kind});
    }
};

struct Alerts final : ConfirmationAlert {
    std::vector<SystemCommands::Confirmation> asked;
    std::deque<bool> answers; // true: the confirming button; when empty: Cancel
    bool ask(const SystemCommands::Confirmation& confirmation) override {
        asked.push_back(confirmation);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

struct Workspace final : tarvello::Workspace {
    std::vector<std::string> opened, openedUrls, revealed;
    bool opens = true;             // false: no program takes what is opened
    std::optional<Reason> refusal; // the opener's reason when it refuses what is opened
    void openUrl(const std::string& url, Failed failed) override {
        openedUrls.push_back(url);
        answer(failed);
    }
    void openPath(const std::string& path, Failed failed) override {
        opened.push_back(path);
        answer(failed);
    }
    void reveal(const std::string& path) override { revealed.push_back(path); }
    void answer(const Failed& failed) const {
        if (!opens)
            failed(std::nullopt);
        else if (refusal)
            failed(refusal);
    }
};

// Started programs; `failure` makes each of them fail with that reason.
struct Starter final : ProcessStarter {
    struct Start {
        std::string tool;
        std::vector<std::string> args;
        std::vector<std::string> environment;
        std::string workingFolder;
    };
    std::vector<Start> starts;
    std::optional<Reason> failure;
    using ProcessStarter::start;
    void start(const std::string& tool, const std::vector<std::string>& args,
               const std::vector<std::string>& environment, const std::string& workingFolder, Failed failed,
               Started) override {
        starts.push_back({tool, args, environment, workingFolder});
        if (failure) failed(*failure);
    }
};

// Waited child processes: each request is recorded and answered from a queue of results
// (status 0 when the queue is empty); `onRun` lets a test act as the child (write a file).
struct Launcher final : ChildProcessLauncher {
    std::vector<Request> requests;
    std::deque<Result> results;
    std::function<void(const Request&)> onRun;
    Result run(const Request& request) override {
        requests.push_back(request);
        if (onRun) onRun(request);
        if (results.empty()) return Result{0, "", "", false, false, std::nullopt};
        Result result = results.front();
        results.pop_front();
        return result;
    }
};

struct Bus final : SessionBus {
    std::vector<std::string> owners; // services with an owner
    std::vector<SystemCommands::DBusCall> calls;
    std::optional<Reason> error;
    bool hasOwner(const std::string& service) override {
        for (const auto& owner : owners)
            if (owner == service) return true;
        return false;
    }
    std::optional<Reason> call(const SystemCommands::DBusCall& call) override {
        calls.push_back(call);
        return error;
    }
};

struct Applications final : RunningApplications {
    std::vector<RunningApp> running;
    std::vector<std::string> quits, forced, windowsEnded;
    std::vector<RunningApp> all() override { return running; }
    std::vector<RunningApp> instances(const std::string& identifier) override {
        std::vector<RunningApp> found;
        for (const auto& app : running)
            if (app.bundleID == identifier) found.push_back(app);
        return found;
    }
    void quit(const std::string& identifier) override { quits.push_back(identifier); }
    void forceQuit(const std::string& identifier) override { forced.push_back(identifier); }
    void endWindows(const std::string& identifier) override { windowsEnded.push_back(identifier); }
    // The identifiers that keep running after a force quit.
    std::vector<std::string> survivors;
    bool stillRunning(const std::string& identifier) override {
        return std::find(survivors.begin(), survivors.end(), identifier) != survivors.end();
    }
    // The processes left running after a force quit, by identifier; and the identifiers let go.
    std::map<std::string, std::vector<LeftProcess>> left;
    std::vector<std::string> unwatched;
    std::vector<LeftProcess> processesLeft(const std::string& identifier) override {
        const auto found = left.find(identifier);
        return found == left.end() ? std::vector<LeftProcess>{} : found->second;
    }
    void stopWatching(const std::string& identifier) override { unwatched.push_back(identifier); }
};

// Work for the main thread waits until the test runs it (runAll()).
using Main = testing::ManualExecutor;

// Background work waits until the test runs it, so a test sees what happens before and after.
struct Background {
    std::deque<std::function<void()>> work;
    std::function<void(std::function<void()>)> executor() {
        return [this](std::function<void()> item) { work.push_back(std::move(item)); };
    }
    void runAll() {
        while (!work.empty()) {
            auto next = std::move(work.front());
            work.pop_front();
            next();
        }
    }
};

} // namespace tarvello::fakes
