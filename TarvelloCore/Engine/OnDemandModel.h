#pragma once
// The local embedding model, loaded on first use and dropped after a while without use.
// Loading reads some hundred megabytes and takes seconds, so it happens only on the
// threads that ask for the model (the passages queue and the search queue), never at
// start. A model whose files fail to load is not tried again on every question: the
// failure is remembered until the installed model changes.

#include "Engine/PassageServices.h"
#include "Engine/WorkTimer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarvello {

class OnDemandModel final : public ModelLoader {
  public:
    // The payload folder of the installed model; nothing when none is installed.
    using Locate = std::function<std::optional<std::string>()>;
    // Loads the model from its payload folder; throws when its files do not load.
    using Load = std::function<std::shared_ptr<LoadedModel>(const std::string& folder)>;

    static constexpr std::chrono::milliseconds defaultIdleDelay{300'000};
    // Most tokens of one text the loaded model reads.
    static constexpr std::int64_t maxTokens = 256;

    OnDemandModel(Locate locate, Load load, std::unique_ptr<WorkTimer> idleTimer,
                  std::chrono::milliseconds idleDelay = defaultIdleDelay);
    ~OnDemandModel() override;
    OnDemandModel(const OnDemandModel&) = delete;
    OnDemandModel& operator=(const OnDemandModel&) = delete;

    // Every call counts as use and pushes the idle unload back. The lock is held while the
    // model loads, so a second caller waits for that load instead of starting its own.
    std::shared_ptr<LoadedModel> modelEmbedder() override;
    void modelChanged() override;
    bool isLoaded() const;

    // The program's loader: ModernBertEmbedder over the folder with `maxTokens` tokens.
    static std::shared_ptr<LoadedModel> loadModernBert(const std::string& folder);

  private:
    void unloadIdle(std::uint64_t use);

    Locate locate_;
    Load load_;
    std::chrono::milliseconds idleDelay_;
    mutable std::mutex lock_;
    std::shared_ptr<LoadedModel> loaded_;
    // The folder whose model failed to load, until the model changes.
    std::optional<std::string> failedFolder_;
    std::uint64_t uses_ = 0;
    // Declared last: destroyed first, so its work never runs on a half-destroyed object.
    std::unique_ptr<WorkTimer> idleTimer_;
};

} // namespace tarvello
