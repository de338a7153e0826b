#pragma once
// The credits of the About panel, as rich text for Qt's text engine: the copyright centred in a
// small secondary-coloured font and, when a wordmark picture is given, the maker's wordmark on
// its own centred line under it, 24 pixels high with its aspect ratio kept.

#include <optional>
#include <string>

namespace tarvello::AboutCredits {

inline constexpr double wordmarkHeight = 24;
// What screen readers say for the wordmark.
inline constexpr const char* wordmarkDescription = "Tidemarrow";

struct Wordmark {
    std::string source; // a file path or a Qt resource path (":/…")
    double width = 0;
    double height = 0;
};

// "Copyright © 2026 Tidemarrow. All rights reserved." in the current language.
std::string copyrightLine();

// A wordmark without height is left out.
std::string make(const std::string& copyright, const std::optional<Wordmark>& wordmark);

// The width the wordmark is drawn at: width × 24 / height.
double wordmarkWidth(const Wordmark& wordmark);

} // namespace tarvello::AboutCredits
