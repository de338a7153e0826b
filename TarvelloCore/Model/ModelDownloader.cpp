/*
 * Fetches the signed model manifest and installs the model it names. fetchManifest returns only a
 * manifest that passed validate and checkExpectedID, and install repeats both, so it does not
 * depend on where its manifest came from. From there the steps are strictly ordered: disk space,
 * download, size, SHA-256, unpacking into a staging folder, the record, and the handover to the
 * store. Guards delete the downloaded file and the staging folder when a step throws. The system
 * services used on the way can be replaced through Services.
 */
#include "Model/ModelDownloader.h"

#include "Model/ModelArchive.h"
#include "Model/ModelCatalog.h"
#include "Model/ModelError.h"
#include "Model/ModelManifest.h"
#include "Model/Transfer.h"
#include "Model/TransferAddress.h"
#include "Platform/MeteredNetwork.h"
#include "Support/Clock.h"
#include "Support/Concurrency.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "Support/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvello {
namespace fs = std::filesystem;
namespace {

// Stays below the default size limit of ModelArchive, and keeps three times the size far within 64
// bits.
constexpr std::int64_t largestDownload = 1'999'999'999;
constexpr std::int64_t largestManifest = 1'048'576;
constexpr std::size_t digestChunkBytes = 1'048'576;
// Unpacked files may take twice the download on top of it: the disk check asks for three times.
constexpr std::int64_t unpackedAllowanceBytes = 64'000'000;

const char* const notHttps = "the address is not https";
const char* const outOfRange = "numbers or id out of range";

// Changes ASCII letters only, whatever the locale. sha256Hex writes lowercase digits, so a
// manifest with uppercase ones still compares equal.
std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "^[a-z0-9][a-z0-9._-]{0,60}$"
bool isModelIdentifier(const std::string& id) {
    // The longest match is one first character and 60 more, hence 61.
    if (id.empty() || id.size() > 61) return false;
    auto plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!plain(id[0])) return false;
    return std::all_of(id.begin() + 1, id.end(),
                       [&](char c) { return plain(c) || c == '.' || c == '_' || c == '-'; });
}

// One plain file-name component: letters, digits, ".", "_" and "-", but not "." or "..".
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

std::optional<std::int64_t> systemAvailableBytes(const std::string& folder) {
    std::error_code error;
    auto space = fs::space(folder, error);
    // fs::space uses the largest unsigned value for "unknown". Both that and an error give
    // nothing, which checkDiskSpace takes as no objection.
    if (error || space.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(std::min<std::uintmax_t>(space.available, INT64_MAX));
}

// Deletes a path on every way out; a failure to delete is ignored.
struct RemoveOnExit {
    std::string path;
    ~RemoveOnExit() {
        if (path.empty()) return;
        std::error_code error;
        fs::remove_all(path, error);
    }
};

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::system_error systemError(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

} // namespace

ModelDownloader::ModelDownloader(ModelStore store, Ed25519PublicKey publicKey,
                                 std::set<std::string> allowedHosts)
    : ModelDownloader(std::move(store), std::move(publicKey), std::move(allowedHosts), Services{}) {}

ModelDownloader::ModelDownloader(ModelStore store, Ed25519PublicKey publicKey,
                                 std::set<std::string> allowedHosts, Services services)
    : store_(std::move(store)), publicKey_(std::move(publicKey)), allowedHosts_(std::move(allowedHosts)),
      services_(std::move(services)) {
    // Services the caller left empty are filled with the system's. The clock and the random source
    // are static because services_ keeps only pointers, which must stay valid as long as any
    // downloader.
    static SystemClock systemClock;
    if (!services_.transfer) services_.transfer = &Transfer::system();
    if (!services_.meteredNetwork) services_.meteredNetwork = &MeteredNetwork::system();
    if (!services_.availableBytes) services_.availableBytes = systemAvailableBytes;
    if (!services_.clock) services_.clock = &systemClock;
    // The system source keeps no state, so one instance serves every thread.
    static SystemRandomSource systemRandom;
    if (!services_.random) services_.random = &systemRandom;
    if (services_.expectedModelID.empty()) services_.expectedModelID = std::string(ModelCatalog::modelID);
    // One downloader exists per controller, made before any installation can start: a
    // staging folder found now belongs to an installation that was interrupted.
    store_.sweepLeftovers();
}

void ModelDownloader::validate(const ModelManifest& manifest) const {
    // The signature comes first, so an unsigned manifest is reported as such whatever else is
    // wrong with it.
    if (!manifest.isSigned(publicKey_)) throw ModelError::notSigned();
    auto address = TransferAddress::parse(manifest.url);
    if (!address || !(address->isHttps() || address->isFile())) throw ModelError::badManifest(notHttps);
    // Hosts must match an entry of the set exactly; a file address has no host to compare and
    // skips this test.
    if (!address->isFile() && !allowedHosts_.count(address->host)) throw ModelError::wrongHost();
    // The lower bound of 1 also keeps the progress calculation from dividing by zero. 64 is the
    // length of a SHA-256 in hex digits; the digits themselves are settled by the comparison in
    // install.
    if (manifest.sizeBytes < 1 || manifest.sizeBytes > largestDownload || manifest.sha256.size() != 64 ||
        !isModelIdentifier(manifest.id))
        throw ModelError::badManifest(outOfRange);
}

void ModelDownloader::checkExpectedID(const ModelManifest& manifest) const {
    // Another identifier would install into a folder that nothing loads or removes.
    if (manifest.id != services_.expectedModelID) throw ModelError::badManifest(outOfRange);
}

void ModelDownloader::refuseMeteredNetwork() const {
    if (!allowsExpensiveNetwork() && services_.meteredNetwork->isMetered())
        throw ModelError::network("the connection is metered");
}

ModelManifest ModelDownloader::fetchManifest(const std::string& address, const StopFlag* cancel) const {
    try {
        auto parsed = TransferAddress::parse(address);
        const bool isFile = parsed && parsed->isFile();
        // An address that cannot be parsed counts as an empty host and so normally ends here as a
        // wrong host. The next test still covers a set that contains the empty name, and makes
        // sure `parsed` holds a value further down.
        if (!isFile && !allowedHosts_.count(parsed ? parsed->host : std::string()))
            throw ModelError::wrongHost();
        if (!parsed) throw ModelError::network("the manifest address could not be read");
        if (!isFile) refuseMeteredNetwork();
        std::string body;
        Transfer::Request request;
        request.address = parsed->text;
        request.redirectHosts = allowedHosts_;
        request.maxBytes = largestManifest;
        request.cancel = cancel;
        request.write = [&](std::string_view piece) {
            body.append(piece);
            return true;
        };
        // Whatever body arrives is read, whatever the status: a signed manifest is a
        // signed manifest, and anything else fails to read or to verify.
        auto outcome = services_.transfer->get(request);
        // Tested before the body is read, so an oversized manifest is reported as too large rather
        // than as unreadable.
        if (outcome.tooLarge) throw ModelError::network("the manifest is larger than 1 MiB");
        auto read = ModelManifest::read(body);
        if (auto* unreadable = std::get_if<ModelManifest::Unreadable>(&read))
            throw ModelError::network(unreadable->description);
        auto manifest = std::get<ModelManifest>(std::move(read));
        validate(manifest);
        checkExpectedID(manifest);
        return manifest;
    } catch (const ModelError&) {
        // A ModelError keeps its own kind; other standard exceptions become network errors that
        // carry their text.
        throw;
    } catch (const std::exception& error) {
        throw ModelError::network(error.what());
    }
}

void ModelDownloader::checkDiskSpace(std::int64_t needed) const {
    // Asks about the parent folder because the store's root may not exist yet: it is created only
    // in download, after this check.
    auto available = services_.availableBytes(paths::parent(store_.root()));
    if (available && *available < needed) throw ModelError::notEnoughDiskSpace();
}

std::string ModelDownloader::sha256Hex(const std::string& path) {
    Descriptor file{fileio::openRegularFile(path)};
    if (file.fd < 0) throw systemError("cannot open " + path);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> sha256(EVP_MD_fetch(nullptr, "SHA256", nullptr),
                                                           EVP_MD_free);
    if (!context || !sha256 || EVP_DigestInit_ex(context.get(), sha256.get(), nullptr) != 1)
        throw std::system_error(std::make_error_code(std::errc::not_supported), "SHA-256 is not available");
    std::vector<unsigned char> chunk(digestChunkBytes);
    // Reads in pieces of 1 MiB, so memory use does not grow with the file. An interrupted read is
    // repeated, and 0 marks the end.
    for (;;) {
        ssize_t n = ::read(file.fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw systemError("cannot read " + path);
        if (n == 0) break;
        EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte gives two digits, the upper four bits first: 0xAF becomes "af".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

void ModelDownloader::unzip(const std::string& archive, const std::string& destination,
                            std::int64_t maxUnpackedBytes) {
    try {
        ModelArchive::Limits limits;
        // Only the total is tightened to the caller's figure; the entry count, directory and
        // archive limits keep their defaults. open() finishes its checks before extract writes the
        // first file.
        limits.maxTotalBytes = maxUnpackedBytes;
        ModelArchive::open(archive, limits).extract(destination);
    } catch (const ModelArchive::Refusal& refusal) {
        throw ModelError::installFailed(refusal.escapes ? "the archive contained a path outside its folder"
                                                        : "the archive could not be unpacked");
    }
}

std::string ModelDownloader::download(const ModelManifest& manifest,
                                      const std::function<void(double)>& progress,
                                      const StopFlag* cancel) const {
    // Used without a test, so the manifest must have passed validate, as install sees to before
    // calling.
    auto address = TransferAddress::parse(manifest.url);
    if (!address->isFile()) refuseMeteredNetwork();

    // The download lands beside the models rather than in a temporary folder that may be
    // a small memory file system; a leftover is swept with the staging folders.
    if (auto problem = fileio::createFolders(store_.root()))
        throw std::system_error(std::make_error_code(std::errc::io_error), *problem);
    const std::string path = paths::join(store_.root(), std::string(ModelStore::downloadPrefix) +
                                                            Uuid::random(*services_.random).text());
    // A fresh random name with O_EXCL means that the file is new and belongs to this download;
    // mode 0600 keeps it to the current user.
    Descriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0) throw systemError("cannot create " + path);
    // Armed only after the file was created here, so a failed open never deletes something that
    // was already at that path.
    RemoveOnExit removeUnlessReturned{path};

    Transfer::Request request;
    request.address = address->text;
    request.redirectHosts = allowedHosts_;
    // The manifest's size is the limit, so a transfer going beyond it is reported as a size
    // mismatch.
    request.maxBytes = manifest.sizeBytes;
    request.cancel = cancel;
    request.write = [&](std::string_view piece) {
        const char* data = piece.data();
        std::size_t left = piece.size();
        // Repeats until the whole piece is on disk, since write() may take only part of it. False
        // tells the transfer that the piece could not be stored.
        while (left > 0) {
            ssize_t n = ::write(file.fd, data, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    };
    request.progress = [&](std::int64_t received) {
        // Held at 0.99 because checking and unpacking still follow; install reports 1.0 itself.
        // For a size of 200, 50 bytes give 0.25 and all 200 give 0.99.
        if (progress)
            progress(std::min(0.99, static_cast<double>(received) / static_cast<double>(manifest.sizeBytes)));
    };
    auto outcome = services_.transfer->get(request);
    // 0 is no HTTP status and passes. Otherwise 200 to 299 is required, so a 404 page is not kept
    // as a model.
    if (outcome.status != 0 && (outcome.status < 200 || outcome.status > 299))
        throw ModelError::network("the server answered " + std::to_string(outcome.status));
    if (outcome.tooLarge) throw ModelError::sizeMismatch();
    if (outcome.writeFailed) throw ModelError::network("the download could not be written to disk");
    // A write error may show only at close, so this has to succeed before the path is returned.
    // The number is then cleared so that the Descriptor does not close it again.
    if (::close(file.fd) != 0) {
        file.fd = -1;
        throw ModelError::network("the download could not be written to disk");
    }
    file.fd = -1;
    // From here on deleting the file is the caller's duty; install puts the returned path straight
    // into a guard of its own.
    removeUnlessReturned.path.clear();
    return path;
}

ModelStore::Installed ModelDownloader::install(const ModelManifest& manifest,
                                               const std::function<void(double)>& progress,
                                               const StopFlag* cancel) const {
    validate(manifest);
    checkExpectedID(manifest);
    // One share is for the download and two for the unpacked files: a model of 100,000,000 bytes
    // needs 300,000,000 free.
    checkDiskSpace(3 * manifest.sizeBytes);

    RemoveOnExit downloaded{download(manifest, progress, cancel)};

    struct stat st;
    // Finds a download that ended early, before time is spent on hashing it.
    if (::stat(downloaded.path.c_str(), &st) != 0 || st.st_size != manifest.sizeBytes)
        throw ModelError::sizeMismatch();
    // Nothing is unpacked or moved until the digest matches the manifest.
    if (sha256Hex(downloaded.path) != lowercased(manifest.sha256)) throw ModelError::hashMismatch();

    const std::string staging = paths::join(store_.root(), std::string(ModelStore::stagingPrefix) +
                                                               Uuid::random(*services_.random).text());
    const std::string stagingPayload = paths::join(staging, ModelStore::payloadName);
    // Set before the folders are created, so a creation that fails halfway is cleaned up as well.
    RemoveOnExit removeStaging{staging};
    if (auto problem = fileio::createFolders(stagingPayload, 0755))
        throw std::system_error(std::make_error_code(std::errc::io_error), *problem);

    auto address = TransferAddress::parse(manifest.url);
    const std::string name = address->lastPathComponent();
    if (paths::lowercasedExtension(name) == "zip") {
        // For a download of 100,000,000 bytes the unpacked total may reach 264,000,000; the fixed
        // part leaves room for small archives that pack well.
        unzip(downloaded.path, stagingPayload, 2 * manifest.sizeBytes + unpackedAllowanceBytes);
    } else {
        // The name comes from the unsigned part of the manifest: only a plain name may land.
        if (!isPlainFileName(name))
            throw ModelError::installFailed("the download's file name is not a plain name");
        // The download and the staging folder both lie under the store's root, so a rename is
        // enough and the bytes are not copied. The cleared path then leaves the guard nothing to
        // delete.
        fs::rename(downloaded.path, paths::join(stagingPayload, name));
        downloaded.path.clear();
    }
    // Written before the handover, so the folder already has its record when the store receives
    // it.
    ModelStore::writeRecord(staging, manifest, services_.clock->now());

    store_.replace(manifest.id, staging,
                   std::string(ModelStore::stagingPrefix) + Uuid::random(*services_.random).text());
    // Reached only when replace did not throw; after a failure the guard is still armed and
    // deletes the staging folder.
    removeStaging.path.clear();

    if (progress) progress(1.0);
    // The result is read back from the store instead of being built from the manifest, so an
    // installation whose record cannot be read is reported as failed.
    auto record = store_.installed(manifest.id);
    if (!record) throw ModelError::installFailed("the record could not be read back");
    return *record;
}

} // namespace tarvello
