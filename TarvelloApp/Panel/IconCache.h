#pragma once
// The icons the panel has looked up, kept within a number of entries and of bytes: the least
// recently used go first. Each holds only what is drawn (an image at the size of the row's
// icon), never the file it came from; the bytes counted are all it keeps: the images, and each
// entry's key and bookkeeping.
//
// Main thread only.

#include <QHash>
#include <QIcon>
#include <QString>

#include <cstddef>
#include <list>
#include <optional>

namespace tarvello {

class IconCache {
  public:
    struct Bounds {
        std::size_t maxEntries = 400;
        std::size_t maxBytes = 6 << 20;
    };

    IconCache();
    explicit IconCache(Bounds bounds);

    // The icon kept under `key`, now the most recently used; nothing when none is kept (an
    // icon found missing is kept too, as a null icon).
    std::optional<QIcon> find(const QString& key);
    // Keeps `icon`, whose images take `bytes`, under `key`; then drops the least recently used
    // until the bounds hold. An entry larger than the whole byte bound is not kept. An icon kept
    // under several keys (one stand-in for many rows) has its images counted once.
    void insert(const QString& key, const QIcon& icon, std::size_t bytes);

    std::size_t count() const { return entries_.size(); }
    // What the icons kept take: their images, and entryBytes() for each entry.
    std::size_t byteCount() const { return bytes_; }
    // What an entry under `key` takes beside its icon's images: its key, the nodes that hold
    // it in the list and the index, and the icon's own record.
    static std::size_t entryBytes(const QString& key);
    const Bounds& bounds() const { return bounds_; }

  private:
    struct Entry {
        QString key;
        QIcon icon;
        std::size_t bytes = 0;
    };
    struct Held {
        std::size_t entries = 0; // that hold the icon
        std::size_t bytes = 0;
    };
    void remove(std::list<Entry>::iterator entry);

    Bounds bounds_;
    std::list<Entry> entries_; // the most recently used first
    QHash<QString, std::list<Entry>::iterator> byKey_;
    QHash<qint64, Held> icons_; // by the icon's cache key: its copies share its images
    std::size_t bytes_ = 0;
};

} // namespace tarvello
