#pragma once
// A piece of text kept under a keyword and a name. The text may hold the placeholders
// "{datetime}", "{date}", "{time}" and "{clipboard}".

#include "Support/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tarvello {

struct Snippet {
    Uuid id;             // given when the snippet is created
    std::string keyword; // the word typed in the panel
    std::string name;    // a descriptive name, also searched
    std::string text;    // the text to copy

    friend bool operator==(const Snippet&, const Snippet&) = default;
};

// Stored form: {"id" (upper-case UUID text), "keyword", "name", "text"}, all four always written.
void to_json(nlohmann::json& json, const Snippet& snippet);
// All four keys are required (the id must be a UUID); otherwise this throws.
void from_json(const nlohmann::json& json, Snippet& snippet);

} // namespace tarvello
