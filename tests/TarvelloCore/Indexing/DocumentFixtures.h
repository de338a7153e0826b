#pragma once
// Documents generated for tests and benchmarks: PDFs with a text layer, office
// files zipped from their XML parts, RTF text.

#include "ZipWriter.h"  // beside this file, so benchmarks can include it too

#include <string>
#include <vector>

namespace tarvello::testing {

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
    std::vector<std::string> objects;  // object i+1
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("");  // the page tree, filled in below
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
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " + std::to_string(contentNumber) + " 0 R >>");
        kids += std::to_string(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";

    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = pdf.size();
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

// Word-processing XML with one paragraph per entry.
inline std::string wordDocumentXml(const std::vector<std::string>& paragraphs) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (const auto& p : paragraphs) xml += "<w:p><w:r><w:t xml:space=\"preserve\">" + p + "</w:t></w:r></w:p>";
    return xml + "</w:body></w:document>";
}

inline std::string makeDocx(const std::vector<std::string>& paragraphs) {
    return makeZip({{"[Content_Types].xml", "<Types/>", true},
                    {"word/document.xml", wordDocumentXml(paragraphs), true},
                    {"docProps/core.xml", "<cp:coreProperties><dc:title>not body</dc:title></cp:coreProperties>", true}});
}

inline std::string makeXlsx(const std::vector<std::string>& strings) {
    std::string shared = "<sst count=\"" + std::to_string(strings.size()) + "\">";
    for (const auto& s : strings) shared += "<si><t>" + s + "</t></si>";
    shared += "</sst>";
    std::string sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>31415926</v>"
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
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content><office:body>" + bodyXml +
                         "</office:body></office:document-content>",
                     true},
                    {"meta.xml", "<office:meta><dc:title>not body</dc:title></office:meta>", true}});
}

} // namespace tarvello::testing
