/*
 * Hands out one shared model, loading it on demand and dropping it after idle time. Each request
 * restarts the idle timer under the lock, then returns the loaded model or tries the located
 * folder. The timer's work and the model-change notice take the same lock, so neither cuts into a
 * load.
 */
#include "Engine/OnDemandModel.h"

#include "Model/ModernBertEmbedder.h"

#include <utility>

namespace tarvello {

namespace {

class LoadedModernBert final : public LoadedModel {
  public:
    explicit LoadedModernBert(std::unique_ptr<ModernBertEmbedder> model) : model_(std::move(model)) {}
    std::string identifier() const override { return model_->identifier(); }
    BatchEmbedder* embedder() override { return model_.get(); }

  private:
    std::unique_ptr<ModernBertEmbedder> model_;
};

} // namespace

std::shared_ptr<LoadedModel> OnDemandModel::loadModernBert(const std::string& folder) {
    return std::make_shared<LoadedModernBert>(std::make_unique<ModernBertEmbedder>(folder, maxTokens));
}

OnDemandModel::OnDemandModel(Locate locate, Load load, std::unique_ptr<WorkTimer> idleTimer,
                             std::chrono::milliseconds idleDelay)
    : locate_(std::move(locate)), load_(std::move(load)), idleDelay_(idleDelay),
      idleTimer_(std::move(idleTimer)) {}

OnDemandModel::~OnDemandModel() {
    idleTimer_.reset();
}

std::shared_ptr<LoadedModel> OnDemandModel::modelEmbedder() {
    std::lock_guard guard(lock_);
    idleTimer_->cancel();
    // An unload that fired just before this use sees a newer use and keeps the model.
    idleTimer_->schedule(idleDelay_, [this, use = ++uses_] { unloadIdle(use); });
    if (loaded_) return loaded_;
    const std::optional<std::string> folder = locate_();
    if (!folder) return nullptr;
    // Only the same folder is refused; a model located elsewhere is tried at once.
    if (failedFolder_ == folder) return nullptr;
    try {
        loaded_ = load_(*folder);
    } catch (...) {
        loaded_ = nullptr;
    }
    // Covers a loader that returns null as well as one that throws.
    if (!loaded_) failedFolder_ = folder;
    return loaded_;
}

void OnDemandModel::modelChanged() {
    std::lock_guard guard(lock_);
    loaded_ = nullptr;
    failedFolder_.reset();
}

bool OnDemandModel::isLoaded() const {
    std::lock_guard guard(lock_);
    return loaded_ != nullptr;
}

void OnDemandModel::unloadIdle(std::uint64_t use) {
    std::shared_ptr<LoadedModel> dropped;
    {
        std::lock_guard guard(lock_);
        // If use 7's timer fires while use 8 holds the lock, 7 no longer equals `uses_` and the
        // model stays.
        if (use != uses_) return;
        // A caller still holding the pointer keeps the model alive past this.
        dropped = std::move(loaded_); // released outside the lock: freeing the weights takes a moment
        loaded_ = nullptr;
    }
}

} // namespace tarvello
