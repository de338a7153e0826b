// Loads an encoder folder and prints, for each text, one JSON line with the
// text's token ids and its vector, so the encoder can be checked against other
// implementations. Texts come from the arguments after the folder, or one per line
// on standard input.
//   tarvello_embed MODEL_FOLDER [--max-tokens N] [TEXT …]
#include "Model/ModernBertEmbedder.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

namespace {

void printLine(tarvello::ModernBertEmbedder& encoder, const std::string& text) {
    nlohmann::json line = {{"text", text}};
    const std::vector<std::int32_t> ids = encoder.tokenizer().encode(text, encoder.maxTokens());
    line["ids"] = ids;
    // The same rule as embed: a blank text has no vector.
    bool blank = true;
    for (char c : text)
        blank = blank && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    line["vector"] = blank ? nlohmann::json(nullptr) : nlohmann::json(encoder.forward(ids));
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " MODEL_FOLDER [--max-tokens N] [TEXT ...]\n";
        return 2;
    }
    std::int64_t maxTokens = 256;
    int first = 2;
    if (argc >= 4 && std::string(argv[2]) == "--max-tokens") {
        maxTokens = std::stoll(argv[3]);
        first = 4;
    }
    try {
        tarvello::ModernBertEmbedder encoder(argv[1], maxTokens);
        if (first < argc) {
            for (int i = first; i < argc; ++i)
                printLine(encoder, argv[i]);
        } else {
            std::string text;
            while (std::getline(std::cin, text))
                printLine(encoder, text);
        }
    } catch (const std::exception& error) {
        std::cerr << "cannot load the model: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
