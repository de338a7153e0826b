// Hostile weights files: opening and converting every tensor must never crash or
// read outside the mapping; a refusal is a SafeTensors::Failure.
#include "FuzzInput.h"
#include "Model/SafeTensors.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvello::fuzzing::MemoryFile file(data, size);
    try {
        tarvello::SafeTensors tensors(file.path());
        for (const auto& [name, info] : tensors.tensors()) {
            const std::vector<float> values = tensors.floats(name);
            // The float count must equal the element count the shape gives; the trap ends the
            // process, so a mismatch counts as a crash.
            if (static_cast<std::int64_t>(values.size()) != info.count()) __builtin_trap();
            (void)tensors.rawBytes(name);
            // A shape of {3, 4} gives 4 columns and 12 / 4 = 3 rows; a tensor of fewer than two
            // dimensions is taken as one row.
            const std::int64_t cols = info.shape.size() >= 2 ? info.shape[1] : info.count();
            // Without this, an empty tensor would divide by zero below.
            if (cols <= 0) continue;
            std::vector<float> row(static_cast<std::size_t>(cols));
            const std::int64_t rows = info.count() / cols;
            // With 3 rows this tries 0, 2 and 3, the first, the last and one past the end. The
            // inner try lets the rows after a refused one still run.
            for (std::int64_t r : {std::int64_t{0}, rows - 1, rows})
                try {
                    tensors.copyRow(info, r, row.data());
                } catch (const std::out_of_range&) {
                }
        }
    } catch (const tarvello::SafeTensors::Failure&) {
    }
    return 0;
}
