/*
 * Checks the byte-pair tokenizer against a small tokenizer.json made by TokenizerFile. Encoding
 * first takes out added tokens, cuts the rest into pieces at changes of character class, and
 * merges the bytes of each piece by rank; encodeBody gives the bare ids, while encode frames them
 * with [CLS] and [SEP] and keeps to a limit. Other tests cover damaged files, the fallback ids,
 * the bounded cache of pieces and several threads sharing one tokenizer. Expected ids come from
 * the same TokenizerFile, so they follow its vocabulary.
 */
#include "Model/BPETokenizer.h"

#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Model/SafeTensorsFile.h"
#include "TarvelloCore/Model/TokenizerFile.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarvello {
namespace {

using testing::AddedSpec;
using testing::TempFolder;
using testing::TokenizerFile;

// A rule's rank is its place in the list, and the lowest rank in a piece merges first. "hello"
// goes h+e, l+l, he+ll, hell+o. In "her", h+e has rank 1 and e+r, by its later entry, rank 21, so
// the result is "he", "r"; with rank 0 for e+r it would be "h", "er". Moving a rule can therefore
// change the expected tokens.
const std::vector<std::pair<std::string, std::string>> mergeRules{
    {"e", "r"}, // listed again at the end: the later rank holds
    {"h", "e"},   {"l", "l"},   {"he", "ll"},     {"hell", "o"}, {" ", "w"},  {"o", "r"},
    {" w", "or"}, {"l", "d"},   {" wor", "ld"},   {"'", "t"},    {"d", "o"},  {"do", "n"},
    {"1", "2"},   {"12", "3"},  {"\xc3", "\xa9"}, {"c", "a"},    {"ca", "f"}, {"caf", "\xc3\xa9"},
    {" ", " "},   {"\n", "\n"}, {"e", "r"},
};

const std::vector<AddedSpec> addedTokens{
    {"[CLS]", 500},        {"[SEP]", 501}, {"[PAD]", 502}, {"[UNK]", 503},
    {"<mask>", 504, true}, {"<a>", 505},   {"<ab>", 506},
};

class BPETokenizerTest : public ::testing::Test {
  protected:
    // Each call overwrites the same tokenizer.json. Tests hold two tokenizers at once, so each
    // must have read all it needs before the next load.
    std::unique_ptr<BPETokenizer> load(const std::string& json) {
        testing::writeBytes(folder_.file("tokenizer.json"), json);
        return BPETokenizer::inDirectory(folder_.path());
    }

    TempFolder folder_;
    TokenizerFile file_{mergeRules, addedTokens};
};

struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> tokens; // plain text of each expected token
};

TEST_F(BPETokenizerTest, EncodesTextsToTheExpectedIds) {
    const auto tokenizer = load(file_.text());
    // A piece is not yet a token. " !!" is one piece but gives three tokens, since no rule joins
    // its bytes, and three spaces at the end form one piece that merges into two spaces and one.
    // Tokens such as "\xc3" are single bytes of a longer character.
    const std::vector<Case> cases{
        {"words", "hello world", {"hello", " world"}},
        {"contraction", "don't", {"don", "'t"}},
        {"upper-case contraction", "DON'T", {"D", "O", "N", "'", "T"}},
        {"contraction suffixes", "'s'll've'x", {"'", "s", "'", "ll", "'", "v", "e", "'", "x"}},
        {"two spaces between words", "hello  world", {"hello", " ", " world"}},
        {"leading spaces", "  hello", {" ", " ", "hello"}},
        {"trailing spaces form one piece", "hello   ", {"hello", "  ", " "}},
        {"newlines before a word", "a\n\nb", {"a", "\n", "\n", "b"}},
        {"newlines at the end", "a\n\n", {"a", "\n\n"}},
        {"digits after letters", "abc123", {"a", "b", "c", "123"}},
        {"long number", "1234", {"123", "4"}},
        {"space and symbols", " !!", {" ", "!", "!"}},
        {"punctuation", "hello, world.", {"hello", ",", " world", "."}},
        {"non-ASCII letters", "naïve", {"n", "a", "\xc3", "\xaf", "v", "e"}},
        {"NFC input", "caf\xc3\xa9", {"caf\xc3\xa9"}},
        {"NFD input composes first", "cafe\xcc\x81", {"caf\xc3\xa9"}},
        {"emoji", "hi \xf0\x9f\x91\x8d", {"h", "i", " ", "\xf0", "\x9f", "\x91", "\x8d"}},
        {"pair listed twice takes the later rank", "her", {"he", "r"}},
        {"added token with lstrip swallows spaces", "hello   <mask>", {"hello", "<mask>"}},
        {"lstrip swallows Unicode white space",
         "hello\xc2\xa0\xe2\x80\x87\xe2\x80\xaf\xc2\x85<mask>",
         {"hello", "<mask>"}},
        {"lstrip stops at the previous added token", "<a> <mask>", {"<a>", "<mask>"}},
        {"added token without lstrip keeps spaces", "hello   <a>", {"hello", "  ", " ", "<a>"}},
        {"longer added token wins", "<ab><a>b>", {"<ab>", "<a>", "b", ">"}},
        {"added token inside a word", "x<mask>y", {"x", "<mask>", "y"}},
        {"added special token in text", "[CLS]", {"[CLS]"}},
        {"only spaces", "   ", {"  ", " "}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokenizer->encodeBody(c.text), file_.ids(c.tokens)) << c.name;
}

// A run of white space before a word gives up its last character: an ASCII space joins the word,
// as in " world", and any other space stands as a piece of its own. At the end of the text the run
// stays whole.
TEST(PreTokenizerTest, CutsPiecesAtUnicodeWhiteSpace) {
    struct PieceCase {
        const char* name;
        std::u32string text;
        std::vector<std::u32string> pieces;
    };
    // U+0085, U+00A0, U+2007 and U+202F are White_Space, though isspace/iswspace disagree;
    // only the ASCII space may lead a word.
    const std::vector<PieceCase> cases{
        {"don't", U"don't", {U"don", U"'t"}},
        {"two spaces", U"hello  world", {U"hello", U" ", U" world"}},
        {"line feeds", U"a\n\nb", {U"a", U"\n", U"\n", U"b"}},
        {"letters then digits", U"abc123", {U"abc", U"123"}},
        {"space and symbols", U" !!", {U" !!"}},
        {"trailing spaces", U"a   ", {U"a", U"   "}},
        {"no-break spaces", U"x\u00a0\u00a0y", {U"x", U"\u00a0", U"\u00a0", U"y"}},
        {"figure space after a space", U" \u2007y", {U" ", U"\u2007", U"y"}},
        {"narrow no-break space", U"a\u202fb", {U"a", U"\u202f", U"b"}},
        {"next line", U"a\u0085\u0085", {U"a", U"\u0085\u0085"}},
        {"mixed classes", U"a1!b", {U"a", U"1", U"!", U"b"}},
        {"space before digits", U" 42x", {U" 42", U"x"}},
    };
    for (const PieceCase& c : cases) {
        std::vector<std::u32string> got;
        // The pieces are views, so each is copied into a string of its own for the comparison.
        for (std::u32string_view piece : pretokenizer::pieces(c.text))
            got.emplace_back(piece);
        EXPECT_EQ(got, c.pieces) << c.name;
    }
    EXPECT_EQ(BPETokenizer::cls(U'\u00a0'), BPETokenizer::Cls::space);
    EXPECT_EQ(BPETokenizer::cls(U'\u2163'), BPETokenizer::Cls::number); // Roman numeral four, Nl
    EXPECT_EQ(BPETokenizer::cls(U'\u02b0'), BPETokenizer::Cls::letter); // modifier letter, Lm
    EXPECT_EQ(BPETokenizer::cls(U'\u0301'), BPETokenizer::Cls::other);  // combining mark
}

TEST_F(BPETokenizerTest, FramesAndLimitsTheIds) {
    const auto tokenizer = load(file_.text());
    EXPECT_EQ(tokenizer->encode("", 256), (std::vector<std::int32_t>{500, 501}));
    // The frame always takes two places, so these limits leave no room for the text. Both special
    // ids come back even where the limit is below 2.
    for (std::int64_t limit : {2, 1, 0, -5})
        EXPECT_EQ(tokenizer->encode("hello world", limit), (std::vector<std::int32_t>{500, 501})) << limit;

    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "a!";
    const std::vector<std::int32_t> body = tokenizer->encodeBody(text);
    // No rule joins "a" and "!", so 150 pairs give 300 ids, more than the limit leaves room for.
    // The check also makes sure that body is long enough for the comparison below.
    ASSERT_EQ(body.size(), 300u);
    const std::vector<std::int32_t> framed = tokenizer->encode(text, 256);
    ASSERT_EQ(framed.size(), 256u);
    EXPECT_EQ(framed.front(), 500);
    EXPECT_EQ(framed.back(), 501);
    // 254 ids fit between the two special ones, and they are the first 254 of the body: the cut
    // drops the end of the text.
    EXPECT_TRUE(std::equal(framed.begin() + 1, framed.end() - 1, body.begin()));
    // One token and the frame fill a limit of 3 exactly, so nothing is cut.
    EXPECT_EQ(tokenizer->encode("hello", 3), file_.ids({"[CLS]", "hello", "[SEP]"}));
}

TEST_F(BPETokenizerTest, SpecialIdsComeFromAddedTokensOrDefaults) {
    const auto withAdded = load(file_.text());
    EXPECT_EQ(withAdded->clsID(), 500);
    EXPECT_EQ(withAdded->sepID(), 501);
    EXPECT_EQ(withAdded->padID(), 502);
    EXPECT_EQ(withAdded->unkID(), 503);
    // The size is the highest id plus one, 506 + 1, not the number of entries.
    EXPECT_EQ(withAdded->vocabSize(), 507);

    // Passing false leaves the added tokens out of the file. The special ids then fall back to
    // fixed defaults, which do not count towards the vocabulary size.
    const auto without = load(file_.text(false));
    EXPECT_EQ(without->clsID(), 50281);
    EXPECT_EQ(without->sepID(), 50282);
    EXPECT_EQ(without->padID(), 50283);
    EXPECT_EQ(without->unkID(), 50280);
    EXPECT_EQ(without->vocabSize(), static_cast<std::int64_t>(file_.vocabularySize()));
    // Without added tokens "<mask>" is plain text.
    EXPECT_EQ(without->encodeBody("<mask>").size(), 6u);

    // One entry that is not an object drops every added token.
    nlohmann::json json = file_.json();
    json["added_tokens"].push_back(7);
    const auto dropped = load(json.dump());
    EXPECT_EQ(dropped->clsID(), 50281);
    EXPECT_EQ(dropped->encodeBody("<a>").size(), 3u);

    // Entries without a usable content or id are skipped, the rest kept.
    json = file_.json();
    // Had one of these ids been accepted, the size would have risen above 507, to 9001 for the
    // first.
    json["added_tokens"].push_back({{"content", ""}, {"id", 9000}});
    json["added_tokens"].push_back({{"content", "<z>"}, {"id", "9001"}});
    json["added_tokens"].push_back({{"id", 9002}});
    const auto skipped = load(json.dump());
    EXPECT_EQ(skipped->clsID(), 500);
    EXPECT_EQ(skipped->vocabSize(), 507);
}

TEST_F(BPETokenizerTest, MergesAsTextOrArrayGiveTheSameRules) {
    // The third argument writes each rule as an array of two texts instead of one text with a
    // space between them.
    const TokenizerFile arrays(mergeRules, addedTokens, true);
    const auto fromText = load(file_.text());
    const auto fromArrays = load(arrays.text());
    for (const char* text : {"hello world", "her", "don't", "caf\xc3\xa9 1234\n\n"})
        EXPECT_EQ(fromText->encodeBody(text), fromArrays->encodeBody(text)) << text;
    EXPECT_EQ(fromArrays->encodeBody("hello"), file_.ids({"hello"}));
}

TEST_F(BPETokenizerTest, SkipsMalformedMergeRulesButKeepsTheirRanks) {
    nlohmann::json json = file_.json();
    // The unusable entries lack a second half, are no text, or have a space too many at one end.
    // Placed in front, they move the real rules up by the same amount, so the order among those
    // stays as it was. "her" after a space gives " ", "he", "r" because no rule joins a space with
    // "h".
    nlohmann::json merges =
        nlohmann::json::array({"h", 5, nlohmann::json::array({"h"}), " h e", "h e ", "x y"});
    for (const auto& rule : json["model"]["merges"])
        merges.push_back(rule);
    json["model"]["merges"] = merges;
    const auto tokenizer = load(json.dump());
    EXPECT_EQ(tokenizer->encodeBody("hello world her"), file_.ids({"hello", " world", " ", "he", "r"}));
}

TEST_F(BPETokenizerTest, DropsBytesOutsideTheVocabulary) {
    nlohmann::json json = file_.json();
    // Vocabulary keys are in byte-level form, so the raw byte has to be converted to find its
    // entry. Without it the byte gives no id at all, not the unknown id, and the other three bytes
    // are encoded as usual.
    json["model"]["vocab"].erase(testing::byteLevel("\xf0"));
    const auto tokenizer = load(json.dump());
    EXPECT_EQ(tokenizer->encodeBody("\xf0\x9f\x91\x8d"), file_.ids({"\x9f", "\x91", "\x8d"}));
    // Invalid UTF-8 becomes U+FFFD before the bytes are looked up.
    EXPECT_EQ(tokenizer->encodeBody("\xff"), file_.ids({"\xef", "\xbf", "\xbd"}));
}

TEST_F(BPETokenizerTest, RefusesUnreadableFiles) {
    const auto withVocab = [&](const nlohmann::json& value) {
        nlohmann::json json = file_.json();
        json["model"]["vocab"]["x"] = value;
        return json.dump();
    };
    // An added id that is a number outside the range refuses the whole file, unlike an id given as
    // text, which only loses its own entry.
    const auto withAddedId = [&](const nlohmann::json& id) {
        nlohmann::json json = file_.json();
        json["added_tokens"].push_back({{"content", "<big>"}, {"id", id}});
        return json.dump();
    };
    const std::vector<std::pair<const char*, std::string>> cases{
        {"not JSON", "{\"model\":"},
        {"top level an array", "[]"},
        {"no model", R"({"added_tokens":[]})"},
        {"model not an object", R"({"model":[]})"},
        {"vocab missing", R"({"model":{"merges":[]}})"},
        {"vocab an array", R"({"model":{"vocab":[],"merges":[]}})"},
        {"merges missing", R"({"model":{"vocab":{}}})"},
        {"merges an object", R"({"model":{"vocab":{},"merges":{}}})"},
        {"vocab id a text", withVocab("7")},
        {"vocab id fractional", withVocab(7.5)},
        {"vocab id negative", withVocab(-1)},
        {"vocab id past int32", withVocab(2147483648LL)},
        {"added id past int32", withAddedId(4294967296LL)},
        {"added id negative", withAddedId(-3)},
    };
    for (const auto& [name, json] : cases) {
        // The catch lets the test look at the kind of failure. An exception of another type is not
        // caught here and fails the test.
        try {
            load(json);
            ADD_FAILURE() << name << ": loaded";
        } catch (const BPETokenizer::Failure& failure) {
            EXPECT_EQ(failure.kind(), BPETokenizer::Failure::Kind::unreadable) << name;
        }
    }
    EXPECT_THROW(BPETokenizer(folder_.file("absent.json")), BPETokenizer::Failure);
    // The constructor wants the file itself, and here it gets the folder; inDirectory is the call
    // that takes a folder.
    EXPECT_THROW(BPETokenizer(folder_.path()), BPETokenizer::Failure);
    // The largest id int32 allows is still an id.
    EXPECT_EQ(load(withVocab(2147483647LL))->vocabSize(), 2147483648LL);
}

TEST_F(BPETokenizerTest, CacheStopsGrowingAtItsBoundAndEncodingStaysTheSame) {
    const auto tokenizer = load(file_.text());
    // Writes n in base 26 with four letters, lowest digit first, so 27 gives " bbaa". The words
    // differ for n below 26⁴ = 456976, and the leading space makes each a piece of its own.
    const auto word = [](std::size_t n) {
        std::string w = " ";
        for (int k = 0; k < 4; ++k, n /= 26)
            w.push_back(static_cast<char>('a' + n % 26));
        return w;
    };
    std::string text;
    // Ten more different pieces than the cache may hold, so the bound is reached within a single
    // call.
    for (std::size_t n = 0; n < BPETokenizer::cacheLimit + 10; ++n)
        text += word(n);
    (void)tokenizer->encodeBody(text);
    EXPECT_EQ(tokenizer->cacheSize(), BPETokenizer::cacheLimit);

    // The fresh tokenizer starts with an empty cache, which shows that a full one changes speed at
    // most, not the ids.
    const auto fresh = load(file_.text());
    for (const char* later : {" hello world", " zzzz", "don't 1234"})
        EXPECT_EQ(tokenizer->encodeBody(later), fresh->encodeBody(later)) << later;
    EXPECT_EQ(tokenizer->cacheSize(), BPETokenizer::cacheLimit);
}

TEST_F(BPETokenizerTest, ThreadsEncodingAtOnceGetTheSameIds) {
    const auto tokenizer = load(file_.text());
    // The expected ids come from a second tokenizer, so the shared one still has an empty cache
    // when the threads start and fills it while they run.
    const auto reference = load(file_.text());
    const std::string text = "hello world, don't her caf\xc3\xa9 1234 <mask> naïve\n\n";
    const std::vector<std::int32_t> expected = reference->encode(text, 256);
    std::vector<std::thread> threads;
    std::vector<bool> same(4, false);
    for (std::size_t t = 0; t < same.size(); ++t)
        threads.emplace_back([&, t] {
            bool ok = true;
            for (int k = 0; k < 200; ++k)
                ok = ok && tokenizer->encode(text, 256) == expected;
            same[t] = ok;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (bool ok : same)
        EXPECT_TRUE(ok);
}

} // namespace
} // namespace tarvello
