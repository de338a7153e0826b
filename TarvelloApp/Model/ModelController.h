#pragma once
// The user interface's view of the optional embedding model: whether it is installed, offered,
// being downloaded or unavailable, and the user's three requests (look again, download,
// remove). It belongs to the main thread: its operations are called there and every change of
// its state happens there. The manifest fetch and the installation run off the main thread;
// their results and progress come back through the main executor. Every failure becomes one
// of the five fixed messages of ModelMessages. Plain C++: the status view observes it.

#include "Model/ModelManifest.h"
#include "Model/ModelStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tarvello {

class Ed25519PublicKey;
class MainExecutor;
class ModelDownloader;
class StopFlag;

class ModelController {
  public:
    // No model installed; this signed, validated download is offered.
    struct NotInstalled {
        ModelManifest manifest;
        friend bool operator==(const NotInstalled&, const NotInstalled&) = default;
    };
    // No model installed and none can be offered; the message says why.
    struct Unavailable {
        std::string message;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    // A download and installation runs; the completed fraction, 0 to 1.
    struct Downloading {
        double fraction = 0;
        friend bool operator==(const Downloading&, const Downloading&) = default;
    };
    // The model is installed: its record and the bytes its folder takes.
    struct Installed {
        ModelStore::Installed record;
        std::int64_t bytesOnDisk = 0;
        friend bool operator==(const Installed&, const Installed&) = default;
    };
    // The last download or installation failed; the message says why.
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    // The manifest is being fetched, or nothing is known yet.
    struct Checking {
        friend bool operator==(const Checking&, const Checking&) = default;
    };
    using State = std::variant<NotInstalled, Unavailable, Downloading, Installed, Failed, Checking>;

    // Runs a blocking job somewhere off the main thread.
    using Runner = std::function<void(std::function<void()>)>;

    struct Services {
        // Where results and progress reports are handed to the main thread. Required.
        std::shared_ptr<MainExecutor> main;
        // Where manifest fetches and installations run; none: a serial queue of the
        // controller's own for each.
        Runner fetches;
        Runner installs;
        // Deletes the model's folder; none: the store's remove. Throws when it cannot.
        std::function<void(const ModelStore&, const std::string& id)> removeModel;
        // Whether the system can tell a metered connection (otherwise the download's
        // metered-network setting has no effect).
        bool canTellMeteredNetwork = true;
    };

    // The program's controller: the models folder `root`, the manifest at `manifestURL`, signed
    // with `publicKey`, downloads from the catalogue's allowed hosts.
    ModelController(const std::string& root, std::string manifestURL, const Ed25519PublicKey& publicKey,
                    Services services);
    // Over a downloader of the caller's (tests give one with fake services).
    ModelController(std::shared_ptr<ModelDownloader> downloader, std::string manifestURL, Services services);
    // Stops a running fetch or download and waits for the controller's own queues.
    ~ModelController();
    ModelController(const ModelController&) = delete;
    ModelController& operator=(const ModelController&) = delete;

    const State& state() const { return state_; }
    // Called after a successful installation and after a removal; none until the host sets it.
    std::function<void()> onChange;
    // Calls `changed` after every change of the state for as long as the returned token lives.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> changed);

    // Fetches the manifest again, unless the model is installed or a download runs.
    void refresh();
    // Downloads and installs the offered model; only while it is offered.
    // `allowExpensiveNetwork`: the download may use a metered connection.
    void download(bool allowExpensiveNetwork);
    // Deletes the installed model, tells the host, and looks for the offer again.
    void remove();
    // Cancels the running download; false when none runs. The state returns to the offer
    // once the transfer has stopped.
    bool cancelDownload();

    const std::string& manifestURL() const { return manifestURL_; }
    // The host of the manifest address: the web site the model comes from.
    std::string siteDomain() const;
    bool canTellMeteredNetwork() const { return services_.canTellMeteredNetwork; }
    const ModelDownloader& downloader() const { return *downloader_; }

  private:
    struct Queues;
    struct InstallOutcome;

    void setState(State state);
    void startFetch();
    void fetchEnded(std::variant<ModelManifest, std::string> result);
    void installEnded(std::uint64_t generation, const ModelManifest& manifest, InstallOutcome outcome);
    void progressed(std::uint64_t generation, double fraction);
    std::shared_ptr<ModelController*> token() const { return self_; }

    State state_ = Checking{};
    std::shared_ptr<ModelDownloader> downloader_;
    std::string manifestURL_;
    Services services_;
    // The running download's stop flag (the user's Cancel) and its number; results and
    // reports of any other download are dropped.
    std::shared_ptr<StopFlag> task_;
    std::uint64_t generation_ = 0;
    // Set when the controller goes: fetches still running stop.
    std::shared_ptr<StopFlag> closing_;
    std::vector<std::weak_ptr<std::function<void()>>> observers_;
    // Work posted to the main thread holds this weakly: it does nothing once the controller is gone.
    std::shared_ptr<ModelController*> self_;
    // Last: destroyed first, so that the queues finish while everything above still exists.
    std::unique_ptr<Queues> queues_;
};

} // namespace tarvello
