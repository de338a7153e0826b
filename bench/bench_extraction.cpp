// Extraction throughput per document kind, on documents generated here.
#include "Indexing/DefaultExtractor.h"
#include "Indexing/ReaderProcess.h"

#include "../tests/TarvelloCore/Indexing/DocumentFixtures.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace tarvello;

// Builds the same text on each run for a given count and seed, so timings can be compared. A line
// break replaces the space before every twelfth word: 3000 words give 250 lines, with no break at
// the end.
std::string words(std::size_t count, std::size_t seed) {
    static const char* vocabulary[] = {"quarterly", "report",  "budget",  "Zürich",  "meeting",
                                       "notes",     "draft",   "invoice", "project", "schedule",
                                       "review",    "summary", "naïve",   "café"};
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps on overflow, which this generator relies on. The low bits of
        // such a sequence repeat after short cycles, so the word is picked from the high bits.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        if (i) out += (i % 12 == 0) ? "\n" : " ";
        out += vocabulary[(seed >> 33) % (sizeof vocabulary / sizeof *vocabulary)];
    }
    return out;
}

// Splits at line breaks and keeps empty lines in the middle: "a\n\nb" gives "a", "" and "b". A
// final break adds no empty last line, and empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Writes one document of each kind from the same generated body, and owns the folder that holds
// them until it is destroyed.
class Fixtures {
  public:
    Fixtures() : folder_(bench::temporaryFolder("tarvello-bench-extract")) {
        std::string body = words(3000, 1);
        write("notes.txt", body);
        // The words hold no backslashes or braces, so they can go into the RTF unescaped. The
        // brace opened here is closed when the file is written.
        std::string rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss "
                          "Helvetica;}{\\colortbl;\\red0\\green0\\blue0;}\\f0 ";
        for (const auto& line : lines(body))
            rtf += line + "\\par\n";
        write("letter.rtf", rtf + "}");
        auto paragraphs = lines(body);
        std::vector<std::string> pages(3);
        for (std::size_t i = 0; i < paragraphs.size(); ++i)
            pages[i % 3] += paragraphs[i] + "\n";
        write("paper.pdf", testing::makePdf(pages));
        write("report.docx", testing::makeDocx(paragraphs));
        write("table.xlsx", testing::makeXlsx(paragraphs));
        std::vector<std::string> slides;
        // The remainder keeps the index in range should the body ever have fewer than 12 lines.
        for (int i = 0; i < 12; ++i)
            slides.push_back(paragraphs[static_cast<std::size_t>(i) % paragraphs.size()]);
        write("deck.pptx", testing::makePptx(slides));
        std::string odt = "<office:text>";
        for (const auto& p : paragraphs)
            odt += "<text:p>" + p + "</text:p>";
        write("essay.odt", testing::makeOpenDocument(odt + "</office:text>"));
        std::string wordText;
        // Word's binary format ends a paragraph with a carriage return, not a line feed.
        for (const auto& p : paragraphs)
            wordText += p + "\r";
        write("legacy.doc", testing::makeDoc(wordText));
    }
    ~Fixtures() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // The name must be one the constructor wrote; at() throws for others.
    const std::string& path(const std::string& name) const { return paths_.at(name); }
    std::int64_t size(const std::string& name) const { return sizes_.at(name); }

  private:
    void write(const std::string& name, const std::string& data) {
        std::string p = folder_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the document is flushed
        // before a benchmark reads it.
        std::ofstream(p, std::ios::binary) << data;
        paths_[name] = p;
        sizes_[name] = static_cast<std::int64_t>(data.size());
    }
    std::string folder_;
    std::map<std::string, std::string> paths_;
    std::map<std::string, std::int64_t> sizes_;
};

// The first call writes all the documents, whichever benchmark makes it; later calls share them.
// The folder goes at normal process exit.
Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

void extract(benchmark::State& state, const std::string& name, const std::string& ext) {
    DefaultExtractor extractor;
    // Fetched before the loop, so that writing the documents is not timed.
    const auto& path = fixtures().path(name);
    auto size = fixtures().size(name);
    std::size_t characters = 0;
    for (auto _ : state) {
        auto text = extractor.text(path, ext, size);
        if (!text) {
            state.SkipWithError("no text");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        characters = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes out"] = static_cast<double>(characters);
    // The library multiplies the 1 by the iterations and divides by the time: 200 iterations in
    // half a second show as 400.
    state.counters["docs/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// A document read as the program reads PDF, office and RTF documents: one run of the
// helper program per document.
void inHelper(benchmark::State& state, const std::string& name, const std::string& ext) {
    const ReaderProcess reader(TARVELLO_READER);
    const auto& path = fixtures().path(name);
    const auto size = fixtures().size(name);
    for (auto _ : state) {
        DocumentReading reading = reader.read(path, ext, size, 6000, 4'000'000, 30);
        if (!reading.text) {
            state.SkipWithError("no text");
            break;
        }
        benchmark::DoNotOptimize(reading);
    }
    state.counters["docs/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
// Real time is used because the CPU time of the helper process would not count towards this one's.
BENCHMARK_CAPTURE(inHelper, pdf, std::string("paper.pdf"), std::string("pdf"))
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(inHelper, docx, std::string("report.docx"), std::string("docx"))
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(inHelper, rtf, std::string("letter.rtf"), std::string("rtf"))
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The second argument only labels the result, as in "extract/plainText"; the file name must match
// one written by Fixtures.
BENCHMARK_CAPTURE(extract, plainText, std::string("notes.txt"), std::string("txt"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, rtf, std::string("letter.rtf"), std::string("rtf"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, pdf, std::string("paper.pdf"), std::string("pdf"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, docx, std::string("report.docx"), std::string("docx"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, xlsx, std::string("table.xlsx"), std::string("xlsx"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, pptx, std::string("deck.pptx"), std::string("pptx"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, odt, std::string("essay.odt"), std::string("odt"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, doc, std::string("legacy.doc"), std::string("doc"))->Unit(benchmark::kMicrosecond);

} // namespace
