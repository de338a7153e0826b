#pragma once
// An Ed25519 public key (the raw 32 bytes) and the check of a signature made with
// its private half.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvello {

class Ed25519PublicKey {
  public:
    static constexpr std::size_t byteCount = 32;

    // Nothing unless `raw` holds exactly 32 bytes that the crypto library takes as a key.
    static std::optional<Ed25519PublicKey> fromRaw(std::string_view raw);

    // True when `signature` (64 raw bytes) is a valid signature of `message`.
    bool verifies(std::string_view message, std::string_view signature) const;

    const std::array<std::uint8_t, byteCount>& bytes() const { return bytes_; }
    friend bool operator==(const Ed25519PublicKey&, const Ed25519PublicKey&) = default;

  private:
    explicit Ed25519PublicKey(const std::array<std::uint8_t, byteCount>& bytes) : bytes_(bytes) {}
    std::array<std::uint8_t, byteCount> bytes_{};
};

} // namespace tarvello
