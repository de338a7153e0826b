/*
 * Learns whether a connection is metered by running the command-line client and searching what it
 * prints. isMetered gives the run a time limit and answers false when the client cannot be
 * executed, started or finished in time, or ends with another status than 0. Only then does the
 * text reach meteredFromOutput, which keeps no state and can be used on its own.
 */
#include "Platform/Linux/NetworkManagerMetered.h"

#include "Platform/ChildProcessLauncher.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {

NetworkManagerMetered::NetworkManagerMetered(ChildProcessLauncher& launcher, std::string client)
    : launcher_(launcher), client_(std::move(client)) {}

bool NetworkManagerMetered::isMetered() {
    if (::access(client_.c_str(), X_OK) != 0) return false;
    ChildProcessLauncher::Request request;
    request.tool = client_;
    request.arguments = {"-t", "-f", "GENERAL.METERED", "device", "show"};
    request.environment = ChildProcessLauncher::cLocaleEnvironment();
    request.workingFolder = "/";
    request.timeLimit = 5;
    request.keepBytes = 65536;
    auto result = launcher_.run(request);
    if (result.launchError || result.timedOut || result.status != 0) return false;
    return meteredFromOutput(result.standardOutput);
}

bool NetworkManagerMetered::canAsk(const std::string& client, const std::string& runtimeFolder) {
    struct stat info {};
    return ::access(client.c_str(), X_OK) == 0 && ::stat(runtimeFolder.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

bool NetworkManagerMetered::meteredFromOutput(std::string_view output) {
    constexpr std::string_view prefix = "GENERAL.METERED:";
    while (!output.empty()) {
        auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        // Without a further newline the rest becomes empty, so this last line is still tested and
        // then the loop ends.
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, prefix.size()) != prefix) continue;
        std::string_view value = line.substr(prefix.size());
        // The whole value must match; "no (guessed)" or "unknown" lets the search go on to the
        // next device.
        if (value == "yes" || value == "yes (guessed)") return true;
    }
    return false;
}

MeteredNetwork& MeteredNetwork::system() {
    static NetworkManagerMetered metered(ChildProcessLauncher::system());
    return metered;
}

} // namespace tarvello
