#pragma once
// Documents generated for tests and benchmarks: PDFs with a text layer, office
// files zipped from their XML parts, RTF text.

#include "ZipWriter.h" // beside this file, so benchmarks can include it too

#include <cstdio>
#include <string>
#include <vector>

namespace tarvello::testing {

// A PDF file of the given objects (object i+1 is `objects[i]`, the first is the catalogue)
// with its cross-reference table.
inline std::string assemblePdf(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF whose pages show the given texts in Helvetica, one line per "\n".
// Characters up to U+00FF are written in WinAnsi encoding; others become "?".
inline std::string makePdf(const std::vector<std::string>& pages) {
    auto escape = [](const std::string& utf8) {
        std::string out;
        for (std::size_t i = 0; i < utf8.size();) {
            unsigned char c = static_cast<unsigned char>(utf8[i]);
            unsigned cp = c;
            std::size_t len = 1;
            if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
                cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
                len = 2;
            } else if (c >= 0xE0) {
                cp = '?';
                len = c >= 0xF0 ? 4 : 3;
            }
            i += len;
            if (cp == '(' || cp == ')' || cp == '\\') out.push_back('\\');
            out.push_back(static_cast<char>(cp > 0xFF ? '?' : cp));
        }
        return out;
    };
    std::vector<std::string> objects; // object i+1
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back(""); // the page tree, filled in below
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string kids;
    for (const auto& page : pages) {
        std::string content = "BT /F1 12 Tf 14 TL 72 720 Td\n";
        std::size_t start = 0;
        while (start <= page.size() && !page.empty()) {
            auto end = page.find('\n', start);
            if (end == std::string::npos) end = page.size();
            content += '(';
            content += escape(page.substr(start, end - start));
            content += ") Tj T*\n";
            start = end + 1;
        }
        content += "ET";
        if (page.empty()) content = "";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
        int contentNumber = static_cast<int>(objects.size());
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
            ">> /Contents " +
            std::to_string(contentNumber) + " 0 R >>");
        kids += std::to_string(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";

    return assemblePdf(objects);
}

// A PDF bomb of a few kilobytes: its one page draws a form that draws the next form
// four times, `levels` deep, the last one drawing a short line. Every drawing is read
// again, so a reader's text extraction runs for hours (4^15 drawings at the default)
// while its memory stays flat. With `firstPage`, a page showing that text in small print
// (lines of 100 characters) comes before the bomb's page.
inline std::string makePdfBomb(int levels = 16, const std::string& firstPage = "") {
    std::vector<std::string> objects; // object i+1
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back(firstPage.empty() ? "<< /Type /Pages /Kids [3 0 R] /Count 1 >>" : "");
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X 5 0 R "
        ">> >> /Contents 4 0 R >>");
    auto stream = [](const std::string& dictionary, const std::string& content) {
        return "<< " + dictionary + "/Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream";
    };
    objects.push_back(stream("", "/X Do"));
    for (int level = 0; level < levels; ++level) {
        const int number = 5 + level;
        std::string dictionary = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] ";
        if (level + 1 < levels) {
            dictionary += "/Resources << /XObject << /X " + std::to_string(number + 1) + " 0 R >> >> ";
            objects.push_back(stream(dictionary, "/X Do /X Do /X Do /X Do"));
        } else {
            objects.push_back(stream(dictionary, "0 0 m 1 1 l S"));
        }
    }
    if (!firstPage.empty()) {
        std::string content = "BT /F1 5 Tf 6 TL 20 780 Td\n";
        for (std::size_t start = 0; start < firstPage.size(); start += 100)
            content += "(" + firstPage.substr(start, 100) + ") Tj T*\n";
        content += "ET";
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const std::string font = std::to_string(objects.size());
        objects.push_back(stream("", content));
        const std::string contents = std::to_string(objects.size());
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                          font + " 0 R >> >> /Contents " + contents + " 0 R >>");
        objects[1] = "<< /Type /Pages /Kids [" + std::to_string(objects.size()) + " 0 R 3 0 R] /Count 2 >>";
    }
    return assemblePdf(objects);
}

// Word-processing XML with one paragraph per entry.
inline std::string wordDocumentXml(const std::vector<std::string>& paragraphs) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (const auto& p : paragraphs)
        xml += "<w:p><w:r><w:t xml:space=\"preserve\">" + p + "</w:t></w:r></w:p>";
    return xml + "</w:body></w:document>";
}

inline std::string makeDocx(const std::vector<std::string>& paragraphs) {
    return makeZip({{"[Content_Types].xml", "<Types/>", true},
                    {"word/document.xml", wordDocumentXml(paragraphs), true},
                    {"docProps/core.xml",
                     "<cp:coreProperties><dc:title>not body</dc:title></cp:coreProperties>", true}});
}

inline std::string makeXlsx(const std::vector<std::string>& strings) {
    std::string shared = "<sst count=\"" + std::to_string(strings.size()) + "\">";
    for (const auto& s : strings)
        shared += "<si><t>" + s + "</t></si>";
    shared += "</sst>";
    std::string sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>31415926</v>"
        "</c></row></sheetData></worksheet>";
    return makeZip({{"xl/sharedStrings.xml", shared, true}, {"xl/worksheets/sheet1.xml", sheet, true}});
}

// Slides numbered from 1; a slide text of "-" leaves that slide out.
inline std::string makePptx(const std::vector<std::string>& slides) {
    std::vector<ZipItem> items;
    for (std::size_t i = 0; i < slides.size(); ++i) {
        if (slides[i] == "-") continue;
        items.push_back({"ppt/slides/slide" + std::to_string(i + 1) + ".xml",
                         "<p:sld><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + slides[i] +
                             "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>",
                         true});
    }
    items.push_back({"ppt/presentation.xml", "<p:presentation/>", true});
    return makeZip(items);
}

inline std::string makeOpenDocument(const std::string& bodyXml) {
    return makeZip({{"mimetype", "application/vnd.oasis.opendocument.text", false},
                    {"content.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content><office:body>" +
                         bodyXml + "</office:body></office:document-content>",
                     true},
                    {"meta.xml", "<office:meta><dc:title>not body</dc:title></office:meta>", true}});
}

// A presentation that keeps its reader busy: twelve slides of about 3 MB each (as much as
// is read of one part), all markup and no text, so every slide is read to its end.
inline std::string makeMarkupFloodPptx() {
    std::string flood = "<p:sld><p:cSld><p:spTree>";
    while (flood.size() < 3'000'000)
        flood += "<p:sp><p:txBody><a:p><a:r><a:t></a:t></a:r></a:p></p:txBody></p:sp>";
    flood += "</p:spTree></p:cSld></p:sld>";
    std::vector<ZipItem> items;
    for (int slide = 1; slide <= 12; ++slide)
        items.push_back({"ppt/slides/slide" + std::to_string(slide) + ".xml", flood, true});
    return makeZip(items);
}

// An RTF file of about `bytes` bytes, a run of control words around short words.
inline std::string makeControlWordRtf(std::size_t bytes) {
    std::string rtf = "{\\rtf1\\ansi ";
    while (rtf.size() < bytes)
        rtf += "{\\b\\i\\ul\\f1\\fs24 word\\b0\\i0\\ul0 }\\par ";
    return rtf + "}";
}

// A minimal Word 97 file: an OLE compound file holding a "WordDocument" stream
// (the file information block and the text) and a "1Table" stream (one piece of
// 8-bit text) and an empty style sheet. Characters up to U+00FF are written as
// single bytes; paragraphs end with "\r" as Word writes them. One allocation
// sector holds the whole file, so the text must stay below about 60,000 bytes.
inline std::string makeDoc(const std::string& utf8) {
    std::string raw;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size()) {
            raw.push_back(
                static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
        } else {
            raw.push_back(static_cast<char>(c));
        }
    }
    auto put16 = [](std::string& b, std::size_t at, std::uint16_t v) { patchU16(b, at, v); };
    auto put32 = [](std::string& b, std::size_t at, std::uint32_t v) { patchU32(b, at, v); };

    const std::uint32_t textOffset = 0x400;
    std::string word(textOffset, '\0');
    put16(word, 0x00, 0xA5EC); // identifier
    put16(word, 0x02, 0x00C1); // Word 97
    put16(word, 0x04, 0x6027);
    put16(word, 0x06, 0x0409);
    put16(word, 0x0A, 0x0204); // complex, table stream "1Table"
    put16(word, 0x0C, 0x00BF);
    put32(word, 0x18, textOffset);
    put32(word, 0x1C, textOffset + static_cast<std::uint32_t>(raw.size()));
    put16(word, 0x20, 14);
    put16(word, 0x3E, 22);
    put32(word, 0x4C, static_cast<std::uint32_t>(raw.size()));
    put16(word, 0x98, 93);
    word += raw;
    std::string pieces; // character positions 0 and n, then one piece descriptor
    putU32(pieces, 0);
    putU32(pieces, static_cast<std::uint32_t>(raw.size()));
    putU16(pieces, 0);
    putU32(pieces, (textOffset * 2) | 0x40000000u); // 8-bit text
    putU16(pieces, 0);
    std::string table(1, '\x02');
    putU32(table, static_cast<std::uint32_t>(pieces.size()));
    table += pieces;
    put32(word, 0x01A2, 0);
    put32(word, 0x01A6, static_cast<std::uint32_t>(table.size()));
    // An empty style sheet: its header and no styles.
    std::string styles;
    putU16(styles, 18);
    putU16(styles, 0);  // no styles
    putU16(styles, 10); // size of a style's base part
    styles.append(14, '\0');
    put32(word, 0x00A2, static_cast<std::uint32_t>(table.size()));
    put32(word, 0x00A6, static_cast<std::uint32_t>(styles.size()));
    table += styles;

    // The compound file: header, stream sectors, one directory sector, one FAT sector.
    // Streams are padded to 4096 bytes so that none lives in the mini stream.
    const std::size_t sector = 512;
    struct Stream {
        std::string name;
        std::string data;
        std::uint32_t start = 0;
    };
    std::vector<Stream> streams = {{"WordDocument", word}, {"1Table", table}};
    std::string body;
    std::vector<std::uint32_t> fat(sector / 4, 0xFFFFFFFFu);
    std::uint32_t next = 0;
    for (auto& stream : streams) {
        if (stream.data.size() < 4096) stream.data.resize(4096, '\0');
        stream.data.resize((stream.data.size() + sector - 1) / sector * sector, '\0');
        stream.start = next;
        std::uint32_t count = static_cast<std::uint32_t>(stream.data.size() / sector);
        for (std::uint32_t i = 0; i < count; ++i)
            fat[next + i] = i + 1 < count ? next + i + 1 : 0xFFFFFFFEu;
        next += count;
        body += stream.data;
    }
    const std::uint32_t directorySector = next, fatSector = next + 1;
    fat[directorySector] = 0xFFFFFFFEu;
    fat[fatSector] = 0xFFFFFFFDu;
    auto entry = [&](const std::string& name, std::uint8_t type, std::uint32_t start, std::uint32_t size,
                     std::uint32_t right, std::uint32_t child) {
        std::string e(128, '\0');
        for (std::size_t i = 0; i < name.size(); ++i)
            e[i * 2] = name[i];
        put16(e, 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
        e[66] = static_cast<char>(type);
        e[67] = 1;
        put32(e, 68, 0xFFFFFFFFu);
        put32(e, 72, right);
        put32(e, 76, child);
        put32(e, 116, start);
        put32(e, 120, size);
        return e;
    };
    std::string directory = entry("Root Entry", 5, 0xFFFFFFFEu, 0, 0xFFFFFFFFu, 1);
    directory += entry(streams[0].name, 2, streams[0].start,
                       static_cast<std::uint32_t>(streams[0].data.size()), 2, 0xFFFFFFFFu);
    directory += entry(streams[1].name, 2, streams[1].start,
                       static_cast<std::uint32_t>(streams[1].data.size()), 0xFFFFFFFFu, 0xFFFFFFFFu);
    std::string unused(128, '\0');
    put32(unused, 68, 0xFFFFFFFFu);
    put32(unused, 72, 0xFFFFFFFFu);
    put32(unused, 76, 0xFFFFFFFFu);
    directory += unused;

    std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.resize(sector, '\0');
    put16(header, 24, 0x003E);
    put16(header, 26, 0x0003);
    put16(header, 28, 0xFFFE);
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, 1); // FAT sectors
    put32(header, 48, directorySector);
    put32(header, 56, 4096);
    put32(header, 60, 0xFFFFFFFEu);
    put32(header, 68, 0xFFFFFFFEu);
    put32(header, 76, fatSector);
    for (std::size_t at = 80; at < sector; at += 4)
        put32(header, at, 0xFFFFFFFFu);
    put32(header, 76, fatSector);
    std::string fatBytes;
    for (auto v : fat)
        putU32(fatBytes, v);
    return header + body + directory + fatBytes;
}

} // namespace tarvello::testing
