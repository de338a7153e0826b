#pragma once
// Tells whether a copied text looks like a secret (a private key, an access token, a card
// number, a one-time code, a password), so that the clipboard history can leave it out.
// File names and programming identifiers, which also mix cases and digits, are let through.
// Stateless; safe to call from any thread.

#include <string_view>

namespace tarvello::SensitiveText {

// The text, trimmed of white space and line breaks, is a private-key block, a well-known
// access-token shape, a JSON web token, a US social security number, a card number that
// passes the Luhn check, a one-time code, or a password-like or token-like string.
bool looksSensitive(std::string_view text);

// The Luhn check over a text of number characters (whole-number values, the last character
// at position 0, every odd position doubled). A character without a whole-number value
// gives false; the empty text gives true.
bool luhn(std::string_view digits);

// A file name with an extension, or a camel-case identifier with at most two numbers.
bool looksLikeAName(std::string_view text);

} // namespace tarvello::SensitiveText
