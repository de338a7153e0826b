#pragma once
// The folders whose files the kernel makes up (/proc, /sys and /dev): they hold no
// documents, so none of them is ever a folder to search, whether it is typed so or
// reached through a link.

#include <optional>
#include <string>
#include <string_view>

namespace tarvello::systemFolders {

// The system folder that is the path or holds it ("/proc/1" → "/proc"; "/process" → nothing).
// The path is a plain absolute path, without "." or ".." and with its links resolved by
// the caller when they matter.
std::optional<std::string> holding(std::string_view path);

} // namespace tarvello::systemFolders
