#pragma once
// Inside the settings-file area: hashed look-ups for merging a file into a list, so that a
// file of many entries merges in time proportional to its size. They find what a scan of
// the list from its start would find first.

#include "Support/Uuid.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tarvello::SettingsFile {

// The position of the first entry under each keyword, keywords compared as
// text::equalIgnoringCase compares them.
class KeywordIndex {
  public:
    // Two keywords have the same key exactly when text::equalIgnoringCase finds them equal:
    // both lower-cased, then in canonical composition.
    static std::string key(std::string_view keyword);

    template <class List, class KeywordOf> KeywordIndex(const List& list, KeywordOf keywordOf) {
        first_.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            add(keywordOf(list[i]), i);
    }

    std::optional<std::size_t> find(std::string_view keyword) const;
    // An entry appended at `position`; an earlier entry under the same keyword stays the first.
    void add(std::string_view keyword, std::size_t position);

  private:
    std::unordered_map<std::string, std::size_t> first_;
};

// The identifiers a list holds.
class IdentifierSet {
  public:
    template <class List> explicit IdentifierSet(const List& list) {
        ids_.reserve(list.size());
        for (const auto& entry : list)
            add(entry.id);
    }
    bool contains(const Uuid& id) const { return ids_.count(id) > 0; }
    void add(const Uuid& id) { ids_.insert(id); }

  private:
    struct Hash {
        std::size_t operator()(const Uuid& id) const noexcept {
            return std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size()));
        }
    };
    std::unordered_set<Uuid, Hash> ids_;
};

} // namespace tarvello::SettingsFile
