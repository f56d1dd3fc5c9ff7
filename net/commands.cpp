// Script commands of networking, and the bridge from the event poll to the
// protocol: records reach script variables through here.
#include "net/commands.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "input/events.h"
#include "input/state.h"
#include "interp/errors.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "net/protocol.h"
#include "render/commands.h"
#include "render/state.h"

namespace runqrl::net {

namespace {

using interp::Runtime;

// Received values land in the variables a lookup finds now, when their kind
// matches the record's; anything else is passed over.
class ScriptVariables : public VariableSink {
public:
    explicit ScriptVariables(Runtime& rt) : rt_(rt) {}
    // Stores into the INT variable the lookup finds; false when the name is unknown or names a
    // variable of another kind, and then nothing changes.
    bool write_int(std::string_view name, int32_t v) override {
        const int slot = find(name, interp::KIND_INT);
        if (slot >= 0) rt_.vars.VAR_INT[static_cast<size_t>(slot)] = v;
        return slot >= 0;
    }
    bool write_float(std::string_view name, double v) override {
        const int slot = find(name, interp::KIND_FLOAT);
        if (slot >= 0) rt_.vars.VAR_FLOAT[static_cast<size_t>(slot)] = v;
        return slot >= 0;
    }
    // Checks the index against the smaller of the vector's real length and SIZE_OF_MATRIX, a
    // negative size counting as 0. With 10 entries and SIZE_OF_MATRIX 8, index 8 is refused; with
    // SIZE_OF_MATRIX -3 every index is. A missing vector or a negative index also gives false.
    bool write_element(std::string_view matrix, long index, double v) override {
        const int slot = find(matrix, interp::KIND_MATRIX);
        if (slot < 0) return false;
        const size_t at = static_cast<size_t>(slot);
        const interp::MatrixData& m = rt_.vars.matrix_p[at];
        if (!m || index < 0) return false;
        const size_t count = std::min(m->size(), static_cast<size_t>(std::max(rt_.vars.SIZE_OF_MATRIX[at], 0)));
        if (static_cast<size_t>(index) >= count) return false;
        (*m)[static_cast<size_t>(index)] = v;
        return true;
    }
    // Goes through set_string_variable instead of assigning VAR_STRING directly; false, with
    // nothing stored, for an unknown name or a variable that is not a STRING.
    bool write_string(std::string_view name, std::string_view v) override {
        const int slot = find(name, interp::KIND_STRING);
        if (slot >= 0) interp::set_string_variable(rt_, slot, std::string(v));
        return slot >= 0;
    }

private:
    // find_numeric_variable reports the kind of what it found in rt_.scan.is_int_or_float, which
    // this compares with kind and then restores. A FLOAT named X asked for as KIND_INT gives -1.
    int find(std::string_view name, int kind) {
        // The command that polled may still read the kind it looked up.
        const int kept = rt_.scan.is_int_or_float;
        int slot = interp::find_numeric_variable(rt_, name);
        if (slot >= 0 && rt_.scan.is_int_or_float != kind) slot = -1;
        rt_.scan.is_int_or_float = kept;
        return slot;
    }
    Runtime& rt_;
};

// The commands that test this do so after counting and fetching their parameters, so when
// networking is off they still consume them and then do nothing.
bool running(Runtime& rt) { return rt.startup.qrlisnetinit != 0; }

// An empty text is the protocol's success; anything else becomes a recoverable script error.
void raise(Runtime& rt, const std::string& text) {
    if (!text.empty()) interp::recoverable(rt, "%s", text.c_str());
}

// Called from the event poll for every event; only events the front decodes as network events go
// on, and none do before start_layer has created the front. The reporter's lambdas hold rt by
// reference and live only for this call.
void on_network_event(Runtime& rt, const SDL_Event& e) {
    NetState& st = net_state(rt);
    NetEvent ev;
    if (!st.front || !st.front->decode(e, ev)) return;
    ScriptVariables vars(rt);
    Reporter report;
    report.error = [&rt](const std::string& text) { interp::recoverable(rt, "%s", text.c_str()); };
    report.warning = [](const std::string& text) { std::cerr << "Warning: " << text << "\n"; };
    handle_event(st, ev, vars, report);
}

void cmd_enable_server(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    if (running(rt)) raise(rt, enable_server(net_state(rt)));
}

void cmd_disable_server(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    if (running(rt)) raise(rt, disable_server(net_state(rt)));
}

// The negated range test also refuses NaN. A fractional port is truncated, so 80.7 becomes 80.
// enable_server and connect_to read the value later.
void cmd_set_port(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const double port = interp::fetch_value(rt);
    if (!running(rt)) return;
    if (!(port >= 0 && port <= 65535)) interp::fatal(rt, "Error: Port %g is not between 0 and 65535\n", port);
    net_state(rt).qrlport = static_cast<int>(port);
}

void cmd_connect_to(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const std::string host = interp::fetch_text(rt);
    if (running(rt)) raise(rt, connect_to(net_state(rt), host));
}

// One handler per status field: Field points at an int member of NetState, and the table
// instantiates it for three of them.
template <int NetState::*Field>
void cmd_get_field(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    interp::get_different_parameters(rt, 1, 1);
    if (running(rt)) interp::store_target(rt, 1, net_state(rt).*Field);
}

// Parameters come as target, then client number. The range test keeps the conversion to long in
// range and maps NaN and far values to -1. client_status answers 0 outside 0 to kMaxClients, so
// 1e12 gives 0 and 2.7 reads client 2. This command stores even when networking is off.
void cmd_get_client_status(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const interp::Target out = interp::fetch_target(rt);
    const double client = interp::fetch_value(rt);
    const long k = client >= -1 && client <= kMaxClients + 1 ? static_cast<long>(client) : -1;
    interp::store_to(rt, out, client_status(net_state(rt), k));
}

// check_events drains the queue and passes network events to on_network_event through the hook
// that register_commands installs, so the protocol advances only inside calls like this. A quit
// request ends the script by exception.
void poll_once(Runtime& rt) {
    input::check_events(rt.ext.get<input::InputState>());
    if (render::state(rt).display.quit_requested) throw interp::ExitRequest{0};
    interp::check_signal();
}

// A server takes number 0 at once. A client polls until the server's first message gives the
// number, the connection drops, or more than kPatience ticks (10 s of SDL milliseconds) pass since
// connect_to stamped client_waiting; a timeout stores -2.
void cmd_get_client_number(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const interp::Target out = interp::fetch_target(rt);
    if (!running(rt)) return;
    NetState& st = net_state(rt);
    if (st.qrlisconnected == 0) interp::fatal(rt, "Error: Not connected to a server\n");
    if (st.qrlisserver != 0) st.qrlclient_number = 0;
    // Waits on the server's first message, the number, through the event poll.
    constexpr uint32_t kPatience = 10000;
    while (st.qrlisserver == 0 && st.qrlfound_client_number == 0 && st.qrlisconnected != 0) {
        poll_once(rt);
        if (st.qrlfound_client_number != 0 || st.qrlisconnected == 0) break;
        if (st.ticks() - st.client_waiting > kPatience) {
            std::cerr << "Warning: connection too slow or server is busy.\n";
            st.qrlclient_number = -2;
            break;
        }
        SDL_Delay(1);
    }
    interp::store_to(rt, out, st.qrlclient_number);
    if (st.qrlclient_number > kMaxClients) interp::fatal(rt, "Error: Maximum number of clients reached\n");
}

// Queues the variable's current value under its name; the protocol sends it with its next message.
void cmd_send(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const interp::Target t = interp::fetch_target(rt);
    if (!running(rt)) return;
    NetState& st = net_state(rt);
    const interp::Variables& v = rt.vars;
    const size_t at = static_cast<size_t>(t.slot);
    QueueResult result = QueueResult::kQueued;
    switch (t.kind) {
        case interp::KIND_INT: result = queue_record(st, kInt, v.NAME_INT[at], std::to_string(v.VAR_INT[at])); break;
        case interp::KIND_FLOAT:
            result = queue_record(st, kFloat, v.NAME_FLOAT[at], float_text(v.VAR_FLOAT[at]));
            break;
        case interp::KIND_MATRIX: {
            const interp::MatrixData& m = v.matrix_p[at];
            if (t.element == nullptr || !m) interp::fatal(rt, "Error: SEND needs a MATRIX element\n");
            // The element pointer's distance into the matrix data gives the index: the fourth
            // entry gives 3.
            const long index = static_cast<long>(t.element - m->data());
            result = queue_record(st, kElement, element_name(v.NAME_MATRIX[at], index), float_text(*t.element));
            break;
        }
        case interp::KIND_STRING: {
            const std::string& name = v.NAME_STRING[at];
            if (v.STRING_IS_LOADED[at] == 0 || v.VAR_STRING[at].empty())
                interp::fatal(rt, "\nError: STRING variable %s is empty\n", name.c_str());
            const std::string& text = v.VAR_STRING[at];
            // A separator byte inside the text would split the record when the peer parses it, so
            // such text is refused before queuing, and the script goes on.
            if (text.find_first_of(std::string{kFieldEnd, kRecordEnd}) != std::string::npos) {
                interp::recoverable(rt, "Error: Can't SEND variable %s! Its text holds byte 30 or 31.\n", name.c_str());
                return;
            }
            result = queue_record(st, kString, name, text);
            break;
        }
        default: interp::fatal(rt, "Error: SEND takes an INT, FLOAT, STRING or MATRIX element\n");
    }
    // Only the client path of queue_record reports kFull; a server's outboxes drop their oldest
    // records instead.
    if (result == QueueResult::kFull)
        interp::recoverable(rt, st.qrlisserver != 0 ? "Error: Can't SEND variable! Client network buffer is full.\n"
                                                    : "Error: Can't SEND variable! Client network buffer is full\n");
}

}  // namespace

const std::vector<interp::Command> net_commands = {
    {"ENABLE_SERVER", cmd_enable_server, false, 0},
    {"DISABLE_SERVER", cmd_disable_server, false, 0},
    {"SET_PORT", cmd_set_port, false, 1},
    {"CONNECT_TO", cmd_connect_to, false, 1},
    {"GET_NETWORK_STATUS", cmd_get_field<&NetState::qrlnetworkstatus>, false, 1},
    {"GET_NUMBER_OF_CLIENTS", cmd_get_field<&NetState::qrlactiveclients>, false, 1},
    {"GET_BIGGEST_CLIENT_NUMBER", cmd_get_field<&NetState::qrl_biggestclientnumber>, false, 1},
    {"GET_CLIENT_STATUS", cmd_get_client_status, false, 2},
    {"GET_CLIENT_NUMBER", cmd_get_client_number, false, 1},
    {"SEND", cmd_send, false, 1},
};

NetState& net_state(Runtime& rt) { return rt.ext.get<NetState>(); }

// The hook keeps rt by reference, so the runtime must outlive the input state that calls it.
void register_commands(Runtime& rt) {
    rt.dispatcher.add_table(net_commands);
    rt.ext.get<input::InputState>().network_event = [&rt](const SDL_Event& e) { on_network_event(rt, e); };
}

// NetState's destructor calls stop_layer as well; the second call returns at once because the
// layer is already gone.
void close_network(Runtime& rt) { stop_layer(net_state(rt)); }

}  // namespace runqrl::net
