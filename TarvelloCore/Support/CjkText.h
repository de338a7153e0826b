#pragma once
// Texts in the CJK scripts, whose words are one or two characters long and are written
// without spaces between them: searches that wait for longer words let such a text through.

#include <string_view>

namespace tarvello::text {

// Whether the text holds a scalar at or above U+2E81, where the CJK blocks start.
bool holdsCjk(std::string_view s);

} // namespace tarvello::text
