// The runtime object, the preparation before the first command, and the main
// loop that scans and executes commands.
#include "interp/runtime.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string_view>

#include "interp/arith_commands.h"
#include "interp/core_commands.h"
#include "interp/file_commands.h"
#include "interp/platform.h"
#include "interp/text_commands.h"

namespace runqrl::interp {

Runtime::Runtime() {
    const char* text_only = std::getenv("RUNQRL_TEXT_ONLY");
    decoded.enabled = text_only == nullptr || std::string_view(text_only) != "1";
    dispatcher.add_table(core_commands);
    dispatcher.add_table(control_commands);
    dispatcher.add_table(arith_commands);
    dispatcher.add_table(procedure_commands);
    dispatcher.call_procedure = call_procedure_by_name;
    dispatcher.add_table(text_commands);
    dispatcher.add_table(file_commands);
}

void prepare_to_run(Runtime& rt) {
    rt.scan.calculating = CALC_RAW;
    rt.vars.qrl_wheretosearch = 0;
    rt.vars.new_scope();
    evaluate_labels(rt);
    rt.control.cond.clear();
    rt.control.sadatif = 0;
    rt.control.qrl_numparan = 0;
    rt.control.while_position = 0;
    for (LoopEntry& e : rt.control.loops) e = LoopEntry{};
    rt.scan.PC = 0;
    rt.scan.command_position = 0;
    rt.startup.random.seed(random_seed());
    push_all_local_variables(rt);
}

void run_main_loop(Runtime& rt) {
    while (rt.scan.PC < rt.text.size_of_source()) {
        check_signal();
        search_command(rt);
        evaluate_command(rt);
        if (++rt.scan.commands_run == rt.startup.command_budget) throw ExitRequest{0};
        // A handler that fetched its last parameter stands on the tag's '>';
        // stepping over it lets a text that ends right there end normally.
        if (rt.scan.PC < rt.text.size_of_source() && rt.text.source[rt.scan.PC] == '>') ++rt.scan.PC;
    }
    throw ExitRequest{0};
}

std::string describe_fatal(const Runtime& rt, const ScriptError& e) {
    std::string msg = e.what();
    size_t first = msg.find_first_not_of('\n');
    msg = first == std::string::npos ? std::string() : msg.substr(first);
    if (msg.empty() || msg.back() != '\n') msg.push_back('\n');
    // A script file that could not be read at all has no location to name.
    if (rt.text.origin.empty()) return msg;
    msg += "  at " + rt.text.location(e.position) + "\n";
    if (!e.hint.empty()) msg += "  hint: " + e.hint + "\n";
    return msg;
}

// Wherever memory ran out, the script ends like any other fatal error.
static int out_of_memory(const Runtime& rt, std::ostream& err) {
    err << describe_fatal(rt, ScriptError("Error: Out of memory\n", rt.scan.command_position)) << std::flush;
    return 1;
}

std::string find_media(const Runtime& rt, const std::string& name) {
    return find_beside(rt.startup.media_folder, name);
}

uint32_t random_seed() {
    if (const char* text = std::getenv("RUNQRL_SEED"); text != nullptr && *text != '\0') {
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(text, &end, 10);
        if (*end == '\0' && errno == 0) return static_cast<uint32_t>(v);
    }
    return platform_entropy_seed();
}

int run_script(Runtime& rt, std::ostream& err) {
    try {
        prepare_to_run(rt);
        run_main_loop(rt);
    } catch (const ScriptError& e) {
        err << describe_fatal(rt, e) << std::flush;
        return 1;
    } catch (const std::bad_alloc&) {
        return out_of_memory(rt, err);
    } catch (const std::length_error&) {
        return out_of_memory(rt, err);
    } catch (const ExitRequest& r) {
        return r.status;
    }
}

}  // namespace runqrl::interp
