#include "Clipboard/ClipHistoryFile.h"

#include "Support/Calendar.h"

#include <nlohmann/json.hpp>

namespace tarvello::ClipHistoryFile {
namespace {

using Json = nlohmann::json;

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An internet date-time with whole seconds: "Z" or a numeric offset, no fraction.
std::optional<Date> readDate(const std::string& text) {
    if (text.find('.') != std::string::npos) return std::nullopt;
    return iso8601::parse(text);
}

std::optional<ClipItem> readItem(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    const Json* id = member(object, "id");
    const Json* text = member(object, "text");
    const Json* date = member(object, "date");
    const Json* pinned = member(object, "pinned");
    const Json* source = member(object, "sourceBundle");
    if (id == nullptr || !id->is_string() || text == nullptr || !text->is_string() || date == nullptr ||
        !date->is_string() || pinned == nullptr || !pinned->is_boolean())
        return std::nullopt;
    if (source != nullptr && !source->is_null() && !source->is_string()) return std::nullopt;

    ClipItem item;
    const std::optional<Uuid> uuid = Uuid::parse(id->get_ref<const std::string&>());
    const std::optional<Date> when = readDate(date->get_ref<const std::string&>());
    if (!uuid || !when) return std::nullopt;
    item.id = *uuid;
    item.text = text->get<std::string>();
    item.date = *when;
    if (source != nullptr && source->is_string()) item.sourceBundle = source->get<std::string>();
    item.pinned = pinned->get<bool>();
    return item;
}

Json itemObject(const ClipItem& item) {
    Json object = Json::object();
    object["id"] = item.id.text();
    object["text"] = item.text;
    object["date"] = iso8601::format(item.date);
    if (item.sourceBundle) object["sourceBundle"] = *item.sourceBundle;
    object["pinned"] = item.pinned;
    return object;
}

std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string encode(const std::vector<ClipItem>& items) {
    Json list = Json::array();
    for (const ClipItem& item : items)
        list.push_back(itemObject(item));
    Json file = Json::object();
    file["items"] = std::move(list);
    return dump(file);
}

std::size_t itemBytes(const ClipItem& item) {
    return dump(itemObject(item)).size() + 1;
}

std::size_t emptyFileBytes() {
    return encode({}).size();
}

std::optional<std::vector<ClipItem>> decode(std::string_view data) {
    const Json file = Json::parse(data, nullptr, false);
    if (file.is_discarded() || !file.is_object()) return std::nullopt;
    const Json* list = member(file, "items");
    if (list == nullptr || !list->is_array()) return std::nullopt;
    std::vector<ClipItem> items;
    items.reserve(list->size());
    for (const Json& element : *list) {
        std::optional<ClipItem> item = readItem(element);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

} // namespace tarvello::ClipHistoryFile
