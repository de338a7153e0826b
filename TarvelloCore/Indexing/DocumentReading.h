#pragma once
// The outcome of one document reading made in a helper process: its text, and how
// the reading ended, which decides whether the document is to blame.

#include <optional>
#include <string>

namespace tarvello {

enum class ReadingEnd {
    finished,  // the reader answered, with text or without
    overran,   // still reading at its time limit, and stopped there
    failed,    // the reader died on its own (a crash) or gave no answer
    abandoned, // given up by the program (on its way out) or never started: nobody's fault
};

struct DocumentReading {
    std::optional<std::string> text;
    ReadingEnd end = ReadingEnd::finished;

    friend bool operator==(const DocumentReading&, const DocumentReading&) = default;
};

} // namespace tarvello
