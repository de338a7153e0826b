#include "Model/ModelController.h"

#include "Model/ModelCatalog.h"
#include "Model/ModelDownloader.h"
#include "Model/ModelError.h"
#include "Model/ModelMessages.h"
#include "Model/TransferAddress.h"
#include "Search/MainExecutor.h"
#include "Support/Concurrency.h"

#include <cmath>
#include <optional>

namespace tarvello {

// The controller's own queues, used when the host gives no runners.
struct ModelController::Queues {
    std::unique_ptr<SerialQueue> fetches;
    std::unique_ptr<SerialQueue> installs;
};

// How an installation job ended.
struct ModelController::InstallOutcome {
    std::optional<Installed> installed;
    bool cancelled = false;
    std::string message; // when it failed
};

namespace {

// Progress reports closer together than this are not handed to the main thread: the view
// shows whole percents, and a fast transfer reports thousands of times.
constexpr double reportStep = 0.005;

} // namespace

ModelController::ModelController(const std::string& root, std::string manifestURL,
                                 const Ed25519PublicKey& publicKey, Services services)
    : ModelController(
          std::make_shared<ModelDownloader>(ModelStore(root), publicKey, ModelCatalog::allowedHosts()),
          std::move(manifestURL), std::move(services)) {}

ModelController::ModelController(std::shared_ptr<ModelDownloader> downloader, std::string manifestURL,
                                 Services services)
    : downloader_(std::move(downloader)), manifestURL_(std::move(manifestURL)),
      services_(std::move(services)), closing_(std::make_shared<StopFlag>()),
      self_(std::make_shared<ModelController*>(this)), queues_(std::make_unique<Queues>()) {
    if (!services_.fetches) {
        queues_->fetches =
            std::make_unique<SerialQueue>("tarvello.model.fetch", QueuePriority::userInitiated);
        services_.fetches = [queue = queues_->fetches.get()](std::function<void()> job) {
            queue->async(std::move(job));
        };
    }
    if (!services_.installs) {
        queues_->installs = std::make_unique<SerialQueue>("tarvello.model.install", QueuePriority::utility);
        services_.installs = [queue = queues_->installs.get()](std::function<void()> job) {
            queue->async(std::move(job));
        };
    }
    if (!services_.removeModel) {
        services_.removeModel = [](const ModelStore& store, const std::string& id) { store.remove(id); };
    }
    // Nothing is asked of the network here: an installed model is known from the disk alone.
    const ModelStore& store = downloader_->store();
    if (auto record = store.installed(ModelCatalog::modelID)) {
        state_ = Installed{*record, store.diskUsage(ModelCatalog::modelID)};
    }
}

ModelController::~ModelController() {
    // Posted results find no controller from here on; running transfers stop, and the queues
    // finish what they hold before they go.
    self_.reset();
    closing_->set();
    if (task_) task_->set();
    queues_.reset();
}

std::shared_ptr<void> ModelController::observe(std::function<void()> changed) {
    auto observer = std::make_shared<std::function<void()>>(std::move(changed));
    observers_.push_back(observer);
    return observer;
}

void ModelController::setState(State state) {
    state_ = std::move(state);
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    // A copy: an observer may add or drop observers while it runs.
    auto observers = observers_;
    for (const auto& weak : observers) {
        if (auto observer = weak.lock()) (*observer)();
    }
}

std::string ModelController::siteDomain() const {
    auto address = TransferAddress::parse(manifestURL_);
    return address ? address->host : std::string();
}

void ModelController::refresh() {
    if (std::holds_alternative<Installed>(state_) || std::holds_alternative<Downloading>(state_)) return;
    setState(Checking{});
    startFetch();
}

void ModelController::startFetch() {
    std::weak_ptr<ModelController*> weak = self_;
    services_.fetches(
        [weak, downloader = downloader_, address = manifestURL_, closing = closing_, main = services_.main] {
            std::variant<ModelManifest, std::string> result;
            try {
                result = downloader->fetchManifest(address, closing.get());
            } catch (const ModelError& error) {
                result = ModelMessages::forFetch(error);
            } catch (...) {
                result = ModelMessages::offer();
            }
            main->post([weak, result = std::move(result)]() mutable {
                if (auto self = weak.lock()) (**self).fetchEnded(std::move(result));
            });
        });
}

void ModelController::fetchEnded(std::variant<ModelManifest, std::string> result) {
    // A fetch that ends after the state moved on (a download started from an earlier fetch's
    // offer, or an earlier fetch already answered) must not replace that state.
    if (!std::holds_alternative<Checking>(state_)) return;
    if (auto* manifest = std::get_if<ModelManifest>(&result)) {
        setState(NotInstalled{std::move(*manifest)});
    } else {
        setState(Unavailable{std::get<std::string>(std::move(result))});
    }
}

void ModelController::download(bool allowExpensiveNetwork) {
    auto* offered = std::get_if<NotInstalled>(&state_);
    if (!offered) return;
    ModelManifest manifest = offered->manifest;
    // It stays so for later manifest fetches too.
    downloader_->setAllowsExpensiveNetwork(allowExpensiveNetwork);
    const std::uint64_t generation = ++generation_;
    task_ = std::make_shared<StopFlag>();
    setState(Downloading{0});
    std::weak_ptr<ModelController*> weak = self_;
    services_.installs(
        [weak, generation, manifest, downloader = downloader_, cancel = task_, main = services_.main] {
            // Only the installing thread touches `lastReported`.
            double lastReported = 0;
            auto progress = [&](double fraction) {
                if (fraction < 1.0 && fraction - lastReported < reportStep) return;
                lastReported = fraction;
                main->post([weak, generation, fraction] {
                    if (auto self = weak.lock()) (**self).progressed(generation, fraction);
                });
            };
            InstallOutcome outcome;
            try {
                ModelStore::Installed record = downloader->install(manifest, progress, cancel.get());
                outcome.installed = Installed{record, downloader->store().diskUsage(manifest.id)};
            } catch (...) {
                // Whatever the installation reported, a cancelled one is no failure to the user.
                outcome.cancelled = cancel->isSet();
                if (!outcome.cancelled) outcome.message = ModelMessages::forInstall(std::current_exception());
            }
            main->post([weak, generation, manifest, outcome = std::move(outcome)]() mutable {
                if (auto self = weak.lock()) (**self).installEnded(generation, manifest, std::move(outcome));
            });
        });
}

void ModelController::progressed(std::uint64_t generation, double fraction) {
    // Reports of another download, or arriving after this one ended, are dropped.
    if (generation != generation_ || !std::holds_alternative<Downloading>(state_)) return;
    setState(Downloading{fraction});
}

void ModelController::installEnded(std::uint64_t generation, const ModelManifest& manifest,
                                   InstallOutcome outcome) {
    if (generation != generation_) return;
    task_.reset();
    if (outcome.installed) {
        setState(std::move(*outcome.installed));
        if (onChange) onChange();
    } else if (outcome.cancelled) {
        setState(NotInstalled{manifest});
    } else {
        setState(Failed{std::move(outcome.message)});
    }
}

bool ModelController::cancelDownload() {
    if (!task_) return false;
    task_->set();
    return true;
}

void ModelController::remove() {
    const std::string id(ModelCatalog::modelID);
    const ModelStore& store = downloader_->store();
    bool deleted = true;
    try {
        services_.removeModel(store, id);
    } catch (...) {
        deleted = false;
    }
    if (!deleted) {
        // The failure itself is not shown, but while the model is still on disk it must not
        // be offered for download again: the installed row stays. Part of the folder may be
        // gone, so the host still hears of the change.
        if (auto record = store.installed(id)) {
            setState(Installed{*record, store.diskUsage(id)});
            if (onChange) onChange();
            return;
        }
    }
    setState(Checking{});
    if (onChange) onChange();
    startFetch();
}

} // namespace tarvello
