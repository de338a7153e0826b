// UUIDs, Base64, URL encoding and digests.

#include "TarvelloCore/Actions/QuickToolsTestSupport.h"

#include "Support/Text.h"

namespace tarvello::testing {
namespace {

// A row that must be answered. The title is left out because it may be shortened; separate tests
// cover that.
struct Case {
    std::string input;
    std::string copy;     // expected value
    std::string subtitle; // expected subtitle
};

class QuickToolsEncodingTest : public QuickToolsTest {
  protected:
    // Also checks that none of these answers is marked secret. A missing answer ends this table at
    // once, since the later checks read the tool.
    void expectTable(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.input);
            std::optional<QuickTool> tool = ask(c.input);
            ASSERT_TRUE(tool.has_value());
            EXPECT_EQ(tool->copy, c.copy);
            EXPECT_EQ(tool->subtitle, c.subtitle);
            EXPECT_FALSE(tool->secret);
        }
    }
    // For input that must produce no row at all, as opposed to a row that reports an error.
    void expectNoAnswer(const std::vector<std::string>& inputs) {
        for (const std::string& input : inputs) {
            SCOPED_TRACE(input);
            EXPECT_EQ(ask(input), std::nullopt);
        }
    }
};

// The sequence of the fixture's random source makes this UUID, version and variant bits set.
const std::string kFixedUUID = "01234567-89ab-4def-bedc-ba9876543210";

// Lower-case hex digits in groups of 8-4-4-4-12, version 4, RFC 4122 variant.
bool isVersion4UUID(const std::string& id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // Works in both directions: a hyphen elsewhere fails, and so does another character at one
        // of the four positions.
        if (hyphen != (id[i] == '-')) return false;
        if (!hyphen && std::string_view("0123456789abcdef").find(id[i]) == std::string_view::npos)
            return false;
    }
    // Index 14 opens the third group and holds the version. Index 19 opens the fourth, where the
    // variant fixes the top two bits to 10, leaving 8, 9, a or b.
    return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

TEST_F(QuickToolsEncodingTest, UUIDFromRandomSourceHasVersionAndVariant) {
    EXPECT_EQ(QuickTools::uuid(random), kFixedUUID);
    EXPECT_TRUE(isVersion4UUID(kFixedUUID));
    // All ones and all zeros show that the fixed bits are both cleared and set: the version digit
    // is 4 in either case, while the variant digit turns f into b and 0 into 8.
    SequenceRandom allOnes({UINT64_MAX});
    EXPECT_EQ(QuickTools::uuid(allOnes), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    SequenceRandom zeros({0});
    EXPECT_EQ(QuickTools::uuid(zeros), "00000000-0000-4000-8000-000000000000");

    // Each new id is compared with the first one only, which catches a generator that repeats
    // itself from the start but not duplicates among the later ids.
    SeededRandomSource seeded(7);
    std::string first = QuickTools::uuid(seeded);
    for (int i = 0; i < 200; ++i) {
        std::string id = QuickTools::uuid(seeded);
        EXPECT_TRUE(isVersion4UUID(id)) << id;
        EXPECT_NE(id, first);
    }
}

// Counts are held between 1 and 10, so 40 gives 10 while 0 and -2 give 1. Text that is not a
// number as a whole gives one UUID, and so does a number too large to read, which is not cut down
// to 10.
TEST_F(QuickToolsEncodingTest, UUIDCountsAndLabels) {
    struct CountCase {
        std::string input;
        std::size_t lines;
        std::string subtitle;
    };
    const std::vector<CountCase> cases = {
        {"uuid", 1, "New UUID · Return to copy"},
        {"GUID", 1, "New UUID · Return to copy"},
        {"uuid 1", 1, "New UUID · Return to copy"},
        {"uuid 3", 3, "3 new UUIDs · Return to copy"},
        {"uuid +2", 2, "2 new UUIDs · Return to copy"},
        {"uuid 40", 10, "10 new UUIDs · Return to copy"},
        {"uuid 0", 1, "New UUID · Return to copy"},
        {"uuid -2", 1, "New UUID · Return to copy"},
        {"uuid 2 please", 1, "New UUID · Return to copy"},
        {"uuid 99999999999999999999", 1, "New UUID · Return to copy"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.input);
        // The counter belongs to the fixture and runs on between rows, so it has to be reset
        // before each request.
        random.draws = 0;
        std::optional<QuickTool> tool = ask(c.input);
        ASSERT_TRUE(tool.has_value());
        std::vector<std::string> lines = text::split(tool->copy, U'\n');
        EXPECT_EQ(lines.size(), c.lines);
        // Every line is the same UUID because the fixture's sequence starts again after the two
        // draws that one UUID takes.
        for (const std::string& line : lines)
            EXPECT_EQ(line, kFixedUUID);
        // Two draws for each UUID returned. For "uuid 40" that means 20 and not 80, so the count
        // must be limited before anything is generated.
        EXPECT_EQ(random.draws, 2 * c.lines);
        EXPECT_EQ(tool->subtitle, c.subtitle);
    }
}

// The title joins the ids with two spaces to stay on one line, and the copied text puts each on
// its own line.
TEST_F(QuickToolsEncodingTest, ThreeUUIDsAreCutInTheTitleButCopiedWhole) {
    std::optional<QuickTool> tool = ask("uuid 3");
    ASSERT_TRUE(tool.has_value());
    std::string shown = kFixedUUID + "  " + kFixedUUID + "  " + kFixedUUID; // 112 characters
    // 89 characters plus the ellipsis make 90. Cutting by bytes is fine here because the ids are
    // ASCII, but the ellipsis takes several bytes, so the length below is counted in graphemes.
    EXPECT_EQ(tool->title, shown.substr(0, 89) + "…");
    EXPECT_EQ(text::graphemeCount(tool->title), 90u);
    EXPECT_EQ(tool->copy, kFixedUUID + "\n" + kFixedUUID + "\n" + kFixedUUID);
}

// Command words ignore case, but the text after them is encoded as typed. Encoding pads the
// output: the single byte of "a" fills two characters, and "==" completes the group of four.
// Decoding accepts missing padding and white space at the ends, and both alphabets, so "_" and "/"
// give the same byte.
TEST_F(QuickToolsEncodingTest, Base64EncodesAndDecodes) {
    expectTable({
        {"b64 hello", "aGVsbG8=", "Base64 encoded · Return to copy"},
        {"base64 encode hi", "aGk=", "Base64 encoded · Return to copy"},
        {"BASE64 ENCODE hi", "aGk=", "Base64 encoded · Return to copy"},
        {"b64 decode", "ZGVjb2Rl", "Base64 encoded · Return to copy"}, // no space after the word: encoded
        {"b64 a", "YQ==", "Base64 encoded · Return to copy"},
        {"b64 straße 🇩🇪", "c3RyYcOfZSDwn4ep8J+Hqg==", "Base64 encoded · Return to copy"},
        {"base64 d aGk", "hi", "Base64 decoded · Return to copy"},
        {"B64 Decode aGk", "hi", "Base64 decoded · Return to copy"},
        {"b64 d \t aGk=\t", "hi", "Base64 decoded · Return to copy"},
        {"b64 decode c3RyYcOfZSDwn4ep8J+Hqg", "straße 🇩🇪", "Base64 decoded · Return to copy"},
        {"unbase64 aGVsbG8", "hello", "Base64 decoded · Return to copy"},
        {"unbase64 w7w_", "ü?", "Base64 decoded · Return to copy"}, // URL-safe alphabet
        {"unbase64 w7w/", "ü?", "Base64 decoded · Return to copy"},
    });
}

TEST_F(QuickToolsEncodingTest, InvalidBase64) {
    const QuickTool invalid{"Not valid base64", "Nothing to copy", "", false};
    // Each input fails for its own reason: characters outside the alphabet, bytes that are not
    // UTF-8, a space inside, too much padding, and a single character that holds only six bits.
    // All of them lead to the same row.
    for (const char* input : {"b64 d ???", "b64 d //8=", "base64 decode aG k=", "b64 d aGk==", "b64 d a"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(ask(input), invalid);
    }
    // Only the decoding words of "base64" answer with the invalid row; "unbase64" stays silent.
    expectNoAnswer({"unbase64 ???", "unbase64 //8=", "b64", "unbase64", "base64"});
}

// An empty input decodes to an empty string, which is a success and differs from nullopt. Padding
// is completed up to a multiple of four, so "aGk" gets one "=". The decoded bytes must also be
// valid UTF-8: "7aCA" holds ED A0 80, the form a surrogate would take, and is refused.
TEST_F(QuickToolsEncodingTest, DecodeBase64IsStrict) {
    struct DecodeCase {
        std::string input;
        std::optional<std::string> decoded;
    };
    const std::vector<DecodeCase> cases = {
        {"aGk=", "hi"},
        {"aGk", "hi"},         // missing padding added
        {" \n aGk= \n", "hi"}, // white space at the ends trimmed
        {"aGVsbG8gd29ybGQ", "hello world"},
        {"", ""},
        {"aG k=", std::nullopt}, // white space inside
        {"aGk\n=", std::nullopt},
        {"aG=k", std::nullopt},     // padding in the wrong place
        {"aGk=aGk=", std::nullopt}, // padding before the end
        {"aGk==", std::nullopt},    // too much padding
        {"a", std::nullopt},        // one character cannot make a byte
        {"aGk*", std::nullopt},     // outside the alphabet
        {"//8=", std::nullopt},     // 0xff 0xff is not UTF-8
        {"7aCA", std::nullopt},     // an encoded surrogate is not UTF-8
        {"4oKs", "€"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(QuickTools::decodeBase64(c.input), c.decoded);
    }
}

TEST_F(QuickToolsEncodingTest, Base64RoundTripsUnicode) {
    // The first four samples have 0 to 3 bytes and so cover each padding length. The last one
    // keeps its separate combining accent, which would be lost if the text were normalized on the
    // way.
    for (const char* sample : {"", "a", "ab", "abc", "Grüße", "日本語のテキスト", "👩‍👩‍👧 family",
                               "e\u0301 combining"}) {
        SCOPED_TRACE(sample);
        // Wrapping the sample in an optional makes the empty string expect a present, empty
        // result, not a missing one.
        EXPECT_EQ(QuickTools::decodeBase64(QuickTools::encodeBase64(sample)),
                  std::optional<std::string>(sample));
    }
}

// Everything but ASCII letters, digits and "-._~" is escaped as UTF-8 bytes with upper-case hex,
// so ü becomes %C3%BC, and "/" is escaped as well. A space becomes %20, never "+", and decoding
// leaves "+" alone. Decoding is all or nothing: one malformed escape, as in "%zz caf%C3%A9",
// leaves the whole text unchanged, including its valid escapes.
TEST_F(QuickToolsEncodingTest, URLEncodingAndDecoding) {
    expectTable({
        {"urlencode a b&c/d", "a%20b%26c%2Fd", "URL encoded · Return to copy"},
        {"urlenc ~-._", "~-._", "URL encoded · Return to copy"},
        {"urlencode 1+1=2", "1%2B1%3D2", "URL encoded · Return to copy"},
        {"urlencode Grüße aus Köln 🇩🇪 & 100%/?",
         "Gr%C3%BC%C3%9Fe%20aus%20K%C3%B6ln%20%F0%9F%87%A9%F0%9F%87%AA%20%26%20100%25%2F%3F",
         "URL encoded · Return to copy"},
        {"urldecode caf%C3%A9", "café", "URL decoded · Return to copy"},
        {"urldec %e2%82%ac", "€", "URL decoded · Return to copy"}, // lower-case hex digits
        {"urldecode a+b", "a+b", "URL decoded · Return to copy"},
        {"urldecode 100%", "100%", "URL decoded · Return to copy"}, // unchanged
        {"urldecode %4", "%4", "URL decoded · Return to copy"},
        {"urldecode %zz caf%C3%A9", "%zz caf%C3%A9", "URL decoded · Return to copy"},
        {"urldecode %FF", "%FF", "URL decoded · Return to copy"}, // not UTF-8: unchanged
        {"urldecode plain", "plain", "URL decoded · Return to copy"},
    });
    // A command word without any text gives no row.
    expectNoAnswer({"urlencode", "urldecode", "urlenc", "urldec"});
}

TEST_F(QuickToolsEncodingTest, URLRoundTripsUnicode) {
    for (const char* sample : {"a b&c/d?e=f#g", "Grüße, Köln!", "日本語 テキスト",
                               "🇩🇪👩‍👩‍👧", "100% sure", "line\nbreak"}) {
        SCOPED_TRACE(sample);
        std::string encoded = QuickTools::percentEncode(sample);
        // The percent sign is allowed only because it starts the escapes. One in the text itself
        // becomes %25, which is why "100% sure" survives the way back.
        EXPECT_EQ(
            encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
            std::string::npos);
        EXPECT_EQ(QuickTools::percentDecode(encoded), std::optional<std::string>(sample));
    }
}

// The algorithm name ignores case on input and is shown in capitals. In "md5  abc" the second
// space belongs to the text, so " abc" is hashed and the digest differs from that of "abc".
TEST_F(QuickToolsEncodingTest, DigestsMatchPublishedVectors) {
    expectTable({
        {"md5 abc", "900150983cd24fb0d6963f7d28e17f72", "MD5 of the text · Return to copy"},
        {"sha1 abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "SHA1 of the text · Return to copy"},
        {"SHA256 abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "SHA256 of the text · Return to copy"},
        {"sha512 abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
         "SHA512 of the text · Return to copy"},
        {"md5 The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
         "MD5 of the text · Return to copy"},
        // The UTF-8 bytes of the text are hashed.
        {"sha256 café ☕", "a7e46d54289812af2aa5b08c2fbab5d24bccfc6586df55b187272c8a2a31c85f",
         "SHA256 of the text · Return to copy"},
        {"md5 café ☕", "9543ec81d7c6c8256d750bfb6e7015ae", "MD5 of the text · Return to copy"},
        {"sha1 café ☕", "ceb26d538cd94dcf753ed777f3e9134ebd277860", "SHA1 of the text · Return to copy"},
        // Only the one separating space is consumed.
        {"md5  abc", "12cfaf7fd98f33be8038b3d56c18f061", "MD5 of the text · Return to copy"},
    });
    expectNoAnswer({"sha256", "md5", "sha1", "sha512"});
    // A name that matches no algorithm falls back to MD5: the digest equals that of "md5 abc"
    // above.
    EXPECT_EQ(QuickTools::hash("anything", "abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(QuickToolsEncodingTest, LongDigestIsCutInTheTitle) {
    // The two literals join into one string of 128 hex digits, which is over the 90 characters a
    // title may have. The copied digest must stay complete, as a shortened one would be useless
    // for comparison.
    const std::string digest = "a4abd4448c49562d828115d13a1fccea927f52b4d5459297f8b43e42da89238b"
                               "c13626e43dcb38ddb082488927ec904fb42057443983e88585179d50551afe62";
    std::optional<QuickTool> tool = ask("sha512 x");
    ASSERT_TRUE(tool.has_value());
    EXPECT_EQ(tool->copy, digest);
    EXPECT_EQ(tool->title, digest.substr(0, 89) + "…");
}

} // namespace
} // namespace tarvello::testing
