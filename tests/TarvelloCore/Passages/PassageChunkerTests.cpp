#include "Passages/PassageChunker.h"
#include "Passages/Utf16.h"
#include "Support/Text.h"
#include "TarvelloCore/Passages/UnspacedParagraphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tarvello {
namespace {

using testing::chineseParagraph;
using testing::japaneseParagraph;

// Marks on the numbered words of a generated text ("w1 w2 …", numbered from 1).
struct Marks {
    std::set<int> sentenceEnds;  // the word ends in "."
    std::set<int> paragraphEnds; // a blank line follows the word
};

std::string numberedText(int count, const Marks& marks = {}) {
    std::string out;
    for (int i = 1; i <= count; ++i) {
        out += "w" + std::to_string(i);
        if (marks.sentenceEnds.count(i)) out += ".";
        if (i == count) break;
        out += marks.paragraphEnds.count(i) ? "\n\n" : " ";
    }
    return out;
}

std::size_t wordCount(const std::string& passage) {
    return text::splitOnWhitespace(passage).size();
}

// The number of the generated word a passage starts or ends with.
int firstNumber(const std::string& passage) {
    return std::stoi(text::splitOnWhitespace(passage).front().substr(1));
}
int lastNumber(const std::string& passage) {
    return std::stoi(text::splitOnWhitespace(passage).back().substr(1));
}

TEST(PassageChunkerWindows, ShortTextIsOnePassageAndOneWordMoreMakesTwoOverlapping) {
    auto one = PassageChunker::chunk(numberedText(230), false);
    ASSERT_EQ(one.chunks.size(), 1u);
    EXPECT_EQ(wordCount(one.chunks[0].text), 230u);
    EXPECT_FALSE(one.truncated);

    auto two = PassageChunker::chunk(numberedText(231), false);
    ASSERT_EQ(two.chunks.size(), 2u);
    const auto firstLength = static_cast<int>(wordCount(two.chunks[0].text));
    EXPECT_GE(firstLength, 170);
    EXPECT_LE(firstLength, 230);
    EXPECT_EQ(firstNumber(two.chunks[1].text), firstLength - 40 + 1); // the last 40 words again
    EXPECT_EQ(lastNumber(two.chunks[1].text), 231);
    EXPECT_EQ(two.chunks[0].seq, 0);
    EXPECT_EQ(two.chunks[1].seq, 1);
}

TEST(PassageChunkerWindows, EndsChosenByParagraphThenSentenceThenTarget) {
    struct Case {
        const char* name;
        Marks marks;
        int expectedEnd; // the last word of the first passage
    };
    const std::vector<Case> cases = {
        {"paragraph end beats a closer sentence end", {{200}, {185}}, 185},
        {"equally far sentence ends: the shorter window", {{190, 210}, {}}, 190},
        {"closest sentence end", {{175, 205, 229}, {}}, 205},
        {"closest paragraph end", {{}, {172, 228, 213}}, 213},
        {"marks outside the slack do not count", {{169, 231}, {100, 300}}, 200},
        {"no mark: exactly the target", {{}, {}}, 200},
    };
    for (const auto& c : cases) {
        auto result = PassageChunker::chunk(numberedText(600, c.marks), false);
        ASSERT_GE(result.chunks.size(), 2u) << c.name;
        EXPECT_EQ(lastNumber(result.chunks[0].text), c.expectedEnd) << c.name;
        EXPECT_EQ(firstNumber(result.chunks[1].text), c.expectedEnd - 40 + 1) << c.name;
    }
}

TEST(PassageChunkerWindows, EveryWindowButTheLastStaysWithinTheSlackAndOverlapsByForty) {
    Marks marks;
    for (int i = 7; i < 3000; i += 23)
        marks.sentenceEnds.insert(i);
    for (int i = 50; i < 3000; i += 311)
        marks.paragraphEnds.insert(i);
    auto result = PassageChunker::chunk(numberedText(3000, marks), false);
    ASSERT_GT(result.chunks.size(), 10u);
    for (std::size_t i = 0; i + 1 < result.chunks.size(); ++i) {
        const auto& chunk = result.chunks[i];
        const int length = static_cast<int>(wordCount(chunk.text));
        EXPECT_GE(length, 170) << i;
        EXPECT_LE(length, 230) << i;
        const int end = lastNumber(chunk.text);
        EXPECT_TRUE(marks.sentenceEnds.count(end) || marks.paragraphEnds.count(end)) << i;
        EXPECT_EQ(firstNumber(result.chunks[i + 1].text), end - 40 + 1) << i;
    }
    EXPECT_EQ(lastNumber(result.chunks.back().text), 3000);
}

TEST(PassageChunkerWindows, SentenceEndsThroughClosersButNotInsideNumbers) {
    struct Case {
        const char* word;
        bool endsSentence;
    };
    const std::vector<Case> cases = {
        {"done.\u201D", true}, {"wow!)", true}, {"why?'", true},      {"etc.", true},
        {"end.])", true},      {"3.14", false}, {"\"quote\"", false}, {")", false},
    };
    for (const auto& c : cases) {
        std::string input = numberedText(194) + " " + c.word + " " + numberedText(400);
        auto result = PassageChunker::chunk(input, false);
        ASSERT_GE(result.chunks.size(), 2u) << c.word;
        EXPECT_EQ(wordCount(result.chunks[0].text), c.endsSentence ? 195u : 200u) << c.word;
    }
}

TEST(PassageChunkerWindows, BlankLinesAndWindowsLineBreaksEndParagraphs) {
    struct Case {
        const char* name;
        const char* separator; // after word 185
        bool paragraph;
    };
    const std::vector<Case> cases = {
        {"blank line", "\n\n", true},
        {"blank line holding spaces", "\n  \t\n", true},
        {"Windows line ending", "\r\n", true},
        {"paragraph separator and line feed", "\u2029\n", true},
        {"one line feed", "\n", false},
        {"vertical tab and form feed are not line breaks", "\v\f", false},
    };
    for (const auto& c : cases) {
        std::string input = numberedText(185) + c.separator + numberedText(400);
        auto result = PassageChunker::chunk(input, false);
        ASSERT_GE(result.chunks.size(), 2u) << c.name;
        EXPECT_EQ(wordCount(result.chunks[0].text), c.paragraph ? 185u : 200u) << c.name;
    }
}

TEST(PassageChunkerNormalisation, WordsAreJoinedBySingleSpaces) {
    EXPECT_EQ(PassageChunker::normalized("  one\ttwo \n\n three\u00A0four\r\n"), "one two three four");
    auto result = PassageChunker::chunk(" \n alpha   beta\n\ngamma \t", true);
    ASSERT_EQ(result.chunks.size(), 1u);
    EXPECT_EQ(result.chunks[0].text, "alpha beta gamma");
    EXPECT_EQ(result.chunks[0].start, 0);
    EXPECT_EQ(result.chunks[0].end, 16);
    EXPECT_TRUE(PassageChunker::chunk(" \n\t ", true).chunks.empty());
}

TEST(PassageChunkerOffsets, SliceTheNormalisedTextExactlyWithEmojiAndCombiningMarks) {
    // Words outside the Basic Multilingual Plane, combining marks and a flag, long
    // enough for several windows.
    const std::vector<std::string> vocabulary = {
        "caf\u0065\u0301", "\U0001F600smile",  "na\u00EFve",     "\U0001F1E9\U0001F1EA",
        "plain",           "\U0001D11Emusic.", "x\u0308\u0323y", "end"};
    std::string input;
    for (int i = 0; i < 700; ++i) {
        input += vocabulary[static_cast<std::size_t>(i) % vocabulary.size()];
        input += i % 37 == 36 ? "\n\n" : (i % 11 == 10 ? "\n" : " ");
    }
    const std::string normal = PassageChunker::normalized(input);
    auto result = PassageChunker::chunk(input, false);
    ASSERT_GT(result.chunks.size(), 3u);
    for (const auto& chunk : result.chunks) {
        EXPECT_EQ(std::string(utf16::slice(normal, chunk.start, chunk.end)), chunk.text) << chunk.seq;
        EXPECT_EQ(utf16::length(chunk.text), chunk.end - chunk.start) << chunk.seq;
        EXPECT_EQ(chunk.snippet, text::graphemePrefix(chunk.text, 240)) << chunk.seq;
        EXPECT_EQ(text::graphemeCount(chunk.snippet), 240u) << chunk.seq;
    }
    // The emoji counts two units: "café" is 5 units (e plus the combining acute), then a space.
    auto small = PassageChunker::chunk("caf\u0065\u0301 \U0001F600smile next", false);
    ASSERT_EQ(small.chunks.size(), 1u);
    EXPECT_EQ(small.chunks[0].end, 5 + 1 + 7 + 1 + 4);
}

// A character may be millions of bytes long (one letter with its combining marks), and a
// script without spaces makes a paragraph one word: no passage grows with them.
TEST(PassageChunkerOffsets, TextAndSnippetStayWithinTheirBytesAndEndOnWholeCharacters) {
    std::string accents;
    for (int i = 0; i < 200'000; ++i)
        accents += "\u0301";
    std::string longWords;
    for (int i = 0; i < 300; ++i)
        longWords += "w" + std::to_string(i) + std::string(60, 'x') + "\u00E4 ";
    std::string chinese;
    for (int i = 0; i < 5000; ++i)
        chinese += "\u6587";
    struct Case {
        const char* name;
        std::string input;
        bool endsAfterAWord; // the passage ends after a whole word of its window
    };
    const std::vector<Case> cases = {
        {"a letter with 200,000 combining marks", "a" + accents + " after", false},
        {"long words", longWords, true},
        {"a paragraph of Chinese without spaces", chinese + " \u4E2D", false},
    };
    for (const Case& c : cases) {
        const std::string normal = PassageChunker::normalized(c.input);
        const ChunkedText result = PassageChunker::chunk(c.input, true);
        ASSERT_FALSE(result.chunks.empty()) << c.name;
        // The words after a cut are in the next passage, up to the end of the text.
        EXPECT_EQ(result.chunks.back().end, utf16::length(normal)) << c.name;
        for (const PassageChunk& chunk : result.chunks) {
            EXPECT_LE(chunk.text.size(), PassageChunker::maxTextBytes) << c.name;
            if (&chunk != &result.chunks.back())
                EXPECT_GT(chunk.text.size(), PassageChunker::maxTextBytes - 100)
                    << c.name << ": cut far too early";
            EXPECT_LE(chunk.snippet.size(), PassageChunker::maxSnippetBytes) << c.name;
            EXPECT_TRUE(text::isValidUtf8(chunk.text)) << c.name;
            EXPECT_TRUE(text::isValidUtf8(chunk.snippet)) << c.name;
            EXPECT_EQ(chunk.text.rfind(chunk.snippet, 0), 0u) << c.name;
            EXPECT_EQ(std::string(utf16::slice(normal, chunk.start, chunk.end)), chunk.text) << c.name;
            if (c.endsAfterAWord) {
                EXPECT_EQ(chunk.text.back(), static_cast<char>(0xA4)) << c.name << ": ends inside a word";
            }
        }
    }
    // An ordinary passage is not touched.
    const ChunkedText plain = PassageChunker::chunk(numberedText(100), false);
    ASSERT_EQ(plain.chunks.size(), 1u);
    EXPECT_EQ(plain.chunks[0].text, numberedText(100));
}

// Every character of the text lies in a passage: the first starts at its start, each
// next one starts no later than the one before ended (or after the space that follows
// it) and ends further on, the last ends at its end. Each passage is the stretch of the
// normalised text its offsets name, within its bytes.
void expectEveryCharacterInAPassage(const std::string& input, const ChunkedText& result) {
    const std::string normal = PassageChunker::normalized(input);
    ASSERT_FALSE(result.chunks.empty());
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(result.chunks.front().start, 0);
    EXPECT_EQ(result.chunks.back().end, utf16::length(normal));
    for (std::size_t i = 0; i < result.chunks.size(); ++i) {
        const PassageChunk& chunk = result.chunks[i];
        EXPECT_EQ(std::string(utf16::slice(normal, chunk.start, chunk.end)), chunk.text) << i;
        EXPECT_LE(chunk.text.size(), PassageChunker::maxTextBytes) << i;
        EXPECT_LE(chunk.snippet.size(), PassageChunker::maxSnippetBytes) << i;
        if (i == 0) continue;
        EXPECT_LE(chunk.start, result.chunks[i - 1].end + 1) << "text left out before passage " << i;
        EXPECT_GT(chunk.end, result.chunks[i - 1].end) << "passage " << i << " does not move on";
    }
}

// A paragraph without spaces is one run of text far longer than a passage. It is cut
// after the last sentence that fits a passage, or without sentence punctuation at the
// last whole character (grapheme cluster) that fits, and the next passage starts where
// the cut ended: there are no words beside a cut to repeat.
TEST(PassageChunkerLongRuns, ARunIsCutAfterItsLastSentenceOrCharacterWithinTheBound) {
    std::string prices;
    for (int i = 0; i < 3000; ++i)
        prices += "\u4EF7\u683C\u662F3.14\u5143"; // "价格是3.14元": a full stop between digits
    std::string voiced;
    for (int i = 0; i < 2000; ++i)
        voiced += "\u306E\u304B\u3099\u304D"; // "の", "か" with its combining voicing mark, "き"
    struct Case {
        const char* name;
        std::string input;
        bool sentences;               // cut after sentences, else at characters
        std::size_t longestCharacter; // bytes
    };
    const std::vector<Case> cases = {
        {"Chinese sentences ended by 。", chineseParagraph(20'000), true, 3},
        {"Japanese without punctuation", japaneseParagraph(20'000), false, 6},
        {"a voiced kana across the bound", voiced, false, 6},
        {"full stops inside numbers end no sentence", prices, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChunkedText result = PassageChunker::chunk(c.input, true);
        expectEveryCharacterInAPassage(c.input, result);
        ASSERT_GE(result.chunks.size(), 3u);
        for (std::size_t i = 0; i < result.chunks.size(); ++i) {
            const std::string& text = result.chunks[i].text;
            EXPECT_FALSE(text.rfind("\u3099", 0) == 0 || text.rfind("\u309A", 0) == 0)
                << "passage " << i << " starts inside a character";
            EXPECT_NE(text.rfind("\u300D", 0), 0u)
                << "passage " << i << " starts with the quote of a sentence";
            if (i + 1 == result.chunks.size()) break;
            EXPECT_EQ(result.chunks[i + 1].start, result.chunks[i].end) << i;
            if (!c.sentences) {
                EXPECT_GT(text.size() + c.longestCharacter, PassageChunker::maxTextBytes)
                    << "passage " << i << " cut before its last character that fits";
                continue;
            }
            const bool quoted = text.size() >= 6 && text.compare(text.size() - 6, 6, "\u3002\u300D") == 0;
            const bool plain = text.size() >= 3 && text.compare(text.size() - 3, 3, "\u3002") == 0;
            EXPECT_TRUE(quoted || plain) << "passage " << i << " ends inside a sentence";
            // The next passage's first sentence would not have fitted beside this one.
            const std::string& next = result.chunks[i + 1].text;
            std::size_t sentenceEnd = next.find("\u3002") + 3;
            if (next.compare(sentenceEnd, 3, "\u300D") == 0) sentenceEnd += 3;
            EXPECT_GT(text.size() + sentenceEnd, PassageChunker::maxTextBytes)
                << "passage " << i << " cut before its last sentence that fits";
        }
    }
}

// The words before a long run make a passage of their own: the passage after them starts
// no further back than leaves room for the run's first piece, so no run of passages
// repeats those words while they all end before the run.
TEST(PassageChunkerLongRuns, WordsBeforeARunAreNotRepeatedByPassagesThatEndBeforeIt) {
    const std::string input = numberedText(100) + " " + chineseParagraph(5000) + "\n\n" + numberedText(50);
    const ChunkedText result = PassageChunker::chunk(input, false);
    expectEveryCharacterInAPassage(input, result);
    ASSERT_GE(result.chunks.size(), 3u);
    EXPECT_LE(result.chunks.size(), 4u); // the words, two pieces of the run, its last with the words after
    EXPECT_EQ(result.chunks[0].text, numberedText(100));
    EXPECT_EQ(lastNumber(result.chunks.back().text), 50);
}

TEST(PassageChunkerHeadings, HeadingInForceAtTheMiddleWord) {
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> heading;
    };
    const std::string body = numberedText(50);
    const std::vector<Case> cases = {
        {"marker and title", "## Results\n" + body, "Results"},
        {"several words, leading spaces", "  \t# Annual  report 2024\n" + body, "Annual report 2024"},
        {"number sign glued to a word is text", "#include <stdio>\n" + body, std::nullopt},
        {"marker alone gives no heading", "###\n" + body, std::nullopt},
        {"marker inside a line is text", "see # Results\n" + body, std::nullopt},
        {"heading detection only at a line start", "intro\n# Methods\n" + body, "Methods"},
        {"hashtag line after a heading keeps the heading", "# Plan\n#tag\n" + body, "Plan"},
    };
    for (const auto& c : cases) {
        auto result = PassageChunker::chunk(c.input, true);
        ASSERT_EQ(result.chunks.size(), 1u) << c.name;
        EXPECT_EQ(result.chunks[0].heading, c.heading) << c.name;
    }
    // Without detection nothing is a heading.
    EXPECT_EQ(PassageChunker::chunk("## Results\n" + body, false).chunks[0].heading, std::nullopt);
    // Number signs glued to a word are text, also when the word is longer than a passage
    // and is cut into pieces, the first of them all number signs.
    const ChunkedText glued = PassageChunker::chunk(std::string(9000, '#') + "tag\n" + body, true);
    ASSERT_GE(glued.chunks.size(), 2u);
    for (const PassageChunk& chunk : glued.chunks)
        EXPECT_EQ(chunk.heading, std::nullopt) << chunk.seq;
}

TEST(PassageChunkerHeadings, PassageReportsTheHeadingOfItsMiddleWordAndNeverEndsInsideOne) {
    // 100 words under "First", then 150 under "Second": the first window runs up to the
    // paragraph end before "Second" would be too short, so its middle word decides.
    std::string input = "# First\n" + numberedText(100) + "\n# Second\n" + numberedText(400);
    auto result = PassageChunker::chunk(input, true);
    ASSERT_GE(result.chunks.size(), 2u);
    EXPECT_EQ(result.chunks[0].heading, "First"); // words 0..199: middle word 99 lies under First
    EXPECT_EQ(result.chunks[1].heading, "Second");

    // A long heading line across the window's range leaves no end inside it: the window
    // falls back to the last word before the heading.
    std::string headingLine = "# " + numberedText(60);
    std::string longHeading = numberedText(150) + "\n" + headingLine + "\n" + numberedText(400);
    auto cut = PassageChunker::chunk(longHeading, true);
    ASSERT_GE(cut.chunks.size(), 2u);
    EXPECT_EQ(wordCount(cut.chunks[0].text), 150u);
}

TEST(PassageChunkerPages, PagesAreCutApartAndTheListIsCappedAtSixty) {
    auto pages =
        PassageChunker::chunk(PassageChunker::Pages{{1, "one two"}, {3, "  "}, {4, numberedText(300)}});
    ASSERT_EQ(pages.chunks.size(), 3u);
    EXPECT_EQ(pages.chunks[0].page, 1);
    EXPECT_EQ(pages.chunks[0].text, "one two");
    EXPECT_EQ(pages.chunks[1].page, 4);
    EXPECT_EQ(pages.chunks[1].start, 0); // offsets start again on every page
    EXPECT_EQ(pages.chunks[2].page, 4);
    EXPECT_EQ(pages.chunks[2].seq, 2);
    EXPECT_EQ(pages.chunks[1].heading, std::nullopt);

    auto manyPages = [](int count) {
        PassageChunker::Pages list;
        for (int i = 1; i <= count; ++i)
            list.emplace_back(i, "page" + std::to_string(i));
        return list;
    };
    auto sixty = PassageChunker::chunk(manyPages(60));
    EXPECT_EQ(sixty.chunks.size(), 60u);
    EXPECT_FALSE(sixty.truncated);

    auto cut = PassageChunker::chunk(manyPages(61));
    ASSERT_EQ(cut.chunks.size(), 60u);
    EXPECT_TRUE(cut.truncated);
    for (std::size_t i = 0; i < cut.chunks.size(); ++i)
        EXPECT_EQ(cut.chunks[i].seq, static_cast<std::int64_t>(i));
    EXPECT_EQ(cut.chunks[39].text, "page40");
    EXPECT_EQ(cut.chunks[40].text, "page42"); // page 41 fell out: first 40, last 20
    EXPECT_EQ(cut.chunks[59].text, "page61");
}

} // namespace
} // namespace tarvello
