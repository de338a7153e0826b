/*
 * Serves canned HTTP answers from one background thread, so a test can fetch bytes over a real
 * socket. The constructor opens the listener and starts the thread; tests then fill the path table
 * with answer() and pass address() to the code under test. The thread takes one client at a time,
 * so an answer that stalls holds back later clients until the server stops. The table is shared
 * under a mutex; the stop flag and the request count are atomic.
 */
#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for transfer tests: it answers each request
// from a table of paths, closes every connection after one answer, and stops when
// destroyed or, at the latest, after its lifetime (so a stuck test cannot leave it
// running).

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarvello::testing {

class LoopbackHttpServer {
  public:
    struct Answer {
        Answer() = default;
        Answer(int status, std::string body, std::vector<std::string> headers = {}, bool sendLength = true)
            : status(status), body(std::move(body)), headers(std::move(headers)), sendLength(sendLength) {}

        int status = 200;
        std::string body;
        std::vector<std::string> headers; // "Name: value"
        bool sendLength = true;           // without it the body ends when the connection closes
        // Send only this many body bytes, then hold the connection open until the server stops.
        long stallAfter = -1;
    };

    explicit LoopbackHttpServer(std::chrono::seconds lifetime = std::chrono::seconds(30)) {
        // A proxy set for the machine must not carry requests to this server.
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, which getsockname reads back below.
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        deadline_ = std::chrono::steady_clock::now() + lifetime;
        // Started last, because serve() reads the listener and the deadline without a lock.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer() {
        stop_ = true;
        // The listener is closed only after the join, since the thread may still poll it.
        thread_.join();
        ::close(listener_);
    }

    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }
    std::string address(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_.load(); }

  private:
    void serve() {
        while (!stop_ && std::chrono::steady_clock::now() < deadline_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            handle(client);
            ::close(client);
        }
    }

    void handle(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        ++requests_;
        // For "GET /m.zip HTTP/1.0" the spaces are at 3 and 10, so the path is the 6 characters
        // from 4 on, "/m.zip". A query string would stay part of the key.
        auto start = request.find(' ');
        auto end = request.find(' ', start + 1);
        const std::string path = request.substr(start + 1, end - start - 1);
        Answer a;
        {
            // The answer is copied under the lock and sent without it, so answer() does not wait
            // for a slow or stalled client.
            std::lock_guard lock(mutex_);
            auto it = answers_.find(path);
            if (it == answers_.end())
                a = Answer(404, "not here");
            else
                a = it->second;
        }
        std::string head = "HTTP/1.0 " + std::to_string(a.status) + " Answer\r\nConnection: close\r\n";
        // States the whole body's size even when stallAfter cuts it: with 100 bytes and a stall
        // after 40, the client waits for 60 that do not come.
        if (a.sendLength) head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        for (const auto& h : a.headers)
            head += h + "\r\n";
        head += "\r\n";
        sendAll(client, head);
        // A negative value sends everything; 0 sends the headers alone and then holds.
        if (a.stallAfter < 0) {
            sendAll(client, a.body);
            return;
        }
        sendAll(client, a.body.substr(0, static_cast<std::size_t>(a.stallAfter)));
        while (!stop_ && std::chrono::steady_clock::now() < deadline_)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    static void sendAll(int client, const std::string& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that hung up into an error return instead of a SIGPIPE that would end the test
            // process.
            ssize_t n = ::send(client, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::thread thread_;
};

} // namespace tarvello::testing
