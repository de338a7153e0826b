/*
 * Checks the text form of a Uuid in both directions and how a random one is built from a
 * RandomSource. Parsing takes either letter case but only the hyphenated layout, while writing
 * gives capitals.
 */
#include "Support/Uuid.h"

#include "Support/RandomSource.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    const auto uuid = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Uuid::parse(uuid->text()), uuid);
    EXPECT_EQ(uuid->bytes[0], 0xE6);
    EXPECT_EQ(uuid->bytes[15], 0x5F);
}

TEST(Uuid, RefusesAnythingButTheHyphenatedForm) {
    // The misplaced hyphen, the underscore and the "G" all leave the usual 36 characters, so a
    // check of the length alone would let them through.
    for (const char* text : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                             "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
                             "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}",
                             "E621E1F-8C36C-495A-93FC-0C247A3E6E5F", " E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})
        EXPECT_FALSE(Uuid::parse(text)) << text;
}

TEST(Uuid, RandomIdentifiersAreVersionFour) {
    SeededRandomSource random(42);
    const Uuid a = Uuid::random(random);
    const Uuid b = Uuid::random(random);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.text()[14], '4');
    // Character 19 is the high digit of the ninth byte. Its top two bits are fixed to 10, which
    // leaves 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(a.text()[19]), std::string::npos);
}

TEST(Uuid, RandomBytesAreTakenMostSignificantFirst) {
    struct Alternating final : RandomSource {
        bool second = false;
        std::uint64_t next() override {
            second = !second;
            // The first call gives the 0123... value, which fills bytes 0 to 7 from its high end,
            // and the second fills the rest. The seventh byte CD then becomes 4D, and the ninth,
            // FE, becomes BE.
            return second ? 0x0123456789ABCDEFULL : 0xFEDCBA9876543210ULL;
        }
    } random;
    // The version and variant bits replace the high digits of the seventh and ninth bytes.
    EXPECT_EQ(Uuid::random(random).text(), "01234567-89AB-4DEF-BEDC-BA9876543210");
}

} // namespace
} // namespace tarvello
