/*
 * Checks the metered lookup in three steps: reading the client's output, running the client
 * through a launcher, and deciding whether it can be asked at all. A recording launcher takes the
 * place of real child processes, so a test sets the answer first, asks, and then looks at the
 * request that was made.
 */
#include "Platform/Linux/NetworkManagerMetered.h"

#include "Platform/ChildProcessLauncher.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <filesystem>
#include <sys/stat.h>

#include <algorithm>
#include <gtest/gtest.h>

namespace tarvello {
namespace {

// Returns whatever answer holds at the time of the call. It keeps only the latest request, while
// runs goes on counting, so a test can show that no child was started.
class RecordingLauncher final : public ChildProcessLauncher {
  public:
    Result answer;
    Request seen;
    int runs = 0;
    Result run(const Request& request) override {
        ++runs;
        seen = request;
        return answer;
    }
};

TEST(NetworkManagerMetered, MeteredWhenAnyDeviceSaysYesOrGuessesYes) {
    struct Case {
        const char* output;
        bool metered;
    };
    // One line that says yes is enough, whatever the other devices say. The field name and the
    // whole value must match, so "yesterday" and another field's "yes" do not count, while a
    // carriage return at the end does no harm.
    const Case cases[] = {
        {"", false},
        {"GENERAL.METERED:no\nGENERAL.METERED:unknown\n", false},
        {"GENERAL.METERED:no (guessed)\n", false},
        {"GENERAL.METERED:yes\n", true},
        {"GENERAL.METERED:unknown\n\nGENERAL.METERED:yes (guessed)\n", true},
        {"GENERAL.METERED:yes (guessed)\r\n", true},
        {"GENERAL.METERED:yesterday\n", false},
        {"OTHER.FIELD:yes\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkManagerMetered::meteredFromOutput(c.output), c.metered) << c.output;
}

TEST(NetworkManagerMetered, AsksTheClientInTheCLocaleAndCountsFailuresAsNotMetered) {
    RecordingLauncher launcher;
    // The path has to exist, or the launcher is not called, as the last check shows. The program
    // itself never runs here.
    NetworkManagerMetered metered(launcher, "/bin/true");
    launcher.answer.status = 0;
    launcher.answer.standardOutput = "GENERAL.METERED:yes\n";
    EXPECT_TRUE(metered.isMetered());
    EXPECT_EQ(launcher.seen.tool, "/bin/true");
    EXPECT_EQ(launcher.seen.arguments,
              (std::vector<std::string>{"-t", "-f", "GENERAL.METERED", "device", "show"}));
    EXPECT_EQ(std::count(launcher.seen.environment.begin(), launcher.seen.environment.end(), "LC_ALL=C"), 1);

    // The output still says yes, so the exit status alone turns the answer to false. The timeout
    // below is tested the same way, with the status back at 0.
    launcher.answer.status = 8; // NetworkManager is not running
    EXPECT_FALSE(metered.isMetered());
    launcher.answer.status = 0;
    launcher.answer.timedOut = true;
    EXPECT_FALSE(metered.isMetered());

    NetworkManagerMetered missing(launcher, "/nonexistent/nmcli");
    const int runs = launcher.runs;
    EXPECT_FALSE(missing.isMetered());
    EXPECT_EQ(launcher.runs, runs) << "no client, no child";
}

} // namespace
} // namespace tarvello

namespace tarvello {
namespace {

TEST(NetworkManagerMetered, CanBeAskedOnlyWithTheClientAndTheDaemonsRuntimeFolder) {
    // One condition changes at a time, and the answer turns true only when the client is
    // executable and the runtime path is a folder.
    testing::TempFolder folder;
    const std::string client = folder.file("nmcli");
    const std::string runtime = folder.file("NetworkManager");
    fileio::writeAtomically(client, "#!/bin/sh\n");
    EXPECT_FALSE(NetworkManagerMetered::canAsk(client, runtime)) << "not executable, no folder";
    ASSERT_EQ(::chmod(client.c_str(), 0755), 0);
    EXPECT_FALSE(NetworkManagerMetered::canAsk(client, runtime)) << "no daemon";
    fileio::writeAtomically(runtime, "");
    EXPECT_FALSE(NetworkManagerMetered::canAsk(client, runtime)) << "a file is no runtime folder";
    std::filesystem::remove(runtime);
    std::filesystem::create_directory(runtime);
    EXPECT_TRUE(NetworkManagerMetered::canAsk(client, runtime));
    EXPECT_FALSE(NetworkManagerMetered::canAsk(folder.file("missing"), runtime)) << "no client";
}

} // namespace
} // namespace tarvello
