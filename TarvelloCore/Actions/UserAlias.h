#pragma once
// A word of the user's own that opens a web address, an application or a file.

#include "Support/Uuid.h"
#include "Support/Paths.h"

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

    // `url` when the target is a web address (AliasEngine::isWebAddress); otherwise `app`
    // when the extension of its last path component, lower-cased, is "desktop" (an
    // application launcher); otherwise `file`. A trailing "/" counts as absent.
    Kind kind() const;

    // The local path an app or file alias opens: the target with a leading "~" expanded
    // to `home` and trailing slashes removed.
    std::string path(std::string_view home = paths::homeFolder()) const;

    // What the alias opens: the address read from the target for the `url` kind, else the
    // file address of path(home); nothing when that path is not absolute.
    std::optional<std::string> url(std::string_view home = paths::homeFolder()) const;

    // The name its row shows: a web address as written; for an app, the launcher's file
    // name without ".desktop" (callers that can read the launcher show its Name= instead);
    // otherwise the last path component as written.
    std::string displayName() const;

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
