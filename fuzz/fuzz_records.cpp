// Fuzzes what a peer's bytes go through: the split into messages at NULs and
// the record reader. A record that reads as well formed must write out and
// read back as the same record, and applying never trusts the text.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "net/records.h"

using namespace runqrl::net;

namespace {

// Declares a few variables of each kind, as a script would.
struct Sink : VariableSink {
    std::map<std::string, double, std::less<>> numbers;
    std::map<std::string, std::string, std::less<>> texts;
    bool write_int(std::string_view name, int32_t v) override { return put(name == "I" || name == "J", name, v); }
    bool write_float(std::string_view name, double v) override { return put(name == "F", name, v); }
    bool write_element(std::string_view m, long index, double v) override {
        return put(m == "M" && index >= 0 && index <= 10, std::string(m) + std::to_string(index), v);
    }
    bool write_string(std::string_view name, std::string_view v) override {
        if (name != "S") return false;
        texts[std::string(name)] = std::string(v);
        return true;
    }
    bool put(bool declared, std::string_view name, double v) {
        if (declared) numbers[std::string(name)] = v;
        return declared;
    }
};

void check_round_trip(const Record& r) {
    std::string again = format_record(r.sender, r);
    size_t pos = 0;
    Record back;
    bool ok = false;
    if (!next_record(again, pos, back, ok) || !ok || pos != again.size()) std::abort();
    if (back.sender != r.sender || back.type != r.type || back.name != r.name || back.value != r.value ||
        back.index != r.index)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MessageAssembler assembler;
    Sink sink;
    // Fed in two pieces, as a socket may deliver them.
    const size_t cut = size == 0 ? 0 : data[0] % size;
    auto on_message = [&](std::string_view message) {
        if (message.size() >= kMaxMessage || message.find('\0') != std::string_view::npos) std::abort();
        size_t pos = 0;
        Record r;
        bool ok = false;
        while (next_record(message, pos, r, ok))
            if (ok) check_round_trip(r);
        apply_records(message, 2, sink);
    };
    if (assembler.feed(bytes.substr(0, cut), on_message)) assembler.feed(bytes.substr(cut), on_message);
    // The last piece without its NUL is read too: a reader must cope with a cut record.
    apply_records(bytes, 2, sink);
    return 0;
}
