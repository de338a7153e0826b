#pragma once
// Aliases: the web-address test, the validation of a new or imported alias with its
// messages, and the search of the aliases by typed text. Stateless.

#include "Actions/UserAlias.h"
#include "Platform/PathTest.h"
#include "Support/SharedList.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::AliasEngine {

// Why an alias cannot be saved.
enum class Problem {
    keyword,             // empty, or more than one word
    keywordTaken,        // another alias has this keyword
    target,              // neither a web address nor an absolute path
    missing,             // the path does not exist
    launcherOutsideApps, // an application launcher outside the application folders
    executable,          // a program: opening it would run it
};

// The text shown for a problem, in the current language.
std::string message(Problem problem);

// True when the text, lower-cased, begins with "http://" or "https://" (nothing is trimmed)
// and reads as an address with a non-empty host.
bool isWebAddress(std::string_view text);

// The text without white space and line breaks at either end.
std::string normalized(std::string_view text);

// The first rule the alias breaks, or nothing when it may be saved. The keyword and
// target are judged after normalized(); keywords of `existing` are compared as stored,
// ignoring case.
std::optional<Problem> problem(std::string_view keyword, std::string_view target,
                               const SharedList<UserAlias>& existing, const PathTest& paths);

// The target rules alone: a web address is accepted without a look-up; a path starting
// with "/" or "~" must exist and must not be a program, nor a launcher outside the
// application folders (opening either would run a program); anything else is refused.
std::optional<Problem> targetProblem(std::string_view target, const PathTest& paths);

// The rule that keeps an alias from running a program, alone: a path target that is a
// program, or a launcher outside the application folders. Web addresses and targets
// that are not there (a drive not connected now) pass; a missing target may come back,
// and opening it then goes through this rule again. Asked wherever aliases are turned
// into rows and again when an alias row runs.
std::optional<Problem> openingProblem(std::string_view target, const PathTest& paths);

// The aliases whose lower-cased keyword equals the normalised, lower-cased text (rank 0)
// or, for a text of two characters or more, begins with it (rank 1); sorted by rank, then
// by lower-cased keyword, equal ones in list order; at most `limit`.
std::vector<UserAlias> search(std::string_view query, const SharedList<UserAlias>& aliases,
                              std::size_t limit);

} // namespace tarvello::AliasEngine
