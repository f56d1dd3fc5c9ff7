// Variable records as they travel between instances: formatting, and a
// reader that takes nothing on trust from the peer that sent them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace runqrl::net {

// A field ends with kFieldEnd, a record with kRecordEnd; neither may occur
// inside a name or a value.
constexpr char kFieldEnd = 30;
constexpr char kRecordEnd = 31;
// Longest message, its terminating NUL included.
constexpr size_t kMaxMessage = 16384;

enum RecordType : int { kInt = 1, kFloat = 2, kElement = 3, kString = 4 };

// One record whose shape checked out: a decimal sender, a known type, a
// non-empty name (for an element, a name and a decimal index), and a value
// of the type's form. Views into the message.
struct Record {
    int sender = 0;
    int type = 0;
    std::string_view name;  // as written; for an element "NAME[INDEX]"
    std::string_view base;  // an element's MATRIX name, else the name
    long index = -1;        // an element's index
    std::string_view value;
    int32_t int_value = 0;
    double number = 0;  // FLOAT and element values
};

// A FLOAT's value as records carry it: "%f".
std::string float_text(double v);
// An element's name as records carry it: "NAME[INDEX]".
std::string element_name(std::string_view matrix, long index);

std::string format_int_record(int sender, std::string_view name, int32_t value);
std::string format_float_record(int sender, std::string_view name, double value);
std::string format_element_record(int sender, std::string_view matrix, long index, double value);
std::string format_string_record(int sender, std::string_view name, std::string_view value);
// A record written again with another sender (a server relays what it read).
std::string format_record(int sender, const Record& r);

// Reads the next record of `text` from `pos`. Stray "z" letters before a
// record are passed over. Returns false when no complete record is left;
// otherwise `pos` moves past the record and `ok` tells whether it was well
// formed (a malformed one is passed over whole, up to its end byte).
bool next_record(std::string_view text, size_t& pos, Record& out, bool& ok);

// Collects a connection's bytes into whole messages, each ended by a NUL.
class MessageAssembler {
public:
    // Hands each message completed by `bytes` to `done` (without its NUL).
    // False once a message grows past kMaxMessage: the sender is broken or
    // hostile and its connection is to be dropped.
    template <class F>
    bool feed(std::string_view bytes, F&& done) {
        while (!bytes.empty()) {
            size_t nul = bytes.find('\0');
            std::string_view piece = bytes.substr(0, nul);
            if (pending_.size() + piece.size() + 1 > kMaxMessage) return false;
            pending_.append(piece);
            if (nul == std::string_view::npos) break;
            done(std::string_view(pending_));
            pending_.clear();
            bytes.remove_prefix(nul + 1);
        }
        return true;
    }
    void clear() { pending_.clear(); }
    size_t pending() const { return pending_.size(); }

private:
    std::string pending_;
};

// Where received values go. Each write answers whether a variable of that
// name and kind exists (and, for an element, holds that index).
class VariableSink {
public:
    virtual ~VariableSink() = default;
    virtual bool write_int(std::string_view name, int32_t value) = 0;
    virtual bool write_float(std::string_view name, double value) = 0;
    virtual bool write_element(std::string_view matrix, long index, double value) = 0;
    virtual bool write_string(std::string_view name, std::string_view value) = 0;
};

// Writes one well-formed record; whether a variable took it.
bool apply_record(const Record& r, VariableSink& sink);

struct ApplyCount {
    int applied = 0;
    int skipped = 0;  // malformed, undeclared, of another kind, or out of range
};

// Applies every record of a message except this instance's own echoes
// (sender == own_number); the rest of the message survives a bad record.
ApplyCount apply_records(std::string_view text, int own_number, VariableSink& sink);

}  // namespace runqrl::net
