#pragma once
// The document reader's side of a reading made in a helper process: the helper
// program ("tarvello-reader", installed beside the program) reads one document per
// run with the standard extractor and prints its text. A reader that hangs or eats
// the processor is then ended by killing the helper, which no thread could be.
//
// A request is the arguments "text", the extension (lower case), the size in bytes
// as the walk found it, the number of characters to keep, and the path. The helper
// prints the text on standard output and ends with `withText`, or prints nothing and
// ends with `withoutText`; a request it cannot understand ends with `badRequest`.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tarvello::ReaderHelper {

constexpr const char* programName = "tarvello-reader";

constexpr int withText = 0;
constexpr int withoutText = 1;
constexpr int badRequest = 2;

std::vector<std::string> request(const std::string& path, const std::string& ext, std::int64_t size,
                                 std::int64_t maxChars);

// Carries out one request (the helper's arguments after its name); returns the exit code.
int serve(const std::vector<std::string>& arguments, std::ostream& out);

} // namespace tarvello::ReaderHelper
