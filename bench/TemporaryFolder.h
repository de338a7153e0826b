#pragma once
// A new folder for a benchmark's files. Header only: each benchmark is a program of its own.

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tarvello::bench {

// A new folder under $TMPDIR (or /tmp) whose name starts with `prefix`.
inline std::string temporaryFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

} // namespace tarvello::bench
