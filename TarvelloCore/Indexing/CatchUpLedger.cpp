#include "Indexing/CatchUpLedger.h"

#include "Support/DefaultsStore.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace tarvello {

CatchUpLedger::CatchUpLedger(DefaultsStore& defaults) : defaults_(defaults) {}

std::optional<std::uint64_t> CatchUpLedger::replayStart(const std::string& fingerprint,
                                                        const std::function<bool()>& indexIsEmpty) {
    std::lock_guard hold(lock_);
    const std::int64_t storedVersion = defaults_.getInt(versionKey).value_or(0);
    keepLocked(versionKey, version);

    auto decide = [&]() -> std::optional<std::uint64_t> {
        if (storedVersion <= 0) return std::nullopt;
        if (defaults_.has(pendingKey)) return std::nullopt;
        const std::optional<std::string> storedFingerprint = defaults_.getString(fingerprintKey);
        if (!storedFingerprint || *storedFingerprint != fingerprint) return std::nullopt;
        const std::optional<std::string> storedID = defaults_.getString(eventIDKey);
        if (!storedID) return std::nullopt;
        const std::optional<std::uint64_t> identifier = parseIdentifier(*storedID);
        if (!identifier) return std::nullopt;
        if (indexIsEmpty && indexIsEmpty()) return std::nullopt;
        return identifier;
    };

    std::optional<std::uint64_t> answer = decide();
    if (!answer) keepLocked(pendingKey, fingerprint);
    return answer;
}

bool CatchUpLedger::recordBatch(std::uint64_t newest, const std::string& fingerprint) {
    std::lock_guard hold(lock_);
    if (defaults_.has(pendingKey)) return false;
    saveLocked(newest, fingerprint);
    return true;
}

void CatchUpLedger::recordFailedBatch(const std::string& fingerprint) {
    std::lock_guard hold(lock_);
    // A walk already owed keeps its own mark: it settles this batch as well.
    if (defaults_.has(pendingKey)) return;
    keepLocked(pendingKey, fingerprint);
}

bool CatchUpLedger::recordCompleteWalk(std::uint64_t startID, const std::string& fingerprint) {
    std::lock_guard hold(lock_);
    const std::optional<std::string> pending = defaults_.getString(pendingKey);
    if (pending && !pending->empty() && *pending != fingerprint) return false;
    saveLocked(startID, fingerprint);
    dropLocked(pendingKey);
    return true;
}

void CatchUpLedger::forget(const std::optional<std::string>& reason) {
    std::lock_guard hold(lock_);
    dropLocked(eventIDKey);
    keepLocked(pendingKey, reason.value_or(std::string()));
}

std::optional<std::string> CatchUpLedger::fullScanPending() const {
    std::lock_guard hold(lock_);
    if (!defaults_.has(pendingKey)) return std::nullopt;
    // A mark edited by hand into something other than text still owes a walk.
    return defaults_.getString(pendingKey).value_or(std::string());
}

std::optional<std::string> CatchUpLedger::storedFingerprint() const {
    std::lock_guard hold(lock_);
    return defaults_.getString(fingerprintKey);
}

std::optional<std::uint64_t> CatchUpLedger::parseIdentifier(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

void CatchUpLedger::saveLocked(std::uint64_t identifier, const std::string& fingerprint) {
    keepLocked(eventIDKey, std::to_string(identifier));
    keepLocked(fingerprintKey, fingerprint);
}

void CatchUpLedger::keepLocked(const char* key, nlohmann::json value) {
    // A mark too large for the file is not kept; the marks before it stand, and they only
    // ever owe more work than this one would.
    (void)defaults_.set(DefaultsStore::prepare(key, std::move(value)));
}

void CatchUpLedger::dropLocked(const char* key) {
    defaults_.removeAndWriteLater(key);
}

void CatchUpLedger::settle() {
    defaults_.flush();
}

} // namespace tarvello
