/*
 * Checks the rules a search root must pass: what is accepted, in which spelling it is kept, and
 * why the rest is refused. The typed text is judged first, then where its links lead, with a
 * resolver passed in so that no real disk is touched. Both checks answer with a variant, either
 * the path to keep or a typed refusal, and the last tests cover filtering a list of roots and
 * wording a refusal for display. The home folder is an argument, so the results do not depend on
 * the machine.
 */
#include "Settings/RootPath.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {
namespace {

using RootPath::ControlCharacter;
using RootPath::NotFullPath;
using RootPath::Refusal;
using RootPath::SystemFolder;

// Dots are worked out on the expanded path, and the tilde comes back only if it was typed and the
// result is still under home. "~/../ann/Music" passes through /home/ann/Music and returns as
// "~/Music", while the same folder typed in full stays full.
TEST(RootPath, ResolvesDotsWithoutLinksKeepsTheTildeAndRefusesSystemFoldersAndControlCharacters) {
    using Checked = std::variant<std::string, Refusal>;
    const struct {
        const char* name;
        std::string root;
        Checked expected;
    } cases[] = {
        {"a folder under home", "~/Documents", std::string("~/Documents")},
        {"home itself", "~", std::string("~")},
        {"dots inside home", "~/a/./b/../c/", std::string("~/a/c")},
        {"leaving home", "~/../../etc", std::string("/etc")},
        {"leaving and coming back", "~/../ann/Music", std::string("~/Music")},
        {"a full path under home stays full", "/home/ann/../ann/Music", std::string("/home/ann/Music")},
        {"the portable names as written", "/Applications/", std::string("/Applications/")},
        {"the portable home application folder", "~/Applications", std::string("~/Applications")},
        {"a portable name with dots is a plain path", "/Applications/../etc", std::string("/etc")},
        {"/proc", "/proc", Refusal(SystemFolder{"/proc"})},
        {"under /sys", "/sys/class/net", Refusal(SystemFolder{"/sys"})},
        {"reaching /dev by dots", "~/../../dev/shm", Refusal(SystemFolder{"/dev"})},
        {"a name that only begins like /dev", "/devices", std::string("/devices")},
        {"a line break", "~/a\nb", Refusal(ControlCharacter{})},
        {"an escape", "/srv/\x1b[31mred", Refusal(ControlCharacter{})},
        {"DEL", "/srv/x\x7f", Refusal(ControlCharacter{})},
        {"a C1 control", "/srv/x\xC2\x85y", Refusal(ControlCharacter{})},
        {"other non-ASCII letters pass", "~/Bilder/Ärger \xC2\xA0 年",
         std::string("~/Bilder/Ärger \xC2\xA0 年")},
        {"a tilde that names another user's home is not resolved", "~ann/x", Refusal(NotFullPath{})},
        {"a relative folder", "Documents", Refusal(NotFullPath{})},
        {"a relative way into /proc", "../../../../proc", Refusal(NotFullPath{})},
        {"a dot", ".", Refusal(NotFullPath{})},
        {"nothing", "", Refusal(NotFullPath{})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootPath::check(c.root, "/home/ann"), c.expected) << c.name;
}

// A root that comes in now is also judged by where its links lead: the resolver stands in for
// the disk. It is given the path in full (the tilde expanded) and never a portable name.
TEST(RootPath, ARootWhoseLinksLeadIntoASystemFolderIsRefusedAsTheSamePathTyped) {
    using Checked = std::variant<std::string, Refusal>;
    // The keys are full paths because the lookup is exact: a resolver handed "~/proc" would find
    // nothing and the row would wrongly pass as a plain folder.
    const std::map<std::string, std::string> links = {
        {"/home/ann/proc", "/proc/self"},
        {"/srv/shm", "/dev/shm"},
        {"/home/ann/docs", "/srv/docs"},
        {"/home/ann/sysfs-like", "/system"},
    };
    // Records every path the resolver is asked about, in order, so the end of the test can also
    // prove which roots were never resolved.
    std::vector<std::string> asked;
    // An empty optional means the path cannot be followed, and the root then stands or falls by
    // its written form.
    const RootPath::LinkResolver resolve = [&](const std::string& path) -> std::optional<std::string> {
        asked.push_back(path);
        const auto link = links.find(path);
        if (link != links.end()) return link->second;
        return std::nullopt;
    };
    const struct {
        const char* name;
        std::string root;
        Checked expected;
    } cases[] = {
        {"a link under home into /proc", "~/proc", Refusal(SystemFolder{"/proc"})},
        {"a full path into /dev", "/srv/shm", Refusal(SystemFolder{"/dev"})},
        {"a link to an ordinary folder stays as written", "~/docs", std::string("~/docs")},
        {"a target that only begins like /sys", "~/sysfs-like", std::string("~/sysfs-like")},
        {"a path that cannot be followed is judged as written", "/media/ann/usb",
         std::string("/media/ann/usb")},
        {"refused as written before anything is resolved", "/proc/1", Refusal(SystemFolder{"/proc"})},
        {"a portable name is not resolved", "/Applications", std::string("/Applications")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootPath::checkWhereItLeads(c.root, "/home/ann", resolve), c.expected) << c.name;
    // Seven roots give only five questions: "/proc/1" is already refused as written, and
    // "/Applications" is a portable name. The comparison also fixes one question for each
    // remaining root.
    EXPECT_EQ(asked, (std::vector<std::string>{"/home/ann/proc", "/srv/shm", "/home/ann/docs",
                                               "/home/ann/sysfs-like", "/media/ann/usb"}));
}

// Every control character is refused, each one tried: the C0 range U+0000…U+001F whole (a
// check that stopped one short would let U+001F through), DEL and the C1 range; the characters
// at the edges of those ranges pass.
TEST(RootPath, EveryControlCharacterIsRefusedAndItsNeighboursPass) {
    const auto withChar = [](const std::string& c) { return "/srv/a" + c + "b"; };
    std::vector<std::string> controls;
    // The string is built from a count and a character because a C string would end at U+0000 and
    // leave that case empty.
    for (int c = 0x00; c <= 0x1F; ++c)
        controls.emplace_back(1, static_cast<char>(c));
    controls.emplace_back("\x7F");
    // In UTF-8 the code points U+0080 to U+009F are the byte C2 followed by the code itself, so
    // U+0085 is C2 85.
    for (int c = 0x80; c <= 0x9F; ++c)
        controls.push_back(std::string("\xC2") + static_cast<char>(c));
    ASSERT_EQ(controls.size(), 32u + 1u + 32u);
    for (const std::string& c : controls) {
        const std::string root = withChar(c);
        // The last byte is printed as a number, since the character itself would be invisible in
        // the output; going through unsigned char keeps 0x80 and above from turning negative.
        EXPECT_TRUE(RootPath::holdsControl(root)) << static_cast<int>(static_cast<unsigned char>(c.back()));
        EXPECT_EQ(RootPath::check(root, "/home/ann"),
                  (std::variant<std::string, Refusal>(Refusal(ControlCharacter{}))))
            << static_cast<int>(static_cast<unsigned char>(c.back()));
    }
    // Space follows U+001F, the tilde precedes DEL and U+00A0 follows U+009F. U+00BF shares the
    // lead byte C2 with the C1 range, and U+00C0 ends in the byte 80 behind another lead, so
    // testing one byte alone would fail here.
    for (const std::string c : {" ", "~", "\xC2\xA0", "\xC2\xBF", "\xC3\x80"}) {
        EXPECT_FALSE(RootPath::holdsControl(withChar(c))) << c;
        EXPECT_EQ(RootPath::check(withChar(c), "/home/ann"),
                  (std::variant<std::string, Refusal>(withChar(c))))
            << c;
    }
}

// Kept roots are stored in resolved form but not merged: "~/b/../a" becomes a second "~/a".
TEST(RootPath, KeepValidDropsRefusedRootsAndKeepsTheOthersInOrder) {
    EXPECT_EQ(RootPath::keepValid({"~/a", "/proc/1", "~/b/../a", "/x\ny", "/srv/"}, "/home/ann"),
              (std::vector<std::string>{"~/a", "~/a", "/srv"}));
}

TEST(RootPath, RefusalsSayWhyAndShowControlCharactersVisibly) {
    // The messages are localized, so the language must be set before the English texts are
    // compared.
    l10n::setLanguage("en");
    EXPECT_EQ(RootPath::message(SystemFolder{"/proc"}),
              "the folders under /proc hold system files, not documents");
    EXPECT_EQ(RootPath::message(ControlCharacter{}), "the folder's name holds a control character");
    EXPECT_EQ(RootPath::message(NotFullPath{}), "the folder is not a full path beginning with / or ~");
    // Each control character becomes one U+FFFD (EF BF BD), also the two-byte U+009F. The expected
    // literal is split before "b" because a hex escape would otherwise take that letter as another
    // digit.
    EXPECT_EQ(RootPath::shown("~/a\nb\x1b[0m\xC2\x9Fz"), "~/a\xEF\xBF\xBD"
                                                         "b\xEF\xBF\xBD[0m\xEF\xBF\xBDz");
    // A line separator or a direction override would draw a fake line or turn the name around.
    EXPECT_EQ(RootPath::shown("~/a\u2028b\u202Ec\u2069d"), "~/a\uFFFDb\uFFFDc\uFFFDd");
}

} // namespace
} // namespace tarvello
