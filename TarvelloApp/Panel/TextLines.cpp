#include "Panel/TextLines.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvello::TextLines {

namespace {

const QChar ellipsis(0x2026);

// The places where a line of `paragraph` may end, in order, its end included: where Unicode's
// line breaking allows it, except inside a path (a run of characters without spaces that holds
// a "/"), which breaks only after a "/", so that no name in it is cut.
std::vector<qsizetype> lineEnds(const QString& paragraph) {
    const qsizetype length = paragraph.size();
    // The run of characters without spaces each character belongs to, and whether it is a path.
    std::vector<qsizetype> run(length, -1);
    std::vector<bool> path;
    for (qsizetype i = 0; i < length;) {
        if (paragraph[i].isSpace()) {
            ++i;
            continue;
        }
        bool slash = false;
        qsizetype end = i;
        for (; end < length && !paragraph[end].isSpace(); ++end) {
            run[end] = qsizetype(path.size());
            slash = slash || paragraph[end] == QLatin1Char('/');
        }
        path.push_back(slash);
        i = end;
    }
    auto insidePath = [&](qsizetype at) {
        return at > 0 && at < length && run[at - 1] >= 0 && run[at - 1] == run[at] && path[run[at]];
    };
    auto afterSlash = [&](qsizetype at) {
        return paragraph[at - 1] == QLatin1Char('/') && paragraph[at] != QLatin1Char('/');
    };
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        if (!insidePath(at) || afterSlash(at)) ends.push_back(at);
    for (qsizetype at = 1; at < length; ++at)
        if (insidePath(at) && afterSlash(at)) ends.push_back(at);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    if (ends.empty() || ends.back() != length) ends.push_back(length);
    return ends;
}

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

int naturalWidth(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : QString(text).replace(QChar('\r'), QChar('\n')).split(QChar('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return static_cast<int>(std::ceil(widest));
}

} // namespace tarvello::TextLines
