// A scripted remote transport: devices that answer the inquiry, reports
// queued per remote and delivered once its channels are open, and a log of
// everything the driver writes. Time is its own: sleeps and time-outs only
// advance its clock.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "input/remote_transport.h"

namespace runqrl::input::test {

using Bytes = std::vector<uint8_t>;

class FakeTransport : public RemoteTransport {
public:
    std::vector<FoundDevice> devices;
    std::string no_inquiry;         // non-empty: the inquiry fails with this reason
    std::set<std::string> refused;  // addresses whose channels do not open

    // Queues a report from the remote at `address`.
    void report(const std::string& address, Bytes bytes) { push(address, TransportEvent::kData, std::move(bytes)); }
    // Queues the remote's channels going away.
    void drop(const std::string& address) { push(address, TransportEvent::kClosed, {}); }

    // Waits until every deliverable event has been handed over and handled
    // (the driver has asked for the next one). False after a few seconds.
    bool wait_handled() {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(5), [&] { return !deliverable() && receives_ > delivered_at_; });
    }

    // The messages written to the remote at `address`, in order.
    std::vector<Bytes> sent_to(const std::string& address) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<Bytes> out;
        auto it = links_.find(address);
        if (it == links_.end()) return out;
        for (const auto& [link, bytes] : sent_)
            if (link == it->second) out.push_back(bytes);
        return out;
    }
    void clear_sent() {
        std::lock_guard<std::mutex> g(m_);
        sent_.clear();
    }
    bool is_open(const std::string& address) {
        std::lock_guard<std::mutex> g(m_);
        auto it = links_.find(address);
        return it != links_.end() && open_.count(it->second) != 0;
    }
    int open_count() {
        std::lock_guard<std::mutex> g(m_);
        return static_cast<int>(open_.size());
    }

    bool inquiry(int, std::vector<FoundDevice>& found, std::string& reason) override {
        if (!no_inquiry.empty()) {
            reason = no_inquiry;
            return false;
        }
        found = devices;
        return true;
    }
    int open(const std::string& address, std::string& reason) override {
        std::lock_guard<std::mutex> g(m_);
        if (refused.count(address) != 0) {
            reason = "refused";
            return -1;
        }
        const int link = next_link_++;
        links_[address] = link;
        open_.insert(link);
        cv_.notify_all();
        return link;
    }
    bool send(int link, const uint8_t* bytes, size_t n) override {
        std::lock_guard<std::mutex> g(m_);
        if (open_.count(link) == 0) return false;
        sent_.emplace_back(link, Bytes(bytes, bytes + n));
        return true;
    }
    TransportEvent receive(int timeout_ms) override {
        std::unique_lock<std::mutex> g(m_);
        ++receives_;
        cv_.notify_all();
        cv_.wait_for(g, std::chrono::milliseconds(2), [&] { return woken_ || deliverable(); });
        if (woken_ || !deliverable()) {
            woken_ = false;
            clock_ += static_cast<uint64_t>(timeout_ms);
            return {};
        }
        auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Entry& e) { return links_.count(e.address); });
        TransportEvent ev = std::move(it->event);
        ev.link = links_[it->address];
        queue_.erase(it);
        delivered_at_ = receives_;
        return ev;
    }
    void wake() override {
        std::lock_guard<std::mutex> g(m_);
        woken_ = true;
        cv_.notify_all();
    }
    void close(int link) override {
        std::lock_guard<std::mutex> g(m_);
        open_.erase(link);
    }
    uint64_t now_ms() override { return clock_; }
    void sleep_ms(int ms) override { clock_ += static_cast<uint64_t>(ms); }

private:
    struct Entry {
        std::string address;
        TransportEvent event;
    };
    void push(const std::string& address, TransportEvent::Kind kind, Bytes bytes) {
        std::lock_guard<std::mutex> g(m_);
        Entry e{address, {}};
        e.event.kind = kind;
        e.event.bytes = std::move(bytes);
        queue_.push_back(std::move(e));
        cv_.notify_all();
    }
    // An event waits until its remote has been opened.
    bool deliverable() const {
        return std::any_of(queue_.begin(), queue_.end(), [&](const Entry& e) { return links_.count(e.address); });
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Entry> queue_;
    std::map<std::string, int> links_;  // the last link opened to each address
    std::set<int> open_;
    std::vector<std::pair<int, Bytes>> sent_;
    int next_link_ = 0;
    long receives_ = 0, delivered_at_ = 0;
    bool woken_ = false;
    std::atomic<uint64_t> clock_{0};
};

// A remote's name, so that a device answers as a remote.
inline FoundDevice remote_at(const std::string& address) { return {address, "Nintendo RVL-CNT-01", false}; }

}  // namespace runqrl::input::test
