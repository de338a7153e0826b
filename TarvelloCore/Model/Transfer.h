#pragma once
// One GET of an address, with its body handed out piece by piece as it arrives.
// The model road fetches through this interface so that tests can serve file
// addresses or a loopback server of their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace tarvello {

class StopFlag;

class Transfer {
  public:
    struct Request {
        std::string address;
        // Redirects are followed only to https addresses on one of these hosts,
        // checked at every hop; with none, no redirect is followed.
        std::set<std::string> redirectHosts;
        // A body that would grow beyond this many bytes ends the transfer (Outcome::tooLarge).
        std::int64_t maxBytes = 0;
        // Seconds without progress (while connecting or receiving) before the transfer fails.
        long inactivityLimit = 60;
        // Receives every piece of the final response's body; false stops the transfer.
        std::function<bool(std::string_view)> write;
        // Receives the number of body bytes received so far; may be called often.
        std::function<void(std::int64_t)> progress;
        // Polled while the transfer runs; once set, the transfer ends as cancelled.
        const StopFlag* cancel = nullptr;
    };

    struct Outcome {
        long status = 0;          // the final HTTP status; 0 for file addresses
        bool tooLarge = false;    // the body was cut at maxBytes
        bool writeFailed = false; // `write` refused a piece
    };

    virtual ~Transfer() = default;
    // Blocks until the transfer ends. A failed, timed-out or cancelled transfer throws
    // ModelError::network; a redirect to a host that is not allowed throws
    // ModelError::wrongHost.
    virtual Outcome get(const Request& request) = 0;

    // The libcurl transfer of the program.
    static Transfer& system();
};

} // namespace tarvello
