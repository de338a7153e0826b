#pragma once
// The status line for an error that stopped a full scan.

#include <exception>
#include <string>

namespace tarvello::ScanFailure {

// One of four localised lines, first match first:
// - the disk is full: an index error with SQLite's result code SQLITE_FULL, a
//   system error ENOSPC or EDQUOT, or a text that says "no space";
// - the index is damaged: the text says "not a database", "malformed" or "corrupt";
// - another copy holds the index: the text says "locked" or "busy";
// - anything else: stopped, with the advice to check the index.
// The texts are compared lower-cased. The word "full" alone proves nothing: a
// path or a file name can hold it.
std::string describe(const std::exception& error);
// Whether the error says the disk is full (the first case above).
bool isDiskFull(const std::exception& error);
// The line for a full disk.
std::string diskFullLine();
// The same for any thrown value; one that is no std::exception gives the last line.
std::string describe(const std::exception_ptr& error);

} // namespace tarvello::ScanFailure
