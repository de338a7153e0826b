/*
 * Answers from, and writes to, an EngineLog that the test shares with the engine. A test sets the
 * answer fields before the delegate calls in, and reads the counters and captured arguments
 * afterwards; since the log is held by shared_ptr, it can still be read once the engine is
 * destroyed. Search jobs and index checks are split in two: preparing a job runs nothing until its
 * caller invokes it, and a check ends when the test calls the stored completion.
 */
#pragma once
// An engine for the application delegate's tests: it searches nothing and logs what the
// delegate asks of it.

#include "Shell/AppEngine.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvello::testing {

struct EngineLog {
    bool indexWaitsForRoom = false; // what the engine answers
    std::optional<std::string> clipHistorySetAside; // what the engine answers
    int starts = 0;
    int refreshes = 0;
    int modelChanges = 0;
    std::vector<std::pair<TarvelloSettings, TarvelloSettings>> changes;
    AppEngine::SettingsSource driveSettings;
    int shutdowns = 0;
    // Completions held back in call order. Nothing here calls them, so the test decides when a
    // check ends and with which health.
    std::vector<std::function<void(IndexHealth)>> checks;
    std::vector<std::string> diagnosed;
    FileDiagnosis::Finding finding;
    int clipsRecorded = 0;
    RecordOutcome clipOutcome = RecordOutcome::added(); // what each recordClip answers
    int passageDeletions = 0;
    bool clipboardReaderGiven = false;
    // Grows when a job runs, not when it is prepared. A nullopt entry means the reader ran and had
    // no text; a job without a reader adds no entry.
    std::vector<std::optional<std::string>> clipboardTexts; // what each search job read
};

class FakeEngine final : public AppEngine {
  public:
    explicit FakeEngine(std::shared_ptr<EngineLog> log) : log_(std::move(log)) {}
    Job prepareSearch(const std::string&, const TarvelloSettings&,
                      const std::optional<std::string>&) override {
        return [] { return std::vector<Suggestion>{}; };
    }
    Job prepareSearchReadingClipboard(const std::string&, const TarvelloSettings&,
                                      ClipboardRead readClipboard) override {
        // Overwritten by each call, so it tells about the latest search only.
        log_->clipboardReaderGiven = static_cast<bool>(readClipboard);
        // The job captures the log's shared_ptr and its own copy of the reader, not the engine, so
        // it may run after the engine is gone.
        return [log = log_, readClipboard] {
            if (readClipboard) log->clipboardTexts.push_back(readClipboard());
            return std::vector<Suggestion>{};
        };
    }
    std::string status() const override { return "Indexed"; }
    std::string passageStatus() const override { return "12 passages"; }
    bool indexWaitsForRoom() const override { return log_->indexWaitsForRoom; }
    std::optional<std::string> clipHistorySetAside() const override { return log_->clipHistorySetAside; }
    void start(const TarvelloSettings&) override { ++log_->starts; }
    void settingsChanged(const TarvelloSettings& from, const TarvelloSettings& to) override {
        log_->changes.emplace_back(from, to);
    }
    void refreshUserActions(const TarvelloSettings&, bool) override { ++log_->refreshes; }
    void modelChanged(const TarvelloSettings&) override { ++log_->modelChanges; }
    void watchDrives(SettingsSource settings) override { log_->driveSettings = std::move(settings); }
    RecordOutcome recordClip(const std::string&, const std::optional<std::string>&,
                             const std::vector<std::string>&, const ClipPolicy&) override {
        ++log_->clipsRecorded;
        return log_->clipOutcome;
    }
    // The empty overrides leave no trace in the log, so a test cannot tell from it whether they
    // were called.
    void recordUse(const std::string&, const std::string&) override {}
    void rebuild(const TarvelloSettings&) override {}
    void forgetLearning() override {}
    void clearPassages() override { ++log_->passageDeletions; }
    void clearClipboard(const ClipPolicy&) override {}
    void checkIndex(std::function<void(IndexHealth)> completion) override {
        log_->checks.push_back(std::move(completion));
    }
    FileDiagnosis::Finding diagnoseFile(const std::string& path, const TarvelloSettings&) override {
        log_->diagnosed.push_back(path);
        return log_->finding;
    }
    void shutdown() override { ++log_->shutdowns; }

  private:
    std::shared_ptr<EngineLog> log_;
};

} // namespace tarvello::testing
