// Reads hostile documents through the reader helper with the indexing time limit, as a scan
// or the passage run does, and prints for each how long the call took and how much processor
// time the program and its helpers used in the two seconds after it returned; at the end, the
// program's peak resident memory. Meant to be run with the program held to a share of one
// core (a cgroup), where readings pass their limit.
//
//   tarvello_hostile_readings HELPER [LIMIT_SECONDS]
//
// HELPER is the built tarvello-reader; LIMIT_SECONDS defaults to 12.

#include "Engine/ScanExtractors.h"
#include "Indexing/DefaultExtractor.h"
#include "Indexing/ExtractionGuard.h"
#include "Indexing/ReaderProcess.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarvello;

namespace {

// Low byte first, as zip wants it: 0x1234 becomes 34 12. Bits above the sixteenth are dropped, so
// callers must pass values that fit.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Raw deflate of `data`, as a zip entry holds it.
std::string deflated(const std::string& data) {
    // The negative window size asks zlib for raw deflate without its own header and checksum. The
    // buffer has the size given by deflateBound, enough for a single Z_FINISH call to take all the
    // input, and is then cut to what was written.
    z_stream stream{};
    ::deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(::deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    ::deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    ::deflateEnd(&stream);
    return out;
}

// A zip archive whose entries are deflated.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Local headers and packed data go straight to `out`, while the matching central directory
    // entries gather in `directory` and are appended after the last file, as a zip is laid out.
    std::string out;
    std::string directory;
    for (const auto& [name, data] : entries) {
        // The checksum and the second size are those of the unpacked data; only the first size is
        // that of the packed data.
        const auto crc = static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const std::string packed = deflated(data);
        // Taken before the local header is written, because the directory entry must point at that
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20), put16(out, 0), put16(out, 8), put16(out, 0), put16(out, 0);
        put32(out, crc), put32(out, static_cast<std::uint32_t>(packed.size()));
        put32(out, static_cast<std::uint32_t>(data.size()));
        put16(out, static_cast<std::uint32_t>(name.size())), put16(out, 0);
        out += name;
        out += packed;
        put32(directory, 0x02014b50);
        put16(directory, 20), put16(directory, 20), put16(directory, 0), put16(directory, 8);
        put16(directory, 0), put16(directory, 0);
        put32(directory, crc), put32(directory, static_cast<std::uint32_t>(packed.size()));
        put32(directory, static_cast<std::uint32_t>(data.size()));
        put16(directory, static_cast<std::uint32_t>(name.size()));
        put16(directory, 0), put16(directory, 0), put16(directory, 0), put16(directory, 0);
        put32(directory, 0), put32(directory, offset);
        directory += name;
    }
    // Has to be read before the directory is appended; the end record stores it as the place where
    // the directory starts.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0);
    // The same number twice: entries on this disk and entries in all, equal in an archive of one
    // part.
    put16(out, static_cast<std::uint32_t>(entries.size())),
        put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size())), put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// Appends whole pieces until at least `bytes` are reached, so the result can run over by less than
// one piece: 90,000,000 bytes of the 17-byte "<si><t>v</t></si>" take 5,294,118 pieces and end at
// 90,000,006. The piece must not be empty, or the loop would not end.
std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes)
        out += piece;
    return out;
}

// Multiplying by each tag's length gives exactly `depth` openings and as many closings, so the
// nesting is deep but balanced.
std::string nested(const std::string& open, const std::string& close, std::size_t depth) {
    return repeated(open, depth * open.size()) + repeated(close, depth * close.size());
}

struct Document {
    std::string name;
    std::string ext;
    std::string bytes;
};

// Builds the whole set in memory at once, hundreds of megabytes, which is why main calls it in a
// child process.
std::vector<Document> hostileDocuments() {
    const std::size_t mb = 1'000'000;
    std::vector<Document> documents;
    // 9.7 million groups deep, 19.4 MB in all. The RTF files stay just under the 20,000,000 bytes
    // that main sets as maxFileSize; a larger piece count here could push one over it.
    documents.push_back({"nested-groups.rtf", "rtf", "{\\rtf1 " + nested("{", "}", 9'700'000) + "}"});
    documents.push_back({"control-words.rtf", "rtf", "{\\rtf1 " + repeated("\\b\\i\\ul0 ", 19 * mb) + "}"});
    documents.push_back(
        {"code-pages.rtf", "rtf", "{\\rtf1 " + repeated("\\ansicpg1252\\'e9", 19 * mb) + "}"});
    documents.push_back(
        {"font-table.rtf", "rtf", "{\\rtf1{\\fonttbl" + repeated("{\\f1 Arial;}", 19 * mb) + "} text}"});
    // A single letter followed by 9.5 million copies of a two-byte sequence.
    documents.push_back({"combining.rtf", "rtf", "{\\rtf1 a" + repeated("\xcc\x81", 19 * mb) + "}"});
    documents.push_back({"high-bytes.rtf", "rtf", "{\\rtf1 " + repeated("\xe9\xff\x80", 19 * mb) + "}"});
    const std::string types =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    // From here on the documents are zip archives: repeated markup packs very small, so the file
    // on disk is a fraction of the roughly 90 MB or more that a reader has to unpack.
    documents.push_back(
        {"nested.docx", "docx",
         zipOf({{"[Content_Types].xml", types},
                {"word/document.xml",
                 "<w:document><w:body>" + nested("<w:p>", "</w:p>", 8 * mb) + "</w:body></w:document>"}})});
    documents.push_back(
        {"runs.docx", "docx",
         zipOf({{"[Content_Types].xml", types},
                {"word/document.xml", "<w:document><w:body>" +
                                          repeated("<w:p><w:r><w:t>x</w:t></w:r></w:p>", 90 * mb) +
                                          "</w:body></w:document>"}})});
    // Runs without any text, so the reader goes through 90 MB of markup that yields no words.
    documents.push_back({"markup.pptx", "pptx",
                         zipOf({{"[Content_Types].xml", types},
                                {"ppt/slides/slide1.xml",
                                 "<p:sld>" + repeated("<a:p><a:r/></a:p>", 90 * mb) + "</p:sld>"}})});
    // The bulk is in the shared strings; the only sheet is empty and refers to none of them.
    documents.push_back(
        {"cells.xlsx", "xlsx",
         zipOf({{"[Content_Types].xml", types},
                {"xl/sharedStrings.xml", "<sst>" + repeated("<si><t>v</t></si>", 90 * mb) + "</sst>"},
                {"xl/worksheets/sheet1.xml", "<worksheet/>"}})});
    documents.push_back({"nested.odt", "odt",
                         zipOf({{"mimetype", "application/vnd.oasis.opendocument.text"},
                                {"content.xml", "<office:document-content><office:body>" +
                                                    nested("<text:span>", "</text:span>", 5 * mb) +
                                                    "</office:body></office:document-content>"}})});
    return documents;
}

// Sums user and system time of this process and its children. The system counts a child only once
// it has ended and been waited for, so a helper's time arrives in one lump at that point and not
// while it runs.
double processorSeconds() {
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HELPER [LIMIT_SECONDS]\n", argv[0]);
        return 2;
    }
    const double limit = argc > 2 ? std::stod(argv[2]) : 12.0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarvello-hostile-readings";
    // Starts from an empty folder, so files of an earlier run that was cut short are not read
    // again.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "guard");

    ExtractionGuard guard((folder / "guard").string());
    GuardedExtractor::Options options;
    options.reader = std::make_shared<ReaderProcess>(argv[1]);
    options.maxChars = 400'000;       // as much as the passage run keeps
    options.maxFileSize = 20'000'000; // the passage run's largest RTF
    GuardedExtractor extractor(std::make_shared<DefaultExtractor>(), guard, limit, options);

    // The documents are made by a child process, so that making them counts nothing towards
    // this process's memory.
    const pid_t maker = ::fork();
    if (maker == 0) {
        // Each stream is closed at the end of its turn, so the files are fully written before
        // _exit, which runs no destructors.
        for (const Document& document : hostileDocuments()) {
            std::ofstream out(folder / document.name, std::ios::binary);
            out << document.bytes;
        }
        ::_exit(0);
    }
    // The folder is listed only after the child has ended, so every document is complete by then.
    int status = 0;
    ::waitpid(maker, &status, 0);
    // The maker's processor time is not the readings'.
    const double made = processorSeconds();

    // Keeps regular files only, which leaves out the guard's folder. Directory order is
    // unspecified, so sorting keeps the printed order the same from run to run.
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());

    std::printf("limit %.1f s\n", limit);
    for (const std::filesystem::path& path : paths) {
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
        // Drops the leading dot: ".rtf" becomes "rtf". It relies on every document name having an
        // extension.
        const std::string ext = path.extension().string().substr(1);
        const auto start = std::chrono::steady_clock::now();
        const std::optional<std::string> text = extractor.text(path.string(), ext, size);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Read once the call is back, so the difference over the two idle seconds shows work that
        // went on after the reading was given up. A helper that is waited for in that time adds
        // all its processor time to this figure.
        const double before = processorSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double after = processorSeconds();
        // The size is that on disk, packed for the zip formats. The text column gives the length
        // in bytes, or "none" when the extractor returned nothing.
        std::printf("%-20s %6.1f MB  %6.2f s  text %-9s  CPU in the 2 s after: %.3f s\n",
                    path.filename().c_str(), static_cast<double>(size) / 1e6, seconds,
                    text ? std::to_string(text->size()).c_str() : "none", after - before);
        // Shows each result as soon as it is known, even when the output goes to a pipe or a file.
        std::fflush(stdout);
    }
    // Subtracting the earlier reading takes out the making of the documents.
    std::printf("processor time of all readings: %.1f s\n", processorSeconds() - made);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives this figure in kilobytes. It covers this process alone, not the helpers or the
    // child that made the documents.
    std::printf("peak resident memory of the program: %.1f MB\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::filesystem::remove_all(folder);
    return 0;
}
