/*
 * Works out from an alias's target text what it opens and how it is shown, and converts the alias
 * to and from JSON. The kind is not stored: it is derived from the target on each call, and url()
 * uses it to choose between a web address and a file address built from path().
 */
#include "Actions/UserAlias.h"

#include "Actions/AliasEngine.h"
#include "Actions/WebAddress.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tarvello {
namespace {

std::string requiredText(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw std::invalid_argument(std::string("alias: \"") + key + "\" is missing or not a text");
    return it->get<std::string>();
}

std::string_view withoutTrailingSlashes(std::string_view path) {
    // Stops at one character, so the root folder "/" remains.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace

UserAlias::Kind UserAlias::kind() const {
    // Tested first, so a web address that ends in ".desktop" is still a url.
    if (AliasEngine::isWebAddress(target)) return Kind::url;
    const std::string name = paths::lastComponent(target);
    return paths::lowercasedExtension(name) == "desktop" ? Kind::app : Kind::file;
}

std::string UserAlias::path(std::string_view home) const {
    // Copied within this expression, because the view may point into the temporary text that
    // expandTilde returns.
    return std::string(withoutTrailingSlashes(paths::expandTilde(target, home)));
}

std::optional<std::string> UserAlias::url(std::string_view home) const {
    if (kind() == Kind::url) {
        // The address is parsed separately from the kind test, so a target of kind url can still
        // give nothing.
        const auto address = WebAddress::parse(target);
        if (!address) return std::nullopt;
        return address->text;
    }
    return WebAddress::fileAddress(path(home));
}

std::string UserAlias::displayName() const {
    if (AliasEngine::isWebAddress(target)) return target;
    const std::string name = paths::lastComponent(target);
    if (paths::lowercasedExtension(name) == "desktop") return paths::deletingExtension(name);
    return name;
}

std::string_view UserAlias::kindText(Kind kind) {
    switch (kind) {
    case Kind::app:
        return "app";
    case Kind::file:
        return "file";
    case Kind::url:
        return "url";
    }
    // Reached only by a value outside the enumerators.
    return "file";
}

std::optional<UserAlias::Kind> UserAlias::kindFromText(std::string_view text) {
    if (text == "app") return Kind::app;
    if (text == "file") return Kind::file;
    if (text == "url") return Kind::url;
    return std::nullopt;
}

void to_json(nlohmann::json& json, const UserAlias& alias) {
    // Replaces whatever the value held before, so no older keys survive.
    json = nlohmann::json::object();
    json["id"] = alias.id.text();
    json["keyword"] = alias.keyword;
    json["target"] = alias.target;
}

void from_json(const nlohmann::json& json, UserAlias& alias) {
    if (!json.is_object()) throw std::invalid_argument("alias: not an object");
    const auto id = Uuid::parse(requiredText(json, "id"));
    if (!id) throw std::invalid_argument("alias: \"id\" is not a UUID");
    // Filled in a local first: if a later key is missing and throws, the caller's alias is
    // unchanged.
    UserAlias read;
    read.id = *id;
    read.keyword = requiredText(json, "keyword");
    read.target = requiredText(json, "target");
    alias = std::move(read);
}

} // namespace tarvello
