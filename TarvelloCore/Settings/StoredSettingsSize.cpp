/*
 * Computes the encoded size of a settings record by really encoding only a copy with empty lists,
 * then adding what each list's elements contribute. listSize measures a chunk once and caches the
 * result by the chunk's address; of() collects the shares in use into a new map that replaces the
 * old one at the end.
 */
#include "Settings/StoredSettingsSize.h"

#include "Support/JsonValues.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace tarvello {

template <typename T>
StoredSettingsSize::Size StoredSettingsSize::listSize(const SharedList<T>& list, Shares& next) {
    if (list.empty()) return {};
    // A list of the record is written at indent_ + 2, each element on a line of its own two
    // deeper: "[\n", the elements apart by ",\n", "\n", the list's indentation and "]".
    const std::size_t listIndent = indent_ + 2;
    // The brackets, separators and closing indentation take 2n + 2 + listIndent bytes, and the
    // frame already holds the 2 of "[]". With indent_ 0 and three elements this is 8. The values
    // start at 0 because the frame has counted the list itself.
    Size size{2 * list.size() + listIndent, 0};
    list.eachChunk([&](std::shared_ptr<const std::vector<T>> chunk) {
        const void* key = chunk.get();
        if (const auto known = shares_.find(key); known != shares_.end()) {
            next.insert(*known);
        } else if (const auto seen = next.find(key); seen == next.end()) {
            // Separators are left out of the share, so it does not depend on where the chunk
            // stands in a list.
            Size measured;
            std::string line;
            for (const T& element : *chunk) {
                const nlohmann::json json = element;
                line.clear();
                jsonvalues::appendIndented(line, json, static_cast<unsigned>(listIndent + 2));
                measured.bytes += listIndent + 2 + line.size();
                measured.values += jsonvalues::elementsOf(json);
            }
            // Holding the chunk also keeps its address from being reused by another one, which
            // would match this key.
            next.emplace(key, Share{std::move(chunk), measured});
        }
        const Size& share = next.at(key).size;
        size.bytes += share.bytes;
        size.values += share.values;
    });
    return size;
}

StoredSettingsSize::Size StoredSettingsSize::of(const TarvelloSettings& record) {
    // The frame: every list empty ("[]", one value each), the other fields as they are.
    TarvelloSettings frame = record;
    for (SharedList<std::string>* list : {&frame.roots, &frame.excludedPaths, &frame.hiddenResults,
                                          &frame.fallbackKeywords, &frame.disabledActions,
                                          &frame.scriptPaths})
        list->clear();
    frame.webSearches.clear();
    frame.snippets.clear();
    frame.aliases.clear();
    std::string text;
    // The byte count can only be read after the call has filled the text.
    Size size{0, appendStoredSettings(text, frame, indent_)};
    size.bytes = text.size();

    Shares next;
    const auto add = [&](const Size& list) {
        size.bytes += list.bytes;
        size.values += list.values;
    };
    // Each list emptied in the frame must be added here, or its elements go uncounted.
    for (const SharedList<std::string>* list : {&record.roots, &record.excludedPaths, &record.hiddenResults,
                                                &record.fallbackKeywords, &record.disabledActions,
                                                &record.scriptPaths})
        add(listSize(*list, next));
    add(listSize(record.webSearches, next));
    add(listSize(record.snippets, next));
    add(listSize(record.aliases, next));
    // Replaced only now, since listSize looks up the previous shares; those of chunks no longer in
    // the record are dropped.
    shares_ = std::move(next);
    return size;
}

} // namespace tarvello
