#pragma once
// Builds a small byte-level "tokenizer.json" for tests: the 256 byte characters
// (the id of each is its byte value), then one token per merge rule in order, then
// the added tokens. Tokens are named in plain text; `id` finds their ids.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvello::testing {

// The byte-level spelling of plain text, by the GPT-2 table written out here
// independently of the production one.
inline std::string byteLevel(const std::string& plain) {
    std::string out;
    for (unsigned char b : plain) {
        unsigned cp = b;
        if (!((b >= 33 && b <= 126) || (b >= 161 && b <= 172) || b >= 174)) {
            unsigned shifted = 0;
            for (unsigned k = 0; k < b; ++k)
                if (!((k >= 33 && k <= 126) || (k >= 161 && k <= 172) || k >= 174)) ++shifted;
            cp = 0x100 + shifted;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

struct AddedSpec {
    std::string content;
    std::int64_t id;
    bool lstrip = false;
};

class TokenizerFile {
  public:
    // Merges as plain (left, right) pairs; `asArrays` writes them as ["l","r"] instead of "l r".
    TokenizerFile(const std::vector<std::pair<std::string, std::string>>& merges,
                  std::vector<AddedSpec> added, bool asArrays = false)
        : added_(std::move(added)) {
        for (int b = 0; b < 256; ++b)
            ids_[std::string(1, static_cast<char>(b))] = b;
        std::int64_t next = 256;
        for (const auto& [left, right] : merges) {
            if (!ids_.count(left + right)) ids_[left + right] = next++;
            const std::string l = byteLevel(left), r = byteLevel(right);
            if (asArrays)
                merges_.push_back(nlohmann::json::array({l, r}));
            else
                merges_.push_back(l + " " + r);
        }
        for (const AddedSpec& a : added_)
            ids_[a.content] = a.id;
    }

    std::int32_t id(const std::string& plainToken) const {
        const auto it = ids_.find(plainToken);
        if (it == ids_.end()) throw std::out_of_range("no token " + plainToken);
        return static_cast<std::int32_t>(it->second);
    }
    std::vector<std::int32_t> ids(const std::vector<std::string>& plainTokens) const {
        std::vector<std::int32_t> out;
        for (const std::string& t : plainTokens)
            out.push_back(id(t));
        return out;
    }
    std::size_t vocabularySize() const { return ids_.size() - added_.size(); }

    nlohmann::json json(bool withAdded = true) const {
        nlohmann::json vocab = nlohmann::json::object();
        std::map<std::string, bool> addedContent;
        for (const AddedSpec& a : added_)
            addedContent[a.content] = true;
        for (const auto& [plain, id] : ids_)
            if (!addedContent.count(plain)) vocab[byteLevel(plain)] = id;
        nlohmann::json root = {{"version", "1.0"},
                               {"normalizer", nullptr},
                               {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges_}}}};
        if (withAdded) {
            nlohmann::json list = nlohmann::json::array();
            for (const AddedSpec& a : added_)
                list.push_back(
                    {{"content", a.content}, {"id", a.id}, {"lstrip", a.lstrip}, {"special", true}});
            root["added_tokens"] = list;
        }
        return root;
    }
    std::string text(bool withAdded = true) const { return json(withAdded).dump(); }

  private:
    std::map<std::string, std::int64_t> ids_;
    nlohmann::json merges_ = nlohmann::json::array();
    std::vector<AddedSpec> added_;
};

} // namespace tarvello::testing
