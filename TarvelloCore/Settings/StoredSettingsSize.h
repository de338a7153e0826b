#pragma once
// The size of the settings record as the settings store keeps it, known as the record changes
// without encoding it whole: what appendStoredSettings would write is worked out from the
// record's frame (every list empty) and each list's chunks, and a chunk's share is kept while
// the chunk is, so a change of one snippet among a hundred thousand looks at one chunk again.
// Single-owner; one thread.

#include "Settings/TarvelloSettings.h"

#include <cstddef>
#include <map>
#include <memory>

namespace tarvello {

class StoredSettingsSize {
  public:
    struct Size {
        std::size_t bytes = 0;  // what appendStoredSettings(out, record, indent) appends
        std::size_t values = 0; // the values it returns, the record itself included
        friend bool operator==(const Size&, const Size&) = default;
    };

    explicit StoredSettingsSize(unsigned indent) : indent_(indent) {}

    // The record's size; keeps the share of each of its chunks (and only those) for next time.
    Size of(const TarvelloSettings& record);

  private:
    // A chunk's elements, each on its line of a list: their bytes and values.
    struct Share {
        std::shared_ptr<const void> chunk; // kept, so it stays as measured
        Size size;
    };
    using Shares = std::map<const void*, Share>;

    // What the list adds to its empty form "[]", its chunks' shares taken from or put into `next`.
    template <typename T> Size listSize(const SharedList<T>& list, Shares& next);

    unsigned indent_;
    Shares shares_;
};

} // namespace tarvello
