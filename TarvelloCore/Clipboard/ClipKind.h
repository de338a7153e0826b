#pragma once
// The filter of a clipboard-history search.

namespace tarvello {

enum class ClipKind {
    all,
    links, // only items whose text is a web address
    text,  // only the others
};

} // namespace tarvello
