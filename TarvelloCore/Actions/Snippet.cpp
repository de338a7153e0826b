/*
 * Converts a snippet to JSON and back, strictly in the reading direction. Reading fetches each key
 * through requiredText(), which throws with the key's name when the value is absent or not a
 * string, so no field is filled with a default.
 */
#include "Actions/Snippet.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tarvello {
namespace {

std::string requiredText(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw std::invalid_argument(std::string("snippet: \"") + key + "\" is missing or not a text");
    return it->get<std::string>();
}

} // namespace

void to_json(nlohmann::json& json, const Snippet& snippet) {
    json = nlohmann::json::object();
    json["id"] = snippet.id.text();
    json["keyword"] = snippet.keyword;
    json["name"] = snippet.name;
    json["text"] = snippet.text;
}

void from_json(const nlohmann::json& json, Snippet& snippet) {
    if (!json.is_object()) throw std::invalid_argument("snippet: not an object");
    const auto id = Uuid::parse(requiredText(json, "id"));
    if (!id) throw std::invalid_argument("snippet: \"id\" is not a UUID");
    // Filled apart and moved over at the end, so a throw halfway leaves the caller's snippet
    // unchanged.
    Snippet read;
    read.id = *id;
    read.keyword = requiredText(json, "keyword");
    read.name = requiredText(json, "name");
    read.text = requiredText(json, "text");
    snippet = std::move(read);
}

} // namespace tarvello
