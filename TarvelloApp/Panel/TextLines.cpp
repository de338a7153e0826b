#include "Panel/TextLines.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvello::TextLines {

namespace {

const QChar ellipsis(0x2026);
const QChar wordJoiner(0x2060);

// Chinese, Japanese and Korean characters, which a path is not written in.
bool isCjk(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u < 0xA000) || (u >= 0xAC00 && u < 0xD800) || (u >= 0xF900 && u < 0xFB00) ||
           (u >= 0xFE30 && u < 0xFE50) || (u >= 0xFF00 && u < 0xFFF0);
}

// The punctuation of Chinese and Japanese text (、。：「」 and the full-width forms), which ends
// a key combination as a space does.
bool isCjkPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u < 0x3040) || (u >= 0xFF00 && u < 0xFF10) || (u >= 0xFF1A && u < 0xFF21);
}

// Runs of a paragraph that break only after a joining character: for each character the run
// it belongs to (-1: none), and where each run starts. A run is a stretch of characters that
// `ends` does not stop, holding `joiner` between two of them.
struct JoinedRuns {
    QChar joiner;
    std::vector<qsizetype> run;
    std::vector<qsizetype> start;

    JoinedRuns(const QString& paragraph, QChar mark, bool (*ends)(QChar)) : joiner(mark) {
        const qsizetype length = paragraph.size();
        run.assign(length, -1);
        for (qsizetype i = 0; i < length;) {
            if (ends(paragraph[i])) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < length && !ends(paragraph[end]))
                ++end;
            bool joined = false;
            for (qsizetype at = i; at < end && !joined; ++at)
                joined = paragraph[at] == mark && (mark == QLatin1Char('/') || (at > i && at + 1 < end));
            if (joined) {
                for (qsizetype at = i; at < end; ++at)
                    run[at] = qsizetype(start.size());
                start.push_back(i);
            }
            i = end;
        }
    }

    // Whether `at` lies between two characters of one run.
    bool inside(qsizetype at) const {
        return at > 0 && at < qsizetype(run.size()) && run[at - 1] >= 0 && run[at - 1] == run[at];
    }

    // Whether a line may end at `at` inside a run: after a joiner that follows a name (a letter
    // or digit earlier in the run), before the next name.
    bool breaksAt(const QString& paragraph, qsizetype at) const {
        if (paragraph[at - 1] != joiner || paragraph[at] == joiner) return false;
        for (qsizetype i = start[run[at]]; i < at - 1; ++i)
            if (paragraph[i].isLetterOrNumber()) return true;
        return false;
    }
};

// Text written without spaces (Chinese, Japanese) may break between any two characters, and its
// last line would then hold a character or two alone ("取。"): a line ends no nearer the end of
// its paragraph than this many characters, but where it ends at a space.
constexpr qsizetype shortestLastLine = 4;

bool leavesTooLittle(const QString& paragraph, qsizetype at) {
    if (at <= 0 || at >= paragraph.size() || paragraph[at - 1].isSpace()) return false;
    const QString rest = paragraph.mid(at).trimmed();
    if (rest.size() > 8 * shortestLastLine) return false; // more characters than that, surely
    // Words written with spaces keep Unicode's breaks (a last word is no orphan).
    if (std::none_of(rest.begin(), rest.end(), isCjk)) return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, rest);
    qsizetype characters = 0;
    while (finder.toNextBoundary() > 0)
        ++characters;
    return characters < shortestLastLine;
}

// The places where a line of `paragraph` may end, in order, its end included: where Unicode's
// line breaking allows it, except near the end of a text written without spaces (above), inside
// a path (a run of characters without spaces that holds a "/"), which breaks only after a "/"
// that follows a name, so that no name in it is cut and no line ends in a lone leading "/"
// (read as the root folder), and inside a key combination (a run that joins names with "+", as
// "Alt+Space" or "Alt+スペース"), which breaks only after a "+", so that no key's name is cut.
} // namespace

std::vector<qsizetype> lineEnds(const QString& paragraph) {
    const qsizetype length = paragraph.size();
    const JoinedRuns paths(paragraph, QLatin1Char('/'), [](QChar c) { return c.isSpace() || isCjk(c); });
    const JoinedRuns keys(paragraph, QLatin1Char('+'),
                          [](QChar c) { return c.isSpace() || isCjkPunctuation(c); });
    // Whether a line may end at `at`: nothing says no, or the run it lies in says yes.
    auto allowed = [&](qsizetype at) {
        if (leavesTooLittle(paragraph, at)) return false;
        if (paths.inside(at)) return paths.breaksAt(paragraph, at);
        if (keys.inside(at)) return keys.breaksAt(paragraph, at);
        return true;
    };
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        if (at == length || allowed(at)) ends.push_back(at);
    for (qsizetype at = 1; at < length; ++at)
        if ((paths.inside(at) || keys.inside(at)) && allowed(at)) ends.push_back(at);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    if (ends.empty() || ends.back() != length) ends.push_back(length);
    return ends;
}

namespace {

// The end of the longest start of `paragraph` from `start` that fits `width`, broken between
// any two characters; at least one character (a text wider than any line still moves on).
qsizetype fittingPart(const QString& paragraph, qsizetype start, const QFontMetricsF& metrics, int width) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, paragraph);
    finder.setPosition(start);
    qsizetype best = finder.toNextBoundary();
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (metrics.horizontalAdvance(paragraph.mid(start, at - start)) > width) break;
        best = at;
    }
    return best;
}

// The lines of one paragraph, each at most `width` wide where its words allow it.
QStringList paragraphLines(const QString& paragraph, const QFontMetricsF& metrics, int width,
                           qsizetype maxLines) {
    QStringList lines;
    const std::vector<qsizetype> ends = lineEnds(paragraph);
    qsizetype start = 0;
    while (start < paragraph.size() && paragraph[start].isSpace())
        ++start;
    auto next = ends.begin();
    while (start < paragraph.size() && lines.size() < maxLines) {
        next = std::upper_bound(next, ends.end(), start);
        qsizetype end = -1;
        for (auto at = next; at != ends.end(); ++at) {
            const QString line = paragraph.mid(start, *at - start);
            if (metrics.horizontalAdvance(line.trimmed()) > width) break;
            end = *at;
        }
        if (end < 0) end = fittingPart(paragraph, start, metrics, width);
        lines << paragraph.mid(start, end - start).trimmed();
        start = end;
        while (start < paragraph.size() && paragraph[start].isSpace())
            ++start;
    }
    // One line more than asked for tells the caller that more text follows.
    if (start < paragraph.size()) lines << QString();
    return lines;
}

} // namespace

QString wrapped(const QString& text, const QFont& font, int width, int maxLines) {
    if (text.isEmpty() || maxLines <= 0 || width <= 0) return QString();
    const QFontMetricsF metrics(font);
    const QString flat = QString(text).replace(QChar('\r'), QChar('\n'));
    QStringList lines;
    bool cut = false;
    const QStringList paragraphs = flat.split(QChar('\n'));
    for (int p = 0; p < paragraphs.size() && !cut; ++p) {
        if (lines.size() == maxLines) {
            cut = true;
            break;
        }
        QStringList made = paragraphLines(paragraphs[p], metrics, width, maxLines - lines.size() + 1);
        if (made.isEmpty()) made << QString();
        if (lines.size() + made.size() > maxLines) {
            made = made.mid(0, maxLines - lines.size());
            cut = true;
        }
        lines << made;
        if (lines.size() == maxLines && p + 1 < paragraphs.size()) cut = true;
    }
    if (cut && !lines.isEmpty()) {
        // More text follows the last line shown: it ends in an ellipsis, shortened until that fits.
        QString last = lines.last();
        while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width)
            last.chop(1);
        lines.last() = last.trimmed() + ellipsis;
    }
    return lines.join(QChar('\n'));
}

QString copied(const QString& text, const QString& shown, qsizetype from, qsizetype length) {
    // Where in `text` each character of `shown` stands, found by walking both: wrapping only
    // breaks lines (in place of the spaces there, or between two characters), drops the spaces
    // at the ends of lines and ends a cut text in "…".
    std::vector<qsizetype> origin(shown.size() + 1, text.size());
    qsizetype j = 0;
    auto skipSpaces = [&] {
        while (j < text.size() && text[j].isSpace())
            ++j;
    };
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (j < text.size() && shown[i] != text[j] && text[j].isSpace() && shown[i] != QChar('\n'))
            skipSpaces();
        origin[i] = std::min(j, text.size());
        if (shown[i] == QChar('\n')) {
            skipSpaces();
        } else if (shown[i] == ellipsis && i + 1 == shown.size() &&
                   (j >= text.size() || text[j] != ellipsis)) {
            j = text.size(); // the rest of the text, which the ellipsis stands for
        } else if (j < text.size()) {
            ++j;
        }
    }
    origin[shown.size()] = j;
    from = std::clamp<qsizetype>(from, 0, shown.size());
    const qsizetype to = std::clamp<qsizetype>(from + length, from, shown.size());
    // A selection that ends on a line break does not take the spaces it stands for.
    qsizetype end = origin[to];
    if (to > from && shown[to - 1] == QChar('\n')) end = origin[to - 1];
    return text.mid(origin[from], std::max<qsizetype>(0, end - origin[from]));
}

QString heldTogether(const QString& text) {
    QStringList paragraphs = text.split(QChar('\n'));
    for (QString& paragraph : paragraphs) {
        const std::vector<qsizetype> ends = lineEnds(paragraph);
        QString held;
        qsizetype from = 0;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < paragraph.size();
             at = finder.toNextBoundary()) {
            if (std::binary_search(ends.begin(), ends.end(), at)) continue;
            held += QStringView(paragraph).mid(from, at - from);
            held += wordJoiner;
            from = at;
        }
        held += QStringView(paragraph).mid(from);
        paragraph = held;
    }
    return paragraphs.join(QChar('\n'));
}

int lineHeight(const QString& text, const QFont& font) {
    const int own = QFontMetrics(font).height();
    if (text.isEmpty()) return own;
    // A laid-out line is as high as the tallest font its characters are drawn in.
    QTextLayout layout(QString(text).replace(QChar('\n'), QChar(' ')), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? std::max(own, static_cast<int>(std::ceil(line.height()))) : own;
}

int naturalWidth(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : QString(text).replace(QChar('\r'), QChar('\n')).split(QChar('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return static_cast<int>(std::ceil(widest));
}

} // namespace tarvello::TextLines
