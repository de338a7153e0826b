#include "Shell/SingleInstance.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvello {

namespace {

// A start sends its request at once and closes; one that has sent no whole request by then
// is given up.
constexpr int clientLimitMs = 1000;

} // namespace

struct SingleInstance::Client {
    std::string received;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> limit;
};

SingleInstance::SingleInstance(std::string socketPath) : path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    for (auto& [fd, client] : clients_) {
        client->notifier.reset();
        ::close(fd);
    }
    notifier_.reset();
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
}

SingleInstance::Claim SingleInstance::claim(const instancerequest::ShowRequest& request) {
    sockaddr_un address;
    if (!instancerequest::socketAddress(path_, address)) return Claim::unavailable;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Claim::unavailable;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 4) == 0) {
            listener_ = fd;
            notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                             [this] { accept(); });
            return Claim::first;
        }
        int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) return Claim::unavailable;
        if (instancerequest::ask(path_, request)) return Claim::another;
        // Nobody listens: the socket of a program that ended. Replace it once.
        ::unlink(path_.c_str());
    }
    return Claim::unavailable;
}

void SingleInstance::accept() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        auto client = std::make_unique<Client>();
        client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(client->notifier.get(), &QSocketNotifier::activated, client->notifier.get(),
                         [this, fd] { read(fd); });
        client->limit = std::make_unique<QTimer>();
        client->limit->setSingleShot(true);
        QObject::connect(client->limit.get(), &QTimer::timeout, client->limit.get(),
                         [this, fd] { drop(fd); });
        client->limit->start(clientLimitMs);
        clients_[fd] = std::move(client);
        // What has already come is read now rather than on the next turn of the event loop.
        read(fd);
    }
}

void SingleInstance::read(int fd) {
    const auto found = clients_.find(fd);
    if (found == clients_.end()) return;
    std::string& received = found->second->received;
    char buffer[512];
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return; // more to come
            drop(fd);
            return;
        }
        if (count == 0) break; // the start has sent all it had
        received.append(buffer, static_cast<std::size_t>(count));
        if (received.size() > instancerequest::maximumSize) {
            drop(fd);
            return;
        }
    }
    const auto request = instancerequest::decode(received);
    drop(fd);
    if (request && onActivate) onActivate(*request);
}

void SingleInstance::drop(int fd) {
    const auto found = clients_.find(fd);
    if (found == clients_.end()) return;
    std::unique_ptr<Client> client = std::move(found->second);
    clients_.erase(found);
    // This may run inside the notifier's or the timer's own signal: they are deleted later,
    // and the notifier stops watching before its descriptor is closed.
    client->notifier->setEnabled(false);
    client->notifier.release()->deleteLater();
    client->limit->stop();
    client->limit.release()->deleteLater();
    ::close(fd);
}

} // namespace tarvello
