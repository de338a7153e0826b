#pragma once
// Fetches the signed model manifest and installs the model it names into the models
// folder. One per model controller; its operations block the calling thread and
// belong off the main thread. They raise ModelError for the road's own failures and
// std::system_error / std::filesystem::filesystem_error for the file system's.

#include "Model/Ed25519PublicKey.h"
#include "Model/ModelStore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tarvello {

class Clock;
class MeteredNetwork;
class RandomSource;
class StopFlag;
class Transfer;
struct ModelManifest;

class ModelDownloader {
  public:
    // What the downloader reaches outside itself; tests replace each.
    struct Services {
        Transfer* transfer = nullptr;             // the system transfer when null
        MeteredNetwork* meteredNetwork = nullptr; // the system's answer when null
        // Bytes available to the user on the volume of a folder; nothing when unknown.
        std::function<std::optional<std::int64_t>(const std::string& folder)> availableBytes;
        const Clock* clock = nullptr;   // the system clock when null
        RandomSource* random = nullptr; // the system's random source when null
        std::string expectedModelID;    // the catalogue's model identifier when empty
    };

    // Called while no installation runs, it also sweeps what an interrupted one left.
    ModelDownloader(ModelStore store, Ed25519PublicKey publicKey, std::set<std::string> allowedHosts);
    ModelDownloader(ModelStore store, Ed25519PublicKey publicKey, std::set<std::string> allowedHosts,
                    Services services);
    ModelDownloader(const ModelDownloader&) = delete;
    ModelDownloader& operator=(const ModelDownloader&) = delete;

    const ModelStore& store() const { return store_; }
    const Ed25519PublicKey& publicKey() const { return publicKey_; }
    const std::set<std::string>& allowedHosts() const { return allowedHosts_; }
    // Whether transfers may use a metered connection; false until set.
    bool allowsExpensiveNetwork() const { return allowsExpensiveNetwork_.load(); }
    void setAllowsExpensiveNetwork(bool allowed) { allowsExpensiveNetwork_.store(allowed); }

    // Signature first, then address, scheme, host and numbers. Throws ModelError.
    void validate(const ModelManifest& manifest) const;

    // Loads the manifest at `address` and returns it validated and carrying the expected
    // model identifier. Throws only ModelError.
    ModelManifest fetchManifest(const std::string& address, const StopFlag* cancel = nullptr) const;

    // Downloads, verifies and unpacks the model, then puts it in place of any older
    // installation and records it. `progress` (any thread) receives fractions up to
    // 0.99 while the download runs and exactly 1.0 once the model is in place.
    ModelStore::Installed install(const ModelManifest& manifest, const std::function<void(double)>& progress,
                                  const StopFlag* cancel = nullptr) const;

    // Throws ModelError::notEnoughDiskSpace when the data folder's volume has less than
    // `needed` bytes available; passes when that cannot be told.
    void checkDiskSpace(std::int64_t needed) const;

    // The file's SHA-256 as 64 lower-case hexadecimal digits, read 1 MiB at a time.
    // Throws std::system_error.
    static std::string sha256Hex(const std::string& path);

    // Unpacks a zip archive into an existing folder with our own checked extraction,
    // at most `maxUnpackedBytes` in all. Throws ModelError::installFailed.
    static void unzip(const std::string& archive, const std::string& destination,
                      std::int64_t maxUnpackedBytes = 4'000'000'000);

  private:
    std::string download(const ModelManifest& manifest, const std::function<void(double)>& progress,
                         const StopFlag* cancel) const;
    void checkExpectedID(const ModelManifest& manifest) const;
    void refuseMeteredNetwork() const;

    ModelStore store_;
    Ed25519PublicKey publicKey_;
    std::set<std::string> allowedHosts_;
    std::atomic<bool> allowsExpensiveNetwork_{false};
    Services services_;
};

} // namespace tarvello
