#pragma once
// Exact matchers for the secret shapes whose length has no upper bound: the published
// access-token formats and JSON web tokens. Each is a single pass over ASCII bytes, so a
// copy at the size limit is judged in microseconds; they accept exactly what these
// patterns accept as whole-text matches:
//   sk-[A-Za-z0-9_-]{20,}            sk_(live|test)_[A-Za-z0-9]{16,}
//   ghp_[A-Za-z0-9]{30,}             github_pat_[A-Za-z0-9_]{30,}
//   xox[baprs]-[A-Za-z0-9-]{10,}     AKIA[A-Z0-9]{16}            AIza[A-Za-z0-9_-]{30,}
//   eyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}

#include <string_view>

namespace tarvello::TokenShapes {

// The whole text is one of the seven access-token shapes above.
bool isAccessToken(std::string_view text);

// The whole text is a JSON web token: three base64url segments of at least 5 characters
// joined by dots, the first beginning with "eyJ".
bool isWebToken(std::string_view text);

} // namespace tarvello::TokenShapes
