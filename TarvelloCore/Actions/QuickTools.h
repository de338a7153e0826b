#pragma once
// Quick tools: short commands typed into the panel ("uuid", "sha256 abc",
// "epoch 1704067200", "pw 16", "#ff8800", …) answered with one ready value that
// Return copies. Pure functions; the time zone and chance come in as parameters.

#include "Actions/QuickTool.h"
#include "Support/Calendar.h"
#include "Support/Date.h"
#include "Support/RandomSource.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::QuickTools {

// A tool's result before it becomes a row: the full value and what it is.
struct ToolValue {
    std::string value;
    std::string label; // already localised

    friend bool operator==(const ToolValue&, const ToolValue&) = default;
};

// Texts longer than this many characters are not read at all.
inline constexpr std::size_t maxInputCharacters = 20000;
// A row title never has more characters than this.
inline constexpr std::size_t maxTitleCharacters = 90;

// The answer to the text typed into the panel, or nullopt when no tool answers.
// `now` is read only by "epoch" without an argument; `calendar` gives the local
// time zone of the Unix-time tool; `random` is drawn from by the UUID and
// password tools.
std::optional<QuickTool> answer(std::string_view text, Date now, const Calendar& calendar,
                                RandomSource& random);
// The same with the system's cryptographic random source.
std::optional<QuickTool> answer(std::string_view text, Date now, const Calendar& calendar);

// "{label} · Return to copy", localised.
std::string returnToCopy(std::string_view label);

// The row for a tool's value: line feeds shown as two spaces, the title cut to
// 90 characters with "…", the full value copied.
QuickTool row(const ToolValue& value, bool secret = false);

// A new random (version 4) UUID in lower case, 36 characters.
std::string uuid(RandomSource& random);

// Standard Base64 (RFC 4648, "+" and "/", padded) of the bytes.
std::string encodeBase64(std::string_view bytes);
// Strict Base64 decoding of a text: surrounding white space is trimmed, the
// URL-safe alphabet is accepted, missing padding is added; any other character
// or misplaced padding fails, and so do bytes that are not UTF-8.
std::optional<std::string> decodeBase64(std::string_view text);

// Percent-encodes every byte outside the RFC 3986 unreserved characters; a text
// that is not UTF-8 comes back unchanged.
std::string percentEncode(std::string_view text);
// Decodes "%XX" escapes ("+" stays "+"); nullopt when a "%" lacks two hex digits
// or the bytes are not UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// The digest of the text's UTF-8 bytes in lower-case hexadecimal: "sha256",
// "sha512", "sha1"; any other word gives MD5.
std::string hash(std::string_view word, std::string_view text);

// Unix time to local date ("1704067200" → "2024-01-01 00:00:00 UTC") or local
// date to Unix time ("2024-01-01 12:30", "2024-01-01"); nullopt when the text
// is neither.
std::optional<ToolValue> epoch(std::string_view text, const Calendar& calendar);

// The lower-case words of a text, camel case split ("fooBar baz-qux" → foo, bar, baz, qux).
std::vector<std::string> words(std::string_view text);

// `length` characters from the password alphabet, one draw of `random` each.
std::string password(std::size_t length, RandomSource& random);

// "#fff" / "#ff8800" → "rgb(255, 136, 0)", "rgb(255, 136, 0)" → "#ff8800"; the whole answer.
std::optional<QuickTool> color(std::string_view text);

} // namespace tarvello::QuickTools
