#pragma once
// Reads documents in the helper program (see ReaderHelper), one run per document,
// through the child-process launcher: a reading still running at its limit, or given
// up by the caller, is ended by stopping the helper, so nothing of it stays behind.
// A reading's time limit counts from the moment the helper has started and says so.

#include "Indexing/DocumentReading.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvello {

class ChildProcessLauncher;

class ReaderProcess {
  public:
    // `helper`: the path of the helper program.
    explicit ReaderProcess(std::string helper);
    ReaderProcess(std::string helper, ChildProcessLauncher& launcher);

    // The kinds of document the program reads in the helper: PDF, office and RTF, whose
    // readers a hostile file can keep busy for long.
    static bool readsOutside(const std::string& ext);

    // The text of the document as the standard extractor gives it, keeping `maxChars`
    // characters and reading RTF files up to `maxFileSize` bytes, and how the reading
    // ended. `stopRequested` (may be empty) is asked while the helper runs; once it
    // answers true the reading is abandoned.
    DocumentReading read(const std::string& path, const std::string& ext, std::int64_t size,
                         std::int64_t maxChars, std::int64_t maxFileSize, double timeLimit,
                         const std::function<bool()>& stopRequested = {}) const;

    // The pages of the PDF at `path` as `PdfText::pages` gives them (at most `pageLimit`
    // pages, stopping once `maxChars` characters are read), in the text of the reading as
    // `ReaderHelper::encodePages` writes them; otherwise as `read`.
    DocumentReading readPages(const std::string& path, int pageLimit, std::int64_t maxChars, double timeLimit,
                              const std::function<bool()>& stopRequested = {}) const;

    const std::string& helper() const { return helper_; }

  private:
    // Runs the helper on `arguments`; the text of the reading is its output as it came.
    DocumentReading run(std::vector<std::string> arguments, std::size_t keepBytes, double timeLimit,
                        const std::function<bool()>& stopRequested) const;

    std::string helper_;
    ChildProcessLauncher& launcher_;
};

} // namespace tarvello
