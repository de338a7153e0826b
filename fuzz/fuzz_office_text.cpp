// Hostile office files: the XML reader on raw bytes, and whole documents read
// through the zip reader. Tools are pointed at nothing, so no child is started.
#include "FuzzInput.h"
#include "Indexing/OfficeText.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)tarvello::OfficeText::plainText(input);
    (void)tarvello::OfficeText::decode(input);

    tarvello::fuzzing::MemoryFile file(data, size);
    tarvello::OfficeText::Tools tools;
    tools.unzip = "/nonexistent/unzip";
    tools.docConverter = "/nonexistent/converter";
    for (const char* ext : {"docx", "pptx", "ods"})
        (void)tarvello::OfficeText::text(file.path(), ext, 200, 4'000'000, static_cast<std::int64_t>(size),
                                         tools);
    return 0;
}
