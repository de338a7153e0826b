/*
 * Keeps looked-up icons in a list ordered by last use, with a hash from key to list position. A
 * second hash counts the entries that share an icon, so its image bytes enter the total once.
 */
#include "Panel/IconCache.h"

#include <iterator>

namespace tarvello {

IconCache::IconCache() = default;

IconCache::IconCache(Bounds bounds) : bounds_(bounds) {}

std::optional<QIcon> IconCache::find(const QString& key) {
    const auto it = byKey_.constFind(key);
    if (it == byKey_.constEnd()) return std::nullopt;
    // Splicing moves the node without invalidating iterators, so the index stays correct.
    entries_.splice(entries_.begin(), entries_, *it);
    return entries_.front().icon;
}

std::size_t IconCache::entryBytes(const QString& key) {
    // The list node, the index's node, the icon's shared record and its one pixmap entry.
    constexpr std::size_t bookkeeping = 256;
    return std::size_t(key.size()) * sizeof(QChar) + bookkeeping;
}

void IconCache::insert(const QString& key, const QIcon& icon, std::size_t bytes) {
    // An old entry under the key goes first, even when the new one is then refused as too large.
    if (const auto it = byKey_.constFind(key); it != byKey_.constEnd()) remove(*it);
    if (bytes + entryBytes(key) > bounds_.maxBytes || bounds_.maxEntries == 0) return;
    entries_.push_front(Entry{key, icon, bytes});
    bytes_ += entryBytes(key);
    byKey_.insert(key, entries_.begin());
    Held& held = icons_[icon.cacheKey()];
    if (held.entries++ == 0) {
        held.bytes = bytes;
        bytes_ += bytes;
    }
    while (entries_.size() > bounds_.maxEntries || bytes_ > bounds_.maxBytes)
        remove(std::prev(entries_.end()));
}

void IconCache::remove(std::list<Entry>::iterator entry) {
    const auto held = icons_.find(entry->icon.cacheKey());
    if (held != icons_.end() && --held->entries == 0) {
        bytes_ -= held->bytes;
        icons_.erase(held);
    }
    // The key is read from the entry, so the entry is erased last.
    bytes_ -= entryBytes(entry->key);
    byKey_.remove(entry->key);
    entries_.erase(entry);
}

} // namespace tarvello
