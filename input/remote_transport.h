// The Bluetooth stack as the remote-controller driver sees it: an inquiry,
// the two HID channels of one remote, writes, reports with a time-out, and
// the clock the driver's protocol waits run on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace runqrl::input {

struct FoundDevice {
    std::string address;  // "00:1F:32:AB:CD:EF"
    std::string name;     // empty when the device gave none
    bool connected = false;
};

struct TransportEvent {
    enum Kind { kNone, kData, kClosed };
    Kind kind = kNone;
    int link = -1;
    std::vector<uint8_t> bytes;  // one whole report on the interrupt channel
};

// One remote is one link: its control channel (PSM 17), which takes the
// driver's writes, and its interrupt channel (PSM 19), which brings reports.
// Threads: inquiry and open run on the interpreter's thread while no polling
// thread runs; receive runs on one thread at a time; send may run beside a
// receive; close is never called while another thread is inside receive.
class RemoteTransport {
public:
    virtual ~RemoteTransport() = default;

    // Finds devices for at most `seconds`. False, with the reason, when no
    // inquiry can run at all (no adapter, no permission).
    virtual bool inquiry(int seconds, std::vector<FoundDevice>& found, std::string& reason) = 0;
    // Opens both channels of the device; the link, or -1 with the reason.
    virtual int open(const std::string& address, std::string& reason) = 0;
    // Writes one message on the link's control channel.
    virtual bool send(int link, const uint8_t* bytes, size_t n) = 0;
    // The next report from any open link, a link that went away, or kNone
    // after `timeout_ms` (or sooner, after wake()).
    virtual TransportEvent receive(int timeout_ms) = 0;
    // Ends a receive that waits on another thread.
    virtual void wake() = 0;
    virtual void close(int link) = 0;

    // The driver's clock: the protocol's waits (10 ms before a write, 50 ms
    // for the camera) pass here, so a scripted transport runs them in its
    // own time.
    virtual uint64_t now_ms() = 0;
    virtual void sleep_ms(int ms) = 0;
};

// BlueZ: HCI inquiry and L2CAP sockets.
std::unique_ptr<RemoteTransport> make_bluez_transport();

}  // namespace runqrl::input
