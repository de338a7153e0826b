#pragma once
// A word of the user's own that opens a web address, an application or a file.

#include "Settings/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct UserAlias {
    enum class Kind { app, file, url };

    Uuid id;             // given when the alias is created
    std::string keyword; // the word typed in the panel
    std::string target;  // a web address, or the path of an application or file (may start with "~")

    // "app", "file", "url".
    static std::string_view kindText(Kind kind);
    // The kind whose text equals `text` exactly; any other text is no kind.
    static std::optional<Kind> kindFromText(std::string_view text);

    friend bool operator==(const UserAlias&, const UserAlias&) = default;
};

// Stored form: {"id" (upper-case UUID text), "keyword", "target"}, all three always written.
void to_json(nlohmann::json& json, const UserAlias& alias);
// All three keys are required (the id must be a UUID); otherwise this throws.
void from_json(const nlohmann::json& json, UserAlias& alias);

} // namespace tarvello
