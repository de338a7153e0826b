// Hostile "tokenizer.json" files and texts: the input up to its first NUL byte is
// the file, the rest the text to encode. Loading either succeeds or is refused as
// unreadable; encoding never fails and respects its length limit.
#include "FuzzInput.h"
#include "Model/BPETokenizer.h"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    tarvello::fuzzing::MemoryFile file(data, split);
    try {
        tarvello::BPETokenizer tokenizer(file.path());
        const std::string_view text =
            split < input.size() ? input.substr(split + 1) : "hello world, don't 123 <s>";
        for (int round = 0; round < 2; ++round) { // the second round reads the cache
            const auto ids = tokenizer.encode(text, 16);
            if (ids.size() > 16 || ids.front() != tokenizer.clsID() || ids.back() != tokenizer.sepID())
                __builtin_trap();
        }
    } catch (const tarvello::BPETokenizer::Failure&) {
    }
    return 0;
}
