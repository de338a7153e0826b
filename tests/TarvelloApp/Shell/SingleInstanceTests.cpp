// The meeting point of the running program and a later start: the request's form, the
// socket's place, and a listener that passes what a start sent on to the program.

#include "Shell/InstanceRequest.h"
#include "Shell/SingleInstance.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using instancerequest::ShowRequest;

TEST(InstanceRequestTest, RequestsReadBackAsTheyWereSent) {
    const std::string longToken(513, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::optional<ShowRequest> expected;
    } cases[] = {
        {"a bare show, as older starts send it", "show\n", ShowRequest{}},
        {"a startup id", "show\nstartup-id kde-1234_TIME5678\n", ShowRequest{"kde-1234_TIME5678", ""}},
        {"both, token first", "show\nactivation-token t0k\nstartup-id id1\n", ShowRequest{"id1", "t0k"}},
        {"an unknown line is passed over", "show\nwindow 3\n", ShowRequest{}},
        {"a value with a space is left out", "show\nstartup-id a b\n", ShowRequest{}},
        {"a value too long is left out", "show\nactivation-token " + longToken + "\n", ShowRequest{}},
        {"a last line without its end is left out", "show\nstartup-id id1", ShowRequest{}},
        {"not a show request", "quit\n", std::nullopt},
        {"show not ended", "show", std::nullopt},
        {"nothing", "", std::nullopt},
        {"too long as a whole", "show\n" + std::string(instancerequest::maximumSize, '\n'), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(instancerequest::decode(c.text), c.expected) << c.name;

    for (const ShowRequest& request :
         {ShowRequest{}, ShowRequest{"id_TIME1", ""}, ShowRequest{"", "tok"}, ShowRequest{"a", "b"}})
        EXPECT_EQ(instancerequest::decode(instancerequest::encode(request)), request);
    EXPECT_EQ(instancerequest::encode(ShowRequest{}), "show\n");
    // What could break the request's lines never goes into it.
    EXPECT_EQ(instancerequest::encode(ShowRequest{"x\nquit", "y z"}), "show\n");
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::qtTestApp();
        std::string pattern = (fs::temp_directory_path() / "tarvello-instance-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        fs::permissions(folder_, fs::perms::owner_all);
        socket_ = folder_ + "/tarvello.socket";
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    // Connects and sends `text` the way any client might, then closes.
    void send(const std::string& text) {
        sockaddr_un address;
        ASSERT_TRUE(instancerequest::socketAddress(socket_, address));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }

    std::string folder_, socket_;
};

TEST_F(SingleInstanceTest, ALaterStartIsShownWithWhatItsDesktopGaveIt) {
    SingleInstance first(socket_);
    std::vector<ShowRequest> received;
    first.onActivate = [&](const ShowRequest& request) { received.push_back(request); };
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    EXPECT_EQ(fs::status(socket_).type(), fs::file_type::socket);

    // A later start of the application itself, and the front program's way of asking.
    SingleInstance later(socket_);
    EXPECT_EQ(later.claim(ShowRequest{"launch-1_TIME42", ""}), SingleInstance::Claim::another);
    ASSERT_TRUE(testing::processEventsUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.back(), (ShowRequest{"launch-1_TIME42", ""}));

    EXPECT_TRUE(instancerequest::ask(socket_, ShowRequest{"", "wayland-token"}));
    ASSERT_TRUE(testing::processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.back(), (ShowRequest{"", "wayland-token"}));

    // The plain request of before, and something that is not a request at all.
    send("hello\n");
    send("show\n");
    ASSERT_TRUE(testing::processEventsUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received.back(), ShowRequest{});
    testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(received.size(), 3u);
}

// A socket address holds the path and its ending zero byte.
TEST(InstanceRequestTest, ASocketPathFitsItsAddressWithItsEndingZero) {
    sockaddr_un address;
    const std::size_t room = sizeof address.sun_path;
    EXPECT_TRUE(instancerequest::socketAddress("/" + std::string(room - 2, 'a'), address));
    EXPECT_EQ(std::string(address.sun_path).size(), room - 1);
    EXPECT_FALSE(instancerequest::socketAddress("/" + std::string(room - 1, 'a'), address))
        << "a path that fills the address leaves no room for its end";
    EXPECT_FALSE(instancerequest::socketAddress("", address));
}

TEST_F(SingleInstanceTest, ASocketLeftBehindIsTakenOverAndNobodyAnswersThere) {
    {
        // A socket file nobody listens on, as a program that crashed leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address;
        ASSERT_TRUE(instancerequest::socketAddress(socket_, address));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    EXPECT_FALSE(instancerequest::ask(socket_, ShowRequest{}));
    EXPECT_FALSE(instancerequest::ask(folder_ + "/missing.socket", ShowRequest{}));
    SingleInstance instance(socket_);
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::first);
}

TEST_F(SingleInstanceTest, OnlyAPrivateRuntimeFolderOfThisUserIsAMeetingPoint) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    EXPECT_EQ(instancerequest::socketPathForThisUser(), socket_);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(instancerequest::socketPathForThisUser(), "") << "a folder others may read";
    fs::permissions(folder_, fs::perms::owner_all);
    fs::create_directory_symlink(folder_, folder_ + "-link");
    ::setenv("XDG_RUNTIME_DIR", (folder_ + "-link").c_str(), 1);
    EXPECT_EQ(instancerequest::socketPathForThisUser(), "") << "a link to a folder";
    fs::remove(folder_ + "-link");
    // A private folder of someone else: the test runs as root, so the folder is given away; as
    // another user, root's own home folder is one.
    std::string othersFolder = "/root";
    if (::getuid() == 0) {
        othersFolder = folder_ + "-other";
        fs::create_directory(othersFolder);
        fs::permissions(othersFolder, fs::perms::owner_all);
        EXPECT_EQ(::chown(othersFolder.c_str(), 65534, 65534), 0);
    }
    ::setenv("XDG_RUNTIME_DIR", othersFolder.c_str(), 1);
    EXPECT_EQ(instancerequest::socketPathForThisUser(), "") << "a private folder of another user";
    if (othersFolder != "/root") fs::remove(othersFolder);
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

// A desktop shortcut's second start is answered by the front program alone; loading Qt would
// cost it most of its time.
TEST(FrontProgramTest, TheFrontLoadsNoQtLibrary) {
    FILE* pipe = ::popen("ldd '" TARVELLO_APP_BINARY "' 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        listing += line;
    ASSERT_EQ(::pclose(pipe), 0) << listing;
    ASSERT_NE(listing.find("libc.so"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("libQt"), std::string::npos) << listing;
}

} // namespace
} // namespace tarvello
