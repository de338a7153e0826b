/*
 * Builds a model folder of three files: an empty JSON object as config, a tokenizer and a
 * safetensors file of weights. The tensors are first listed by name, shape and distribution; one
 * loop then draws their values and notes in a JSON header where each tensor's bytes lie. The file
 * is put together last, since the header's length comes first in it. The folder is left for the
 * caller to remove.
 */
#pragma once
// The local encoder at its default size (12 layers, hidden 384, 12 heads, intermediate
// 1536, 50,368 tokens) on random weights, written into a new folder for benchmarks.

#include "TemporaryFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tarvello::bench {
namespace defaultencoder {
constexpr std::int64_t layers = 12, hidden = 384, heads = 12, intermediate = 1536, vocab = 50368;
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A default-size model in BF16 with weights N(0, 1/sqrt(fan-in)) and norms near 1,
// and a tokenizer of the 256 byte characters.
inline std::string writeDefaultEncoder(const std::string& prefix) {
    using namespace defaultencoder;
    const std::string folder = temporaryFolder(prefix);
    writeBytes(folder + "/config.json", "{}");
    std::string tokenizer = R"({"model":{"vocab":{)";
    unsigned shifted = 0;
    for (unsigned b = 0; b < 256; ++b) {
        // Printable bytes stand for themselves and the others take code points from U+0100 up in
        // byte order: byte 0 becomes U+0100, the space (32) U+0120 and byte 127 U+0121.
        const bool self = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || b >= 174;
        const unsigned cp = self ? b : 0x100 + shifted++;
        char name[16];
        // Written as JSON escapes, the quote and the backslash can't break the string they stand
        // in.
        std::snprintf(name, sizeof name, "\\u%04x", cp);
        tokenizer.append(b ? ",\"" : "\"").append(name).append("\":").append(std::to_string(b));
    }
    tokenizer +=
        R"(},"merges":[]},"added_tokens":[{"content":"[CLS]","id":50281},{"content":"[SEP]","id":50282}]})";
    writeBytes(folder + "/tokenizer.json", tokenizer);

    struct Tensor {
        std::string name;
        std::vector<std::int64_t> shape;
        double spread, centre;
    };
    std::vector<Tensor> tensors{{"embeddings.tok_embeddings.weight", {vocab, hidden}, 1.0, 0.0},
                                {"embeddings.norm.weight", {hidden}, 0.1, 1.0},
                                {"final_norm.weight", {hidden}, 0.1, 1.0}};
    for (std::int64_t i = 0; i < layers; ++i) {
        const std::string p = "layers." + std::to_string(i) + ".";
        // Layer 0 gets no attn_norm, so the list comes to 3 + 12 * 6 - 1 = 74 tensors.
        if (i > 0) tensors.push_back({p + "attn_norm.weight", {hidden}, 0.1, 1.0});
        tensors.push_back({p + "attn.Wqkv.weight", {3 * hidden, hidden}, 0.05, 0.0});
        tensors.push_back({p + "attn.Wo.weight", {hidden, hidden}, 0.05, 0.0});
        tensors.push_back({p + "mlp_norm.weight", {hidden}, 0.1, 1.0});
        tensors.push_back({p + "mlp.Wi.weight", {2 * intermediate, hidden}, 0.05, 0.0});
        tensors.push_back({p + "mlp.Wo.weight", {hidden, intermediate}, 0.025, 0.0});
    }
    std::mt19937 random(11);
    std::string header = "{", data;
    for (const Tensor& t : tensors) {
        std::int64_t count = 1;
        for (std::int64_t d : t.shape)
            count *= d;
        // Offsets count from the start of the data, not of the file: the first tensor spans 0 to
        // 50368 * 384 * 2 = 38,682,624.
        const std::size_t begin = data.size();
        std::normal_distribution<float> normal(static_cast<float>(t.centre), static_cast<float>(t.spread));
        for (std::int64_t k = 0; k < count; ++k) {
            const float v = normal(random);
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            // BF16 is the upper half of a 32-bit float, stored low byte first: 1.0 is 0x3F800000
            // and gives 80 3F. The lower 16 bits are cut off, not rounded.
            data.push_back(static_cast<char>((bits >> 16) & 0xff));
            data.push_back(static_cast<char>(bits >> 24));
        }
        std::string shape = std::to_string(t.shape[0]);
        if (t.shape.size() > 1) shape.append(",").append(std::to_string(t.shape[1]));
        header.append(header.size() > 1 ? ",\"" : "\"")
            .append(t.name)
            .append(R"(":{"dtype":"BF16","shape":[)")
            .append(shape)
            .append(R"(],"data_offsets":[)")
            .append(std::to_string(begin))
            .append(",")
            .append(std::to_string(data.size()))
            .append("]}");
    }
    header += "}";
    // The length takes eight little-endian bytes: 300 (0x12C) would give 2C 01 and six zeros.
    std::string file(8, '\0');
    for (int i = 0; i < 8; ++i)
        file[i] = static_cast<char>((header.size() >> (8 * i)) & 0xff);
    writeBytes(folder + "/model.safetensors", file + header + data);
    return folder;
}

} // namespace tarvello::bench
