// Hostile RTF: the reader must end on any input with valid UTF-8 text.
#include "Indexing/RtfText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unicode/utf8.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto text = tarvello::RtfText::plainText(input);
    if (text) {
        int32_t i = 0, n = static_cast<int32_t>(text->size());
        while (i < n) {
            UChar32 c;
            U8_NEXT(text->data(), i, n, c);
            if (c < 0) std::abort(); // the reader must only ever write valid UTF-8
        }
    }
    return 0;
}
