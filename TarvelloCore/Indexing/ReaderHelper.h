#pragma once
// The document reader's side of a reading made in a helper process: the helper
// program ("tarvello-reader", installed beside the program) reads one document per
// run with the standard extractor and prints its text. A reader that hangs or eats
// the processor is then ended by killing the helper, which no thread could be.
//
// A request is the arguments "text", the extension (lower case), the size in bytes
// as the walk found it, the number of characters to keep, the largest RTF or plain-text
// file to read (the standard extractor's `maxFileSize`), and the path. The helper
// prints the text on standard output and ends with `withText`, or prints nothing and
// ends with `withoutText`; a request it cannot understand ends with `badRequest`.
//
// A request for the pages of a PDF (what question search reads) is the arguments
// "pages", the number of pages to read at most, the number of characters to keep, and
// the path. The helper prints the pages that have text as `PdfText::pages` gives them,
// each as its number and its size in bytes on a line ("12 3081\n") followed by its
// text, and ends with `withText`; without any page it prints nothing and ends with
// `withoutText`.

#include "Indexing/PdfText.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::ReaderHelper {

constexpr const char* programName = "tarvello-reader";

constexpr int withText = 0;
constexpr int withoutText = 1;
constexpr int badRequest = 2;

std::vector<std::string> request(const std::string& path, const std::string& ext, std::int64_t size,
                                 std::int64_t maxChars, std::int64_t maxFileSize);

std::vector<std::string> pagesRequest(const std::string& path, int pageLimit, std::int64_t maxChars);

// The pages as the helper prints them, and back. Reading back keeps the pages that came
// whole (output cut at a byte limit loses the rest); nothing when the bytes are not in
// this form.
std::string encodePages(const PdfText::Pages& pages);
std::optional<PdfText::Pages> decodePages(std::string_view bytes);

// Carries out one request (the helper's arguments after its name); returns the exit code.
int serve(const std::vector<std::string>& arguments, std::ostream& out);

} // namespace tarvello::ReaderHelper
