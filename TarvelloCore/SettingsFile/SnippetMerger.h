#pragma once
// Inside the settings-file area: the snippets of a file merged into a list one element at a
// time, as a reader meets them, so that a large file's elements need not all be held first.
// The identifiers are given at the end, in the order the elements came, so that no random
// identifier is drawn for a file that is refused after its list was read.

#include "SettingsFile/MergeIndex.h"
#include "SettingsFile/SettingsFile.h"

#include <cstddef>
#include <vector>

namespace tarvello::SettingsFile {

class SnippetMerger {
  public:
    explicit SnippetMerger(SharedList<Snippet> into, UnreadableItem unreadableItem = defaultUnreadableItem);

    // The next element of the file, by the rules of mergeSnippets.
    void add(Lossy<FileSnippet> element);
    // The elements added so far, readable or not.
    std::size_t elements() const { return position_; }

    // The merge, each snippet added with its own identifier unless the list holds it already
    // and with a new one from `random` otherwise. Once only.
    SnippetMerge finish(RandomSource& random) &&;

  private:
    SnippetMerge merge_;
    UnreadableItem unreadableItem_;
    KeywordIndex keywords_;
    std::size_t listed_ = 0; // the entries of the list merged into
    std::size_t position_ = 0;
    std::vector<bool> ownIdentifier_; // of each snippet added: whether its file gave one
};

// The record with the merger's snippets, as addSnippets reports it.
Result addSnippets(SnippetMerger&& merger, const TarvelloSettings& settings, RandomSource& random);

} // namespace tarvello::SettingsFile
