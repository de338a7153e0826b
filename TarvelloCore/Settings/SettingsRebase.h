#pragma once
// The changes made from one settings record to another, made again on a third: what edits
// changed after a change that is then undone (an import whose save failed) is kept on the record
// from before that change, and nothing else of the undone change.

#include "Settings/TarvelloSettings.h"

namespace tarvello {

// `onto` with the changes from `from` to `to`. A field the changes left as it was keeps the
// value of `onto`; one they changed takes the value of `to`. A list keeps the entries of `onto`,
// less those the changes removed, with those they changed as changed, and after them those they
// added, in their order: a snippet or an alias is the same entry by its identifier, a web search
// by its keyword, a path or a keyword by its text.
TarvelloSettings rebaseSettings(const TarvelloSettings& onto, const TarvelloSettings& from,
                                const TarvelloSettings& to);

} // namespace tarvello
