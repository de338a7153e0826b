#pragma once
// What the clipboard history records and how much of it is kept.

#include "Support/SharedSet.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

struct ClipPolicy {
    // The ranges the limits are kept in wherever a policy comes in (the settings window's
    // ranges; the clipboard reader takes at most 16 MiB of text), so that no stored value can
    // make the history grow past what its file may hold.
    static constexpr std::int64_t minItems = 20, maxItemsLimit = 1000;
    static constexpr std::int64_t minAgeDays = 1, maxAgeDaysLimit = 365;
    static constexpr std::int64_t maxBytesPerItemLimit = 16 * 1024 * 1024;

    bool enabled = true;                   // record copies at all
    std::int64_t maxItems = 200;           // most unpinned items kept
    std::int64_t maxAgeDays = 30;          // days an unpinned item stays after its last copy
    std::int64_t maxBytesPerItem = 100000; // largest text recorded, in UTF-8 bytes
    bool skipSensitive = true;             // leave out text that looks secret
    bool memoryOnly = false;               // never write the history file
    // Compared ignoring case; shared by the copies of a policy until one changes it.
    SharedSet<std::string> ignoredBundles = passwordManagers();

    // Application identifiers of password managers whose copies are never recorded: the
    // bundle identifiers kept from other systems and the Linux desktop-file ids and
    // window classes of the same programs. One set, shared by every default policy.
    static const SharedSet<std::string>& passwordManagers();
    // Clipboard types that mark a copy as private or transient (exact match).
    static const std::set<std::string>& ignoredTypes();

    // Brings maxItems into 20…1000, maxAgeDays into 1…365 and maxBytesPerItem into 0…16 MiB.
    void clamp();

    // True when `bundle` equals an entry of ignoredBundles, ignoring case.
    bool ignoresBundle(std::string_view bundle) const;
    // True when any of the names one application goes by (its desktop-file id, both parts of
    // its window class, its executable's name) is ignored: a program is ignored by whichever
    // name the list knows it.
    bool ignoresAnyOf(const std::vector<std::string>& names) const;
    // True when any of the types is one of ignoredTypes().
    static bool marksPrivate(const std::vector<std::string>& pasteboardTypes);

    friend bool operator==(const ClipPolicy&, const ClipPolicy&) = default;
};

// Stored form: {"enabled", "maxItems", "maxAgeDays", "maxBytesPerItem", "skipSensitive",
// "memoryOnly", "ignoredBundles"}; every key is always written.
void to_json(nlohmann::json& json, const ClipPolicy& policy);
// Throws when the value is not an object; each missing, null or mistyped key takes the
// ClipPolicy() value and reading goes on. Ignored applications holding an element that is no
// text keep their texts together with the built-in password managers. The limits read are clamped.
void from_json(const nlohmann::json& json, ClipPolicy& policy);

} // namespace tarvello
