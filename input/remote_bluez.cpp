// The remote transport on BlueZ: an HCI inquiry with name requests, and the
// two HID L2CAP channels of each remote as sockets watched with poll().
#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/l2cap.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "input/remote_transport.h"

namespace runqrl::input {

namespace {

constexpr uint16_t kControlPsm = 17;
constexpr uint16_t kInterruptPsm = 19;
// Each of the two channels may wait this long, so a remote that does not answer can hold open()
// for up to ten seconds.
constexpr int kConnectTimeoutMs = 5000;
// This is the limit for each name request. The deadline check in inquiry() only stops new requests
// from starting, so the last one can run up to this long past the caller's time.
constexpr int kNameTimeoutMs = 2000;
// An inquiry runs in units of 1.28 seconds; the names are asked for after it.
constexpr int kInquiryUnits = 8;

std::string errno_text(int err) { return std::strerror(err); }

// The adapter's handle, closed on every path out of the inquiry.
struct HciDevice {
    int fd = -1;
    ~HciDevice() {
        if (fd >= 0) hci_close_dev(fd);
    }
};

// Asks the adapter, through HCIGETCONNINFO, for its ACL link to this address. The ioctl succeeds
// only while such a link exists, so success alone is the answer and the returned info is never
// read.
bool already_connected(int dd, const bdaddr_t& address) {
    // The request is followed in the same zeroed buffer by room for the connection info the kernel
    // writes back, and the buffer is aligned for the request struct.
    alignas(hci_conn_info_req) unsigned char buf[sizeof(hci_conn_info_req) + sizeof(hci_conn_info)] = {};
    auto* req = reinterpret_cast<hci_conn_info_req*>(buf);
    bacpy(&req->bdaddr, &address);
    req->type = ACL_LINK;
    return ioctl(dd, HCIGETCONNINFO, req) == 0;
}

// A connected L2CAP socket to the PSM, or -1 with errno set.
int connect_channel(const bdaddr_t& address, uint16_t psm) {
    // The socket is non-blocking, so connect() returns EINPROGRESS at once and the wait below is
    // bounded by kConnectTimeoutMs.
    const int fd = socket(AF_BLUETOOTH, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, BTPROTO_L2CAP);
    if (fd < 0) return -1;
    sockaddr_l2 addr = {};
    addr.l2_family = AF_BLUETOOTH;
    addr.l2_psm = htobs(psm);
    bacpy(&addr.l2_bdaddr, &address);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) {
            // errno is saved because close() may overwrite it, and callers turn it into the reason
            // text.
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
        pollfd p = {fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        // A poll result of 0 (time-out) and one of -1 both count as ETIMEDOUT. A writable socket
        // still needs SO_ERROR to tell a finished connect from a failed one.
        if (poll(&p, 1, kConnectTimeoutMs) != 1) err = ETIMEDOUT;
        else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) {
            ::close(fd);
            errno = err;
            return -1;
        }
    }
    // The descriptor is returned still non-blocking; receive() reads with MSG_DONTWAIT either way.
    return fd;
}

// Keeps the open links in a map keyed by id and guarded by lock_, plus an eventfd that wake()
// writes and receive() polls beside every channel.
class BluezTransport : public RemoteTransport {
public:
    // If eventfd fails, wake_fd_ is -1. poll() ignores negative descriptors, so wake() then has no
    // effect on a waiting receive().
    BluezTransport() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~BluezTransport() override {
        for (auto& [id, link] : links_) close_fds(link);
        if (wake_fd_ >= 0) ::close(wake_fd_);
    }

    bool inquiry(int seconds, std::vector<FoundDevice>& found, std::string& reason) override {
        // hci_get_route(nullptr) picks the first available local adapter; a negative id means none
        // is up.
        const int dev_id = hci_get_route(nullptr);
        if (dev_id < 0) {
            reason = "no Bluetooth adapter found, or it is switched off";
            return false;
        }
        HciDevice dev;
        dev.fd = hci_open_dev(dev_id);
        if (dev.fd < 0) {
            reason = "can't open the Bluetooth adapter: " + errno_text(errno);
            return false;
        }
        // The deadline starts before the inquiry, which itself takes 8 × 1.28 = 10.24 s. With
        // seconds = 12 about 1.76 s remain, enough for one name request to start; with seconds ≤
        // 10 no name is asked for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        inquiry_info* info = nullptr;
        // At most 255 responses are taken. The library allocates info, which bt_free releases
        // below, and IREQ_CACHE_FLUSH drops cached results so only devices answering now are
        // listed.
        const int n = hci_inquiry(dev_id, kInquiryUnits, 255, nullptr, &info, IREQ_CACHE_FLUSH);
        if (n < 0) {
            reason = "Bluetooth inquiry failed: " + errno_text(errno);
            return false;
        }
        for (int i = 0; i < n; ++i) {
            FoundDevice d;
            // Holds the 17 characters of xx:xx:xx:xx:xx:xx plus the terminator.
            char text[19] = {};
            ba2str(&info[i].bdaddr, text);
            d.address = text;
            d.connected = already_connected(dev.fd, info[i].bdaddr);
            // Names are asked one by one; whatever is left when the time is
            // up stays nameless and is skipped.
            char name[249] = {};
            // Only sizeof name - 1 bytes are requested, so the last byte stays zero and the name
            // is always terminated.
            if (std::chrono::steady_clock::now() < deadline &&
                hci_read_remote_name(dev.fd, &info[i].bdaddr, sizeof name - 1, name, kNameTimeoutMs) == 0)
                d.name = name;
            found.push_back(std::move(d));
        }
        bt_free(info);
        return true;
    }

    // Both channels must connect, control first. On any failure nothing is kept and -1 is
    // returned.
    int open(const std::string& address, std::string& reason) override {
        bdaddr_t addr;
        if (str2ba(address.c_str(), &addr) != 0) {
            reason = "bad Bluetooth address " + address;
            return -1;
        }
        Link link;
        link.control = connect_channel(addr, kControlPsm);
        if (link.control < 0) {
            reason = "can't open the control channel: " + errno_text(errno);
            return -1;
        }
        link.interrupt = connect_channel(addr, kInterruptPsm);
        if (link.interrupt < 0) {
            reason = "can't open the interrupt channel: " + errno_text(errno);
            ::close(link.control);
            return -1;
        }
        // The lock is taken only to publish the link, so the connects, which can take up to ten
        // seconds, never block send() or close().
        std::lock_guard<std::mutex> g(lock_);
        // Ids only grow and are not handed out again after close().
        const int id = next_id_++;
        links_[id] = link;
        return id;
    }

    // Holding lock_ keeps close() from closing the descriptor while the write uses it.
    bool send(int id, const uint8_t* bytes, size_t n) override {
        std::lock_guard<std::mutex> g(lock_);
        auto it = links_.find(id);
        if (it == links_.end()) return false;
        // MSG_NOSIGNAL turns a dropped link into a failed send instead of SIGPIPE. Success means
        // the whole message went out as one packet.
        return ::send(it->second.control, bytes, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
    }

    TransportEvent receive(int timeout_ms) override {
        // fds holds the eventfd first, then for each link k its interrupt channel at 1 + 2k and
        // its control channel at 2 + 2k; ids[k] names that link.
        std::vector<pollfd> fds;
        std::vector<int> ids;
        fds.push_back({wake_fd_, POLLIN, 0});
        {
            // The descriptors are copied under the lock and polled without it, so send() is not
            // held up while receive() waits.
            std::lock_guard<std::mutex> g(lock_);
            for (const auto& [id, link] : links_) {
                fds.push_back({link.interrupt, POLLIN, 0});
                fds.push_back({link.control, POLLIN, 0});
                ids.push_back(id);
            }
        }
        // A time-out and a poll error both return an empty kNone event.
        if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return {};
        // A wake takes priority over pending reports. The 8-byte read resets the eventfd counter,
        // so several wake() calls made before this point end just one receive.
        if (fds[0].revents != 0) {
            uint64_t count;
            [[maybe_unused]] ssize_t got = read(wake_fd_, &count, sizeof count);
            return {};
        }
        // Start past the link served last, so that one busy remote cannot
        // starve the others.
        const size_t links = ids.size();
        for (size_t step = 0; step < links; ++step) {
            // For example, with three links and start_ = 2 the order is 2, 0, 1, and data from
            // link 0 sets start_ to 1. start_ can exceed the link count after links close, which
            // the modulo absorbs.
            const size_t k = (start_ + step) % links;
            const pollfd& in = fds[1 + 2 * k];
            const pollfd& control = fds[2 + 2 * k];
            TransportEvent ev;
            ev.link = ids[k];
            // The control channel is drained before the hang-up check, so a pending handshake does
            // not make the next poll() return at once.
            if (control.revents & POLLIN) {
                // Handshakes answering our writes; nothing in them is used.
                uint8_t skip[64];
                [[maybe_unused]] ssize_t got = recv(control.fd, skip, sizeof skip, MSG_DONTWAIT);
            }
            // A hang-up or error on either channel reports the link as closed. The link stays in
            // links_ until close(id) is called.
            if ((in.revents | control.revents) & (POLLHUP | POLLERR | POLLNVAL)) {
                ev.kind = TransportEvent::kClosed;
            } else if (in.revents & POLLIN) {
                uint8_t buf[64];
                // Each recv takes one packet, and on this SEQPACKET socket a report longer than 64
                // bytes is cut to 64.
                const ssize_t got = recv(in.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (got > 0) {
                    ev.kind = TransportEvent::kData;
                    ev.bytes.assign(buf, buf + got);
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    ev.kind = TransportEvent::kClosed;
                }
            }
            if (ev.kind != TransportEvent::kNone) {
                start_ = k + 1;
                return ev;
            }
        }
        // This is reached when the ready descriptors carried only handshakes or retryable reads;
        // the caller gets kNone, as after a time-out.
        return {};
    }

    // Adds 1 to the eventfd counter, which makes it readable for the poll in receive().
    void wake() override {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t put = write(wake_fd_, &one, sizeof one);
    }

    // An unknown or already closed id is ignored.
    void close(int id) override {
        std::lock_guard<std::mutex> g(lock_);
        auto it = links_.find(id);
        if (it == links_.end()) return;
        close_fds(it->second);
        links_.erase(it);
    }

    uint64_t now_ms() override {
        using namespace std::chrono;
        // steady_clock never goes back, but its epoch is unspecified, so only differences between
        // two readings mean anything.
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    void sleep_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    struct Link {
        int control = -1, interrupt = -1;
    };
    // Resetting the link to -1 afterwards makes a second call do nothing.
    static void close_fds(Link& link) {
        if (link.interrupt >= 0) ::close(link.interrupt);
        if (link.control >= 0) ::close(link.control);
        link = {};
    }

    std::mutex lock_;
    std::map<int, Link> links_;
    int next_id_ = 0;
    size_t start_ = 0;  // touched by the receiving thread only
    int wake_fd_;
};

}  // namespace

std::unique_ptr<RemoteTransport> make_bluez_transport() { return std::make_unique<BluezTransport>(); }

}  // namespace runqrl::input
