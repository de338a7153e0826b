#pragma once
// The one error that the model's download and installation road raises itself. Its
// texts are plain English for logs and tests; the model controller turns each case
// into a message of its own, so the error carries no user-facing text.
// Failures of the file system on the way reach callers as std::system_error or
// std::filesystem::filesystem_error instead.

#include <stdexcept>
#include <string>

namespace tarvello {

class ModelError : public std::runtime_error {
  public:
    enum class Kind {
        badManifest,       // the manifest's address or numbers are unacceptable
        network,           // a transfer failed or the server refused
        installFailed,     // unpacking or recording went wrong
        notSigned,         // the signature is missing, not base64 or not valid
        wrongHost,         // an address's host is not allowed
        sizeMismatch,      // the download does not have the signed size
        hashMismatch,      // the download does not have the signed digest
        notEnoughDiskSpace // less free space than three times the download
    };

    static ModelError badManifest(std::string text) { return {Kind::badManifest, std::move(text)}; }
    static ModelError network(std::string text) { return {Kind::network, std::move(text)}; }
    static ModelError installFailed(std::string text) { return {Kind::installFailed, std::move(text)}; }
    static ModelError notSigned() { return {Kind::notSigned, {}}; }
    static ModelError wrongHost() { return {Kind::wrongHost, {}}; }
    static ModelError sizeMismatch() { return {Kind::sizeMismatch, {}}; }
    static ModelError hashMismatch() { return {Kind::hashMismatch, {}}; }
    static ModelError notEnoughDiskSpace() { return {Kind::notEnoughDiskSpace, {}}; }

    Kind kind() const { return kind_; }
    // The payload text; empty for the cases that carry none.
    const std::string& text() const { return text_; }

    friend bool operator==(const ModelError& a, const ModelError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_;
    }

  private:
    ModelError(Kind kind, std::string text)
        : std::runtime_error(describe(kind, text)), kind_(kind), text_(std::move(text)) {}

    static std::string describe(Kind kind, const std::string& text) {
        static const char* const names[] = {"badManifest",  "network",           "installFailed",
                                            "notSigned",    "wrongHost",         "sizeMismatch",
                                            "hashMismatch", "notEnoughDiskSpace"};
        std::string out = names[static_cast<int>(kind)];
        if (!text.empty()) out += ": " + text;
        return out;
    }

    Kind kind_;
    std::string text_;
};

} // namespace tarvello
