#include "Indexing/ReaderProcess.h"

#include "Indexing/OfficeText.h"
#include "Indexing/ReaderHelper.h"
#include "Platform/ChildProcessLauncher.h"

#include <algorithm>
#include <utility>

namespace tarvello {
namespace {

// A helper that ignores the polite stop is killed this soon after it.
constexpr double stopWait = 0.2;
// The time a reading is given counts from the helper's own start, once the loader, its
// libraries (and in a checked build its sanitizers) are done. A helper not started by then
// has a machine too busy to run it: the reading is given up without blame.
constexpr double startWait = 60;
constexpr double drainWait = 0.5;

// Room for `maxChars` characters of any script, within sane bounds.
std::size_t outputLimit(std::int64_t maxChars) {
    const std::int64_t bytes = std::clamp<std::int64_t>(maxChars, 0, 8'000'000) * 8;
    return static_cast<std::size_t>(std::max<std::int64_t>(bytes, 65536));
}

} // namespace

ReaderProcess::ReaderProcess(std::string helper)
    : ReaderProcess(std::move(helper), ChildProcessLauncher::system()) {}

ReaderProcess::ReaderProcess(std::string helper, ChildProcessLauncher& launcher)
    : helper_(std::move(helper)), launcher_(launcher) {}

bool ReaderProcess::readsOutside(const std::string& ext) {
    return ext == "pdf" || ext == "rtf" || OfficeText::extensions().count(ext) > 0;
}

DocumentReading ReaderProcess::read(const std::string& path, const std::string& ext, std::int64_t size,
                                    std::int64_t maxChars, std::int64_t maxFileSize, double timeLimit,
                                    const std::function<bool()>& stopRequested) const {
    DocumentReading reading = run(ReaderHelper::request(path, ext, size, maxChars, maxFileSize),
                                  outputLimit(maxChars), timeLimit, stopRequested);
    // Output cut at the byte limit may end inside a character.
    if (reading.text) reading.text = OfficeText::decode(*reading.text);
    if (reading.text && reading.text->empty()) reading.text.reset();
    return reading;
}

DocumentReading ReaderProcess::readPages(const std::string& path, int pageLimit, std::int64_t maxChars,
                                         double timeLimit, const std::function<bool()>& stopRequested) const {
    // The page that crosses the limit is kept whole: room for one more long page, and the
    // line that heads each page.
    const std::size_t keepBytes =
        outputLimit(maxChars) * 2 + static_cast<std::size_t>(std::max(pageLimit, 0)) * 24;
    return run(ReaderHelper::pagesRequest(path, pageLimit, maxChars), keepBytes, timeLimit, stopRequested);
}

DocumentReading ReaderProcess::run(std::vector<std::string> arguments, std::size_t keepBytes,
                                   double timeLimit, const std::function<bool()>& stopRequested) const {
    ChildProcessLauncher::Request request;
    request.tool = helper_;
    request.arguments = std::move(arguments);
    request.environment = ChildProcessLauncher::cLocaleEnvironment();
    request.workingFolder = "/";
    request.startLimit = startWait;
    request.timeLimit = timeLimit;
    request.stopWait = stopWait;
    request.drainWait = drainWait;
    request.keepBytes = keepBytes;
    bool abandoned = false;
    if (stopRequested)
        request.stopRequested = [&] {
            abandoned = abandoned || stopRequested();
            return abandoned;
        };

    ChildProcessLauncher::Result result = launcher_.run(request);
    if (result.launchError || abandoned || result.startOverran) return {std::nullopt, ReadingEnd::abandoned};
    if (result.timedOut) return {std::nullopt, ReadingEnd::overran};
    if (result.status == ReaderHelper::withoutText) return {std::nullopt, ReadingEnd::finished};
    if (result.status != ReaderHelper::withText) return {std::nullopt, ReadingEnd::failed};
    return {std::move(result.standardOutput), ReadingEnd::finished};
}

} // namespace tarvello
