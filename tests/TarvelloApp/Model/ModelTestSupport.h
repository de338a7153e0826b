#pragma once
// What the model controller's and the status view's tests share: a signing key made at test
// time, a loopback server for the manifest, published model archives, a main executor and
// job runners the test drives by hand, and a downloader over a fresh models folder.

#include "Actions/WebAddress.h"
#include "Model/ModelController.h"
#include "Model/ModelDownloader.h"
#include "Model/ModelError.h"
#include "Model/ModelManifest.h"
#include "Model/Transfer.h"
#include "Platform/MeteredNetwork.h"
#include "Search/MainExecutor.h"
#include "Support/Clock.h"
#include "Support/Concurrency.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Model/LoopbackHttpServer.h"
#include "TarvelloCore/Model/ModelZipWriter.h"
#include "TarvelloCore/Model/TestSigningKey.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvello::testing {

// Keeps work posted to the main thread until the test runs it, in order or (to stand for
// reports overtaken by a result) backwards. Callable from any thread.
class HeldMainExecutor final : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    // Runs everything posted so far and whatever that posts.
    void runAll() {
        while (auto next = take())
            next();
    }
    // Runs the oldest piece of work; false when there is none.
    bool runOne() {
        auto next = take();
        if (next) next();
        return static_cast<bool>(next);
    }
    // Runs what is posted now, newest first.
    void runBackwards() {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(mutex_);
            work.swap(work_);
        }
        for (auto it = work.rbegin(); it != work.rend(); ++it)
            (*it)();
    }
    // Runs posted work until `done` holds, waiting for jobs on other threads; false after `limit`.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            runAll();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

  private:
    std::function<void()> take() {
        std::lock_guard lock(mutex_);
        if (work_.empty()) return {};
        auto next = std::move(work_.front());
        work_.pop_front();
        return next;
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
};

// Keeps the controller's background jobs until the test runs them, on the test's thread.
class HeldJobs {
  public:
    ModelController::Runner runner() {
        return [this](std::function<void()> job) { jobs_.push_back(std::move(job)); };
    }
    std::size_t waiting() const { return jobs_.size(); }
    // Runs the oldest job; false when there is none.
    bool runNext() {
        if (jobs_.empty()) return false;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        job();
        return true;
    }
    void runAll() {
        while (runNext()) {
        }
    }

  private:
    std::deque<std::function<void()>> jobs_;
};

class NeverMetered final : public MeteredNetwork {
  public:
    bool isMetered() override { return false; }
};

// The system transfer, except that the model's archive waits, after a first piece, until
// the request's stop flag is set (and then fails as a cancelled transfer does), while
// `stallArchive` holds; a transfer that starts already cancelled fails at once.
class ControlledTransfer final : public Transfer {
  public:
    std::atomic<bool> stallArchive{false};
    std::atomic<bool> sawCancel{false};

    Outcome get(const Request& request) override {
        if (request.cancel && request.cancel->isSet()) {
            sawCancel = true;
            throw ModelError::network("the transfer was cancelled");
        }
        if (!stallArchive || request.address.rfind("file:", 0) != 0) return Transfer::system().get(request);
        // A first piece, reported as half of the download so that the controller passes it on.
        request.write("PK");
        if (request.progress) request.progress(request.maxBytes / 2);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (request.cancel && request.cancel->isSet()) {
                sawCancel = true;
                throw ModelError::network("the transfer was cancelled");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        throw ModelError::network("the test never cancelled");
    }
};

// A models folder, a key, a manifest server and a downloader over them.
class ModelWorld {
  public:
    ModelWorld() {
        std::filesystem::create_directories(data.file("published"));
        ModelDownloader::Services services;
        services.transfer = &transfer;
        services.meteredNetwork = &metered;
        services.availableBytes = [this](const std::string&) { return available; };
        services.clock = &clock;
        downloader = std::make_shared<ModelDownloader>(ModelStore(data.file("Models")), key.publicKey(),
                                                       std::set<std::string>{"127.0.0.1"}, services);
    }

    const ModelStore& store() const { return downloader->store(); }
    std::string manifestAddress() const {
        return server.address("/.netlify/functions/tarvello-model?manifest=1");
    }

    // A signed manifest of an archive holding `files`, published as the file `name`; its
    // address a file address unless given.
    ModelManifest publishModel(
        const std::vector<ModelZipItem>& files = {{"config.json", "{}"},
                                                  {"tokenizer.json", "{\"v\":1}"},
                                                  {"model.safetensors", std::string(300'000, '\x05'), false}},
        const std::string& name = "model.zip") {
        const std::string bytes = makeModelZip(files);
        const std::string path = data.file("published/" + name);
        fileio::writeAtomically(path, bytes);
        ModelManifest m{"tarvello-embed-1",
                        "Tarvello Embed",
                        "2.0",
                        static_cast<std::int64_t>(bytes.size()),
                        ModelDownloader::sha256Hex(path),
                        *WebAddress::fileAddress(path),
                        384,
                        "MIT",
                        ""};
        return key.signedManifest(m);
    }
    // Serves `manifest` (signed as given) at the manifest address.
    void serve(const ModelManifest& manifest) { server.answer(manifestPath(), {200, manifest.json()}); }
    void serveText(int status, const std::string& body) { server.answer(manifestPath(), {status, body}); }
    // A model installed before the controller is made.
    void preinstall(const ModelManifest& manifest) {
        store().record(manifest, clock.now());
        std::filesystem::create_directories(store().payload(manifest.id));
        fileio::writeAtomically(store().payload(manifest.id) + "/config.json", std::string(5000, 'c'));
    }

    TempFolder data;
    TestSigningKey key;
    LoopbackHttpServer server;
    ControlledTransfer transfer;
    NeverMetered metered;
    std::optional<std::int64_t> available;
    FixedClock clock{Date(1'750'000'000)};
    std::shared_ptr<ModelDownloader> downloader;

  private:
    static std::string manifestPath() { return "/.netlify/functions/tarvello-model?manifest=1"; }
};

} // namespace tarvello::testing
