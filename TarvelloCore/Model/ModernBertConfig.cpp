/*
 * Turns "config.json" text into the encoder's sizes and constants and decides whether they can be
 * used. Reading starts from the defaults and replaces only what the text gives in the right type,
 * and it refuses features the forward pass does not compute. It does not judge the numbers. That
 * is left to checkShape, which has to pass before the sizes are used to divide, allocate or index.
 */
#include "Model/ModernBertConfig.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace tarvello {

namespace {

using json = nlohmann::json;

// A float such as 12.0 or a string such as "12" is not an integer to the parser, so the default
// stays.
void readInteger(const json& object, const char* key, std::int64_t& field) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
        field = -1; // beyond any sane size: refused by the shape check
        return;
    }
    field = it->get<std::int64_t>();
}

// Integers count too, so a theta written as 10000 is read like 10000.0.
void readFloat(const json& object, const char* key, float& field) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_number()) field = static_cast<float>(it->get<double>());
}

bool isTrue(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

ModernBertConfig ModernBertConfig::fromJson(const std::string& text) {
    ModernBertConfig config;
    // With exceptions turned off, malformed text gives a discarded value, and the untouched
    // defaults are returned.
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return config;
    readInteger(object, "num_hidden_layers", config.layers);
    readInteger(object, "hidden_size", config.hidden);
    readInteger(object, "num_attention_heads", config.heads);
    readInteger(object, "intermediate_size", config.intermediate);
    readInteger(object, "vocab_size", config.vocab);
    readInteger(object, "local_attention", config.localWindow);
    readInteger(object, "global_attn_every_n_layers", config.globalEvery);
    readFloat(object, "global_rope_theta", config.globalTheta);
    readFloat(object, "local_rope_theta", config.localTheta);
    readFloat(object, "norm_eps", config.eps);
    for (const char* key : {"attention_bias", "mlp_bias", "norm_bias"})
        if (isTrue(object, key)) throw Failure::badConfig("biases are not supported");
    const auto activation = object.find("hidden_activation");
    if (activation != object.end() && activation->is_string() && activation->get<std::string>() != "gelu")
        throw Failure::badConfig("activation " + activation->get<std::string>());
    return config;
}

void ModernBertConfig::checkShape(std::int64_t maxTokens) const {
    // Far beyond any encoder this program runs, and small enough that no product of
    // two sizes, nor a layer's element count, can overflow.
    constexpr std::int64_t maxWidth = 1 << 16;
    constexpr std::int64_t maxLayers = 1 << 10;
    constexpr std::int64_t maxPositions = 1 << 16;
    // The test for sane sizes comes first and short-circuits, so the remainder below never divides
    // by zero heads. With 384 and 12 the head size is 32, which is even as the rotary halves
    // require; 5 heads would leave a remainder of 4 and be refused.
    const bool sane = layers >= 0 && layers <= maxLayers && hidden > 0 && hidden <= maxWidth && heads > 0 &&
                      heads <= hidden && intermediate > 0 && intermediate <= 4 * maxWidth && vocab > 0 &&
                      vocab <= std::numeric_limits<std::int32_t>::max() && localWindow >= 0 &&
                      globalEvery > 0 && maxTokens >= 3 && maxTokens <= maxPositions;
    if (!sane || hidden % heads != 0 || headDim() % 2 != 0) throw Failure::badConfig("shape");
}

} // namespace tarvello
