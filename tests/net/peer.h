// Test-side network peers over loopback (plain POSIX sockets, so the runtime's
// own layer is not testing itself) and a runtime started in the background.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/process.h"

namespace runqrl::test {

// A port nobody listens on right now: the system picks it for a socket
// bound to port 0, which is then let go.
inline int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Whether a child process has ended, without reaping it.
inline bool has_ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// One connection. Every wait is bounded: reads give up after `limit_s`.
class Peer {
public:
    Peer() = default;
    ~Peer() { close(); }
    Peer(Peer&& o) noexcept : fd_(o.fd_), pending_(std::move(o.pending_)) { o.fd_ = -1; }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // One try; or, given the server's process, tries until it listens or
    // has ended: how long it takes to start does not decide the outcome.
    bool connect(int port, pid_t server = -1) {
        for (;;) {
            fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port));
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                timeval limit{limit_s, 0};
                ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
                return true;
            }
            ::close(fd_);
            fd_ = -1;
            if (server <= 0 || has_ended(server)) return false;
            std::this_thread::yield();
        }
    }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    bool send_message(std::string_view text) { return send(std::string(text) + '\0'); }
    // The next message without its NUL; none when the connection ended or
    // the wait ran out.
    std::optional<std::string> receive() {
        for (;;) {
            size_t nul = pending_.find('\0');
            if (nul != std::string::npos) {
                std::string m = pending_.substr(0, nul);
                pending_.erase(0, nul + 1);
                return m;
            }
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return std::nullopt;
            pending_.append(buf, static_cast<size_t>(n));
        }
    }
    // True once the other side has closed (all it sent is skipped).
    bool closed_by_peer() {
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }
    static constexpr int limit_s = 20;

private:
    int fd_ = -1;
    std::string pending_;
};

// A record as instances write them.
inline std::string record(int sender, int type, const std::string& name, const std::string& value) {
    return std::to_string(sender) + '\x1e' + std::to_string(type) + '\x1e' + name + '\x1e' + value + '\x1f';
}

// The runtime running a script in the background, output kept in files.
class Background {
public:
    Background(const std::vector<std::string>& argv, const std::filesystem::path& dir) : dir_(dir) {
        std::vector<std::string> full = {"/usr/bin/timeout", "60"};
        full.insert(full.end(), argv.begin(), argv.end());
        std::vector<char*> cargv;
        for (auto& a : full) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, (dir / "bg.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, (dir / "bg.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
        if (posix_spawn(&pid_, cargv[0], &fa, nullptr, cargv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Background() {
        // `timeout` hands the signal on to the runtime, which leaves through
        // its exit path.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    Result wait() {
        Result r;
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        r.out = read_file(dir_ / "bg.out");
        r.err = read_file(dir_ / "bg.err");
        return r;
    }
    pid_t pid() const { return pid_; }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

// A fresh scratch folder per test.
inline std::filesystem::path scratch(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() / ("qrl_net_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace runqrl::test
