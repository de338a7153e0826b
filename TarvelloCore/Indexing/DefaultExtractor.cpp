#include "Indexing/DefaultExtractor.h"

#include "Indexing/OfficeText.h"
#include "Indexing/PdfText.h"
#include "Indexing/RtfText.h"
#include "Query/FileKind.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <algorithm>
#include <string_view>

namespace tarvello {
namespace {

// Up to `count` bytes from the start of a regular file; nothing when it cannot be opened or read.
std::optional<std::string> readStart(const std::string& path, std::int64_t count) {
    return fileio::readRegularFileStart(path, static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
}

std::optional<std::string> plainTextFile(const std::string& path, std::int64_t maxBytes) {
    auto bytes = readStart(path, maxBytes);
    if (!bytes || bytes->empty()) return std::nullopt;
    if (bytes->find('\0') != std::string::npos) return std::nullopt; // binary
    std::string_view view(*bytes);
    for (std::size_t cut = 0; cut <= 3 && cut < view.size(); ++cut) {
        std::string_view candidate = view.substr(0, view.size() - cut);
        if (text::isValidUtf8(candidate)) return std::string(candidate);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> DefaultExtractor::text(const std::string& path, const std::string& extension,
                                                  std::int64_t size) const {
    const std::string ext = text::lower(extension);
    if (isSecretFile(paths::lastComponent(path), ext)) return std::nullopt;

    if (ext == "pdf") {
        if (size > maxPdfSize) return std::nullopt;
        return PdfText::text(path, maxBytes);
    }
    if (OfficeText::extensions().count(ext))
        return OfficeText::text(path, ext, maxBytes, maxOfficeSize, size);
    if (ext == "rtf" && size <= maxFileSize) {
        // The file is read whole, so a file that grew past the limit since the walk is cut there.
        auto data = readStart(path, maxFileSize + 1);
        if (!data || static_cast<std::int64_t>(data->size()) > maxFileSize) return std::nullopt;
        auto plain = RtfText::plainText(*data);
        if (!plain) return std::nullopt;
        return text::graphemePrefix(*plain, static_cast<std::size_t>(std::max<std::int64_t>(maxBytes, 0)));
    }
    if (textExtensions().count(ext) && size <= maxFileSize) return plainTextFile(path, maxBytes);
    return std::nullopt;
}

bool DefaultExtractor::isSecretFile(const std::string& fileName, const std::string& extension) {
    static const std::set<std::string> secretExtensions = {
        "env",      "pem",      "key", "p12", "p8",  "pfx",  "kdbx",   "tfvars", "tfstate",
        "keychain", "keystore", "jks", "asc", "gpg", "ovpn", "pgpass", "pypirc",
    };
    static const std::set<std::string> secretNames = {".pgpass", ".pypirc", ".npmrc", ".dockercfg",
                                                      ".git-credentials"};
    static const std::string_view secretWords[] = {
        "password", "passwd",  "secret",    "credential", "private-key",  "privatekey",   "apikey",
        "api_key",  "api-key", "api-token", "api_token",  "access-token", "access_token",
    };
    const std::string name = text::lower(fileName);
    const std::string ext = text::lower(extension);
    if (secretExtensions.count(ext)) return true;
    if (secretNames.count(name)) return true;
    if (name.rfind(".env", 0) == 0) return true;
    if (name == ".netrc" || name.rfind("id_rsa", 0) == 0 || name.rfind("id_ed25519", 0) == 0) return true;
    if (name.find("secretar") != std::string::npos) return false;
    for (auto word : secretWords)
        if (name.find(word) != std::string::npos) return true;
    return false;
}

const std::set<std::string>& DefaultExtractor::textExtensions() {
    static const std::set<std::string> extensions = [] {
        std::set<std::string> set;
        const auto& kinds = fileKind::extensions();
        for (FileKind kind : {FileKind::text, FileKind::code}) {
            auto it = kinds.find(kind);
            if (it != kinds.end()) set.insert(it->second.begin(), it->second.end());
        }
        for (const char* more :
             {"csv", "tsv", "tex", "bib", "rst", "ini", "cfg", "conf", "env", "gitignore", "readme"})
            set.insert(more);
        return set;
    }();
    return extensions;
}

} // namespace tarvello
