#pragma once
// Byte counts for people, in the file style: decimal units (1 KB = 1000 bytes),
// whole kilobytes, one decimal for megabytes and two from gigabytes on, trailing
// zeros dropped ("1 byte", "512 bytes", "12 KB", "1.5 MB", "1.23 GB").

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvello::bytecount {

// `decimalSeparator` is the locale's ("." or ",").
std::string fileStyle(std::int64_t bytes, std::string_view decimalSeparator);
// The same in the current language of the localisation table.
std::string fileStyle(std::int64_t bytes);

} // namespace tarvello::bytecount
