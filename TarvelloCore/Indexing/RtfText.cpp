/*
 * Pulls the body text out of RTF in one pass over the bytes and writes it as UTF-8. After the
 * signature check, each byte goes to group handling, to a control sequence or to the text. Text
 * arrives in two encodings: code-page bytes, which gather in pending_ until their run ends, and
 * UTF-16 units, of which a high surrogate waits for its other half. Whatever is waiting has to be
 * written before anything newer is appended, or the output would lose its order.
 */
#include "Indexing/RtfText.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tarvello::RtfText {
namespace {

// Groups nested deeper than this are only counted, which bounds the memory of the state stack;
// their text is left out.
constexpr std::size_t maxDepth = 1000;

// Surrogates and values above 0x10FFFF have no UTF-8 form and become U+FFFD, so the output stays
// valid. As an example, 0x2014 takes the three-byte branch and gives E2 80 94.
void appendUtf8(std::string& out, char32_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.append("\xEF\xBF\xBD");
    }
}

// Maps the number given by \fcharset to the code page of that font's bytes: 204 gives 1251.
// Numbers without a case, such as 1 and 2, take the document's own code page.
int codePageOfCharset(long charset, int documentCodePage) {
    switch (charset) {
    case 0:
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return documentCodePage;
    }
}

// Destinations whose text is not part of the body.
const std::set<std::string_view>& skippedDestinations() {
    // Names match exactly, case included. The views point at string literals, so they stay valid
    // for the whole run of the program.
    static const std::set<std::string_view> names = {
        "colortbl",
        "stylesheet",
        "info",
        "pict",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "fldinst",
        "objdata",
        "objclass",
        "datafield",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "generator",
        "xmlnstbl",
        "mmathPr",
        "pgdsctbl",
        "filetbl",
        "revtbl",
        "bkmkstart",
        "bkmkend",
        "nonshppict",
        "private",
        "xe",
        "tc",
        "txe",
        "expandedcolortbl",
        "keywords",
        "operator",
        "author",
        "title",
        "subject",
        "comment",
        "doccomm",
        "template",
        "falt",
        "panose",
        "fname",
    };
    return names;
}

// What a pair of braces scopes: copied to the stack at the opening one and brought back at the
// closing one. Inner groups inherit the values, and a change made inside a group ends with it.
struct GroupState {
    bool skip = false;
    bool fontTable = false;
    int uc = 1; // fallback characters after \u
    int codePage = 1252;
};

// Good for one run, which moves the output out. The data is only viewed, so the caller's bytes
// must outlive the reader; the ICU converters are owned and closed at the end.
class Reader {
  public:
    explicit Reader(std::string_view data) : data_(data) {}
    ~Reader() {
        for (auto& [page, converter] : converters_)
            if (converter) ucnv_close(converter);
    }

    std::string run() {
        while (pos_ < data_.size()) {
            char c = data_[pos_++];
            switch (c) {
            case '{':
                openGroup();
                break;
            case '}':
                closeGroup();
                break;
            case '\\':
                controlSequence();
                break;
            case '\r':
            // Raw line ends only wrap the source; they add no text and do not use up a fallback
            // character.
            case '\n':
                break;
            default:
                if (fallbackDue_ > 0) {
                    --fallbackDue_;
                    break;
                }
                if (static_cast<unsigned char>(c) >= 0x80) {
                    byte(static_cast<unsigned char>(c));
                } else {
                    character(static_cast<unsigned char>(c));
                }
                break;
            }
        }
        // Nothing follows the last run of bytes or a lone surrogate that would push it out, so
        // both are written here.
        flushBytes();
        flushSurrogate();
        return std::move(out_);
    }

  private:
    // Text is held back at this test rather than by jumping over the group, because skipped groups
    // must still be parsed for their braces, escapes and \bin lengths.
    bool skipping() const { return overflow_ > 0 || state_.skip || state_.fontTable; }

    void openGroup() {
        flushBytes();
        fallbackDue_ = 0;
        if (stack_.size() >= maxDepth) {
            ++overflow_;
            return;
        }
        stack_.push_back(state_);
    }

    void closeGroup() {
        flushBytes();
        fallbackDue_ = 0;
        // Groups that were only counted close first, which keeps the braces paired: two groups
        // opened beyond the limit need two closing braces before a saved state is restored.
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.empty()) return; // an unmatched brace ends nothing
        state_ = stack_.back();
        stack_.pop_back();
    }

    // Starts just after the backslash. Letters form a control word with an optional signed number;
    // anything else is a symbol of one character.
    void controlSequence() {
        if (pos_ >= data_.size()) return;
        char c = data_[pos_];
        if (isLetter(c)) {
            std::size_t start = pos_;
            while (pos_ < data_.size() && isLetter(data_[pos_]) && pos_ - start < 32)
                ++pos_;
            std::string_view word = data_.substr(start, pos_ - start);
            bool hasParameter = false;
            long parameter = 0;
            bool negative = false;
            // A minus sign belongs to the word only when a digit follows, so "\par-" keeps its
            // hyphen as text.
            if (pos_ < data_.size() && data_[pos_] == '-' && pos_ + 1 < data_.size() &&
                isDigit(data_[pos_ + 1])) {
                negative = true;
                ++pos_;
            }
            std::size_t digits = 0;
            while (pos_ < data_.size() && isDigit(data_[pos_])) {
                // An overlong number is consumed whole, so its tail does not leak into the text,
                // but only the first ten digits count.
                if (digits < 10) parameter = parameter * 10 + (data_[pos_] - '0');
                ++digits;
                ++pos_;
            }
            hasParameter = digits > 0;
            if (negative) parameter = -parameter;
            if (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
            controlWord(word, hasParameter, parameter);
            return;
        }
        ++pos_;
        if (c == '\'') {
            // "\'e9" gives the byte 0xE9, decoded later in the current code page. A single hex
            // digit is taken as it stands, and without any digit nothing is added. As a fallback,
            // the whole escape counts as one character.
            int value = 0;
            int taken = 0;
            while (taken < 2 && pos_ < data_.size() && hexValue(data_[pos_]) >= 0) {
                value = value * 16 + hexValue(data_[pos_++]);
                ++taken;
            }
            if (fallbackDue_ > 0) {
                --fallbackDue_;
                return;
            }
            if (taken > 0) byte(static_cast<unsigned char>(value));
            return;
        }
        if (c == '*') {
            state_.skip = true; // an optional destination this reader does not know
            return;
        }
        if (fallbackDue_ > 0) {
            --fallbackDue_;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            character(static_cast<unsigned char>(c));
            break;
        case '~':
            character(0x00A0);
            break;
        case '_':
            character(0x2011);
            break;
        case '\n':
        case '\r':
            character('\n'); // a backslash before a line end is a paragraph mark
            break;
        case '\t':
            character('\t');
            break;
        default:
            break; // "\-" (optional hyphen), "\:", "\|" and unknown symbols add nothing
        }
    }

    void controlWord(std::string_view word, bool hasParameter, long parameter) {
        if (word == "bin") {
            flushBytes();
            if (hasParameter && parameter > 0) {
                std::size_t skip = static_cast<std::size_t>(parameter);
                // The raw bytes may hold braces and backslashes that must not be parsed. A length
                // beyond the data goes to its end: with 10 bytes left, \bin50 finishes the
                // reading.
                pos_ = skip > data_.size() - pos_ ? data_.size() : pos_ + skip;
            }
            return;
        }
        if (word == "u" && hasParameter) {
            if (fallbackDue_ > 0) {
                --fallbackDue_;
                return;
            }
            long value = parameter < 0 ? parameter + 65536 : parameter;
            if (value >= 0 && value <= 0xFFFF) unit(static_cast<char16_t>(value));
            fallbackDue_ = state_.uc;
            return;
        }
        if (fallbackDue_ > 0) {
            --fallbackDue_;
            return;
        }
        if (word == "uc") {
            state_.uc = hasParameter && parameter >= 0 && parameter < 100 ? static_cast<int>(parameter) : 1;
            return;
        }
        if (word == "fonttbl") {
            // Without this mark the font names would be read as body text.
            state_.fontTable = true;
            return;
        }
        if (state_.fontTable) {
            // \f names the entry that the words after it describe: \f2\fcharset204 stores 1251 for
            // font 2, and a later \cpg replaces that. A charset without a case stores the
            // document's code page as known at this moment, so \ansicpg has to come before the
            // table.
            if (word == "f" && hasParameter)
                definingFont_ = parameter;
            else if (word == "fcharset" && hasParameter)
                fontCodePages_[definingFont_] = codePageOfCharset(parameter, documentCodePage_);
            else if (word == "cpg" && hasParameter && parameter > 0)
                fontCodePages_[definingFont_] = static_cast<int>(parameter);
            return;
        }
        if (word == "ansicpg" && hasParameter && parameter > 0) {
            // The document's code page serves fonts without one of their own and outlives the
            // group; the group's own changes at once and ends with it. \mac, \pc and \pca work the
            // same way.
            documentCodePage_ = static_cast<int>(parameter);
            state_.codePage = documentCodePage_;
            return;
        }
        if (word == "deff" && hasParameter) {
            defaultFont_ = parameter;
            return;
        }
        if (word == "f" && hasParameter) {
            selectFont(parameter);
            return;
        }
        if (word == "plain") {
            // \plain resets the character formatting, and with the font the code page goes back
            // too.
            selectFont(defaultFont_);
            return;
        }
        if (word == "mac") {
            documentCodePage_ = 10000;
            state_.codePage = documentCodePage_;
            return;
        }
        if (word == "pc") {
            documentCodePage_ = 437;
            state_.codePage = documentCodePage_;
            return;
        }
        if (word == "pca") {
            documentCodePage_ = 850;
            state_.codePage = documentCodePage_;
            return;
        }
        if (skippedDestinations().count(word)) {
            state_.skip = true;
            return;
        }
        // Zero stands for a word without text, so formatting words end here without a trace. Cells
        // give a tab and rows a line feed, which keeps table contents apart.
        char32_t produced = 0;
        if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row" ||
            word == "nestrow")
            produced = '\n';
        else if (word == "tab" || word == "cell" || word == "nestcell")
            produced = '\t';
        else if (word == "emdash")
            produced = 0x2014;
        else if (word == "endash")
            produced = 0x2013;
        else if (word == "bullet")
            produced = 0x2022;
        else if (word == "lquote")
            produced = 0x2018;
        else if (word == "rquote")
            produced = 0x2019;
        else if (word == "ldblquote")
            produced = 0x201C;
        else if (word == "rdblquote")
            produced = 0x201D;
        else if (word == "enspace")
            produced = 0x2002;
        else if (word == "emspace")
            produced = 0x2003;
        else if (word == "qmspace")
            produced = 0x2005;
        else if (word == "zwj")
            produced = 0x200D;
        else if (word == "zwnj")
            produced = 0x200C;
        else if (word == "ltrmark")
            produced = 0x200E;
        else if (word == "rtlmark")
            produced = 0x200F;
        if (produced) character(produced);
    }

    // A font matters here only for its code page. With font 2 mapped to 1251, the byte 0xCF after
    // \f2 reads as "П", where 1252 would give "Ï". A font the table did not map uses the
    // document's code page.
    void selectFont(long font) {
        flushBytes();
        auto it = fontCodePages_.find(font);
        state_.codePage = it != fontCodePages_.end() ? it->second : documentCodePage_;
    }

    void character(char32_t c) {
        flushBytes();
        // A high surrogate followed by an ordinary character can no longer find its other half.
        flushSurrogate();
        if (!skipping()) appendUtf8(out_, c);
    }

    void unit(char16_t u) {
        flushBytes();
        if (skipping()) return;
        if (u >= 0xD800 && u <= 0xDBFF) {
            flushSurrogate();
            highSurrogate_ = u;
            return;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (highSurrogate_) {
                char32_t c =
                    0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (u - 0xDC00);
                highSurrogate_ = 0;
                appendUtf8(out_, c);
            } else {
                appendUtf8(out_, 0xFFFD);
            }
            return;
        }
        flushSurrogate();
        appendUtf8(out_, u);
    }

    void flushSurrogate() {
        if (highSurrogate_) {
            highSurrogate_ = 0;
            if (!skipping()) appendUtf8(out_, 0xFFFD);
        }
    }

    // Bytes are gathered rather than decoded singly, because a character in a code page such as
    // 932 may take two, each in its own escape. A change of code page ends the run, so one run
    // never mixes two.
    void byte(unsigned char b) {
        if (skipping()) return;
        flushSurrogate();
        if (!pending_.empty() && pendingCodePage_ != state_.codePage) flushBytes();
        pendingCodePage_ = state_.codePage;
        pending_.push_back(static_cast<char>(b));
    }

    // Decodes the run in the code page it was gathered in, since the current one may have changed
    // meanwhile. If that page has no converter, 1252 is tried; if decoding fails as well, each
    // byte becomes the character of the same number.
    void flushBytes() {
        if (pending_.empty()) return;
        UConverter* converter = converterFor(pendingCodePage_);
        if (!converter) converter = converterFor(1252);
        if (converter) {
            // Two units per byte and four to spare. Should a run need more, ICU reports the
            // overflow as a failure and the Latin-1 loop below takes over.
            std::u16string units(pending_.size() * 2 + 4, u'\0');
            UErrorCode status = U_ZERO_ERROR;
            ucnv_resetToUnicode(converter);
            int32_t n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(units.data()),
                                      static_cast<int32_t>(units.size()), pending_.data(),
                                      static_cast<int32_t>(pending_.size()), &status);
            if (U_SUCCESS(status)) {
                units.resize(static_cast<std::size_t>(n));
                for (std::size_t i = 0; i < units.size(); ++i) {
                    char16_t u = units[i];
                    // ICU delivers characters above U+FFFF as two units; passed on singly, each
                    // half would turn into U+FFFD.
                    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                        units[i + 1] <= 0xDFFF) {
                        appendUtf8(out_, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                             (units[i + 1] - 0xDC00));
                        ++i;
                    } else {
                        appendUtf8(out_, u);
                    }
                }
                pending_.clear();
                return;
            }
        }
        for (char b : pending_)
            appendUtf8(out_, static_cast<unsigned char>(b)); // as Latin-1
        pending_.clear();
    }

    // Opens each converter once and keeps it for later runs. The name "cp1251" is tried first and
    // "windows-1251" after it, while 10000 goes by "macintosh". The result may be null, which
    // flushBytes has to allow for.
    UConverter* converterFor(int codePage) {
        auto it = converters_.find(codePage);
        if (it != converters_.end()) return it->second;
        UErrorCode status = U_ZERO_ERROR;
        std::string name = codePage == 10000 ? "macintosh" : "cp" + std::to_string(codePage);
        UConverter* converter = ucnv_open(name.c_str(), &status);
        if (U_FAILURE(status)) {
            converter = nullptr;
            status = U_ZERO_ERROR;
            converter = ucnv_open(("windows-" + std::to_string(codePage)).c_str(), &status);
            if (U_FAILURE(status)) converter = nullptr;
        }
        if (converter) {
            status = U_ZERO_ERROR;
            // Bytes that mean nothing in the code page are replaced by a substitute, so a damaged
            // one does not fail the whole run.
            ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
        }
        // Failures are stored as null too, so an unknown code page is looked up once and not again
        // for each run.
        converters_[codePage] = converter;
        return converter;
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    std::string out_;
    GroupState state_;
    std::vector<GroupState> stack_;
    // Open groups beyond maxDepth, which have no saved state.
    std::size_t overflow_ = 0;
    int fallbackDue_ = 0;
    // Zero when no half is waiting, a value no surrogate has.
    char16_t highSurrogate_ = 0;
    int documentCodePage_ = 1252;
    long defaultFont_ = 0;
    long definingFont_ = 0;
    std::map<long, int> fontCodePages_;
    // Holds bytes of one code page only. Skipped text never gets in, so flushBytes can write
    // without asking skipping().
    std::string pending_;
    int pendingCodePage_ = 1252;
    std::map<int, UConverter*> converters_;
};

} // namespace

// A UTF-8 byte order mark and leading white space are passed over. Data that does not then begin
// with "{\rtf" gives nothing, while RTF without body text gives an empty string, so a caller can
// tell the two apart.
std::optional<std::string> plainText(std::string_view rtf) {
    std::size_t start = 0;
    if (rtf.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
    while (start < rtf.size() &&
           (rtf[start] == ' ' || rtf[start] == '\t' || rtf[start] == '\r' || rtf[start] == '\n'))
        ++start;
    if (rtf.substr(start, 5) != "{\\rtf") return std::nullopt;
    return Reader(rtf.substr(start)).run();
}

} // namespace tarvello::RtfText
