/*
 * Runs the nlohmann SAX parser over a text with a handler that counts instead of building a
 * document. Values and opening brackets go to Tally with the number of levels open around them,
 * and a callback that answers false stops the parser at once. The reason waits in `problem` until
 * check() collects it. Tally's totals only grow, so each text needs a fresh one.
 */
#include "Support/JsonBounds.h"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace tarvello::jsonbounds {

namespace {

using Json = nlohmann::json;

// Counts the values and the nesting as the parser meets them and, where asked, keeps the
// keys of each open object; nothing else is kept.
class Survey {
  public:
    explicit Survey(const Limits& limits) : limits_(limits), tally_(limits) {}

    std::optional<Problem> problem;

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(Json::number_integer_t) { return value(); }
    bool number_unsigned(Json::number_unsigned_t) { return value(); }
    bool number_float(Json::number_float_t, const std::string&) { return value(); }
    bool string(std::string&) { return value(); }
    bool binary(Json::binary_t&) { return value(); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // The parser reports keys only inside an object, so a level is open here. For
    // {"a":{"b":1,"b":2}} the second "b" fails to insert and is reported as "a.b".
    bool key(std::string& name) {
        Level& level = levels_.back();
        if (!limits_.refuseDuplicateKeys) return true;
        if (!level.keys.insert(name).second) return fail(Problem::Kind::duplicateKey, path(name));
        level.key = name;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return fail(Problem::Kind::notJson);
    }

  private:
    struct Level {
        bool object = false;
        std::string key;            // the key whose value is being read
        std::set<std::string> keys; // the keys met so far (only when duplicates are refused)
    };

    bool fail(Problem::Kind kind, std::string key = {}) {
        problem = Problem{kind, std::move(key)};
        return false;
    }

    bool value() {
        if (const auto kind = tally_.value(levels_.size())) return fail(*kind);
        return true;
    }

    bool open(bool object) {
        // Tallied before the level is pushed, so the outermost array or object counts at depth 0,
        // as a lone number would.
        if (const auto kind = tally_.open(levels_.size())) return fail(*kind);
        levels_.push_back(Level{object, {}, {}});
        return true;
    }

    bool close() {
        levels_.pop_back();
        return true;
    }

    // The keys of the objects around the value being read, then `last`.
    std::string path(const std::string& last) const {
        std::string out;
        // The innermost level is left out because its `key` still names the member before `last`.
        // Arrays add no part of their own.
        for (std::size_t i = 0; i + 1 < levels_.size(); ++i) {
            if (!levels_[i].object) continue;
            out += levels_[i].key;
            out += '.';
        }
        return out + last;
    }

    Limits limits_;
    Tally tally_;
    std::vector<Level> levels_;
};

} // namespace

std::optional<Problem::Kind> Tally::value(std::size_t depth) {
    if (++elements_ > limits_.maxElements) return Problem::Kind::tooManyElements;
    // Two spaces for each level around the value: [1,[2]] adds 0, 2, 2 and 4, which makes 8.
    indentation_ += 2 * depth;
    if (indentation_ > limits_.maxIndentation) return Problem::Kind::tooMuchIndentation;
    return std::nullopt;
}

std::optional<Problem::Kind> Tally::open(std::size_t depth) {
    if (const auto kind = value(depth)) return kind;
    // `depth` excludes the one being opened: with maxNesting 64, the 64th level arrives with depth
    // 63 and passes, the 65th is refused.
    if (depth >= limits_.maxNesting) return Problem::Kind::tooDeep;
    return std::nullopt;
}

std::optional<Problem> check(std::string_view text, const Limits& limits) {
    Survey survey(limits);
    if (Json::sax_parse(text, &survey)) return std::nullopt;
    return survey.problem.value_or(Problem{});
}

} // namespace tarvello::jsonbounds
