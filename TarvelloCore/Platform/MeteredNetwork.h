#pragma once
// Whether the connection the program would use is metered (a phone hotspot, a
// mobile data plan). Where the system cannot be asked, the answer is "not metered",
// so the download setting then has no effect.

namespace tarvello {

class MeteredNetwork {
  public:
    virtual ~MeteredNetwork() = default;
    // May block for a moment; called off the main thread before a transfer starts.
    virtual bool isMetered() = 0;

    // The answer of the system the program runs on.
    static MeteredNetwork& system();
};

// Always "not metered": for systems that cannot tell.
class UnknownMeteredNetwork final : public MeteredNetwork {
  public:
    bool isMetered() override { return false; }
};

} // namespace tarvello
