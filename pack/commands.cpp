// ENABLE_RPK and DISABLE_RPK, and the hooks through which the loading
// commands, CHDIR and LOAD_VAR read from the enabled pack.
#include "pack/commands.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <string>

#include "interp/errors.h"
#include "interp/file_commands.h"
#include "interp/media_open.h"
#include "interp/params.h"
#include "interp/platform.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "pack/pack.h"

namespace runqrl::pack {

namespace {

using interp::Runtime;

// The interpreter's side of the packs.
struct PackCommandState {
    // Set to 1 only after ENABLE_RPK has added its pack and installed the hooks; close_packs sets
    // it back to 0.
    int enable_rpk = 0;  // loading commands go through the packs
    std::string current_rpk_file;
};

// The state lives in the runtime's extension store, so each runtime keeps its own enabled pack and
// pack name.
PackCommandState& command_state(Runtime& rt) { return rt.ext.get<PackCommandState>(); }

// Looks the name up in the packs together with the path find_media resolves for it. On failure the
// pack state's last error is copied into `why` for the caller to report. On success the stream
// takes ownership of the record and releases it when closed.
SDL_RWops* open_in_packs(Runtime& rt, const std::string& name, std::string& why) {
    PackState& s = pack_state(rt);
    FilePtr f = RPACK_FileOpen(s, name, interp::find_media(rt, name));
    if (!f) {
        why = s.last_error;
        return nullptr;
    }
    return RPACK_RWFromFile(std::move(f));
}

// Reads at most `limit` bytes. For example, a 5000-byte file with a limit of 4096 yields its first
// 4096 bytes. An unknown (negative) size yields an empty string rather than nothing, and a short
// read shrinks the result to the bytes actually read.
std::optional<std::string> load_saved_variable(Runtime& rt, const std::string& file, size_t limit) {
    SDL_RWops* rw = interp::open_media_in_packs(rt, file);
    if (rw == nullptr) return std::nullopt;
    const Sint64 size = SDL_RWsize(rw);
    std::string bytes(size < 0 ? 0 : std::min(limit, static_cast<size_t>(size)), '\0');
    // An empty buffer skips the read entirely, so data() of an empty string is never written to.
    const size_t got = bytes.empty() ? 0 : SDL_RWread(rw, bytes.data(), 1, bytes.size());
    SDL_RWclose(rw);
    bytes.resize(got);
    return bytes;
}

// Clearing all three hooks means the loading commands, CHDIR and LOAD_VAR no longer reach any pack
// once this returns.
void close_packs(Runtime& rt) {
    RPACK_CloseAllPacks(pack_state(rt));
    command_state(rt).enable_rpk = 0;
    rt.ext.get<interp::MediaPackHook>().open = nullptr;
    interp::FilePackHooks& files = rt.ext.get<interp::FilePackHooks>();
    files.chdir = nullptr;
    files.load_saved_variable = nullptr;
}

void cmd_enable_rpk(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const std::string name = interp::fetch_raw_text(rt);
    // Everything is closed first, so a pack that fails to load leaves no pack enabled and no hooks
    // installed.
    close_packs(rt);
    PackState& s = pack_state(rt);
    // The program's own folder first (where a shipped game keeps its pack),
    // then the working directory, then beside the script.
    const std::vector<std::string> folders = {interp::program_folder(""), "", rt.startup.media_folder};
    if (!RPACK_AddPackEx(s, name, folders))
        interp::fatal(rt, "Error: Can't load %s archive file\nSuported formats are RPK and ZIP.\n- Reason: %s\n",
                      name.c_str(), s.last_error.c_str());
    PackCommandState& c = command_state(rt);
    // The remembered name is cut to its first 255 characters.
    c.current_rpk_file = name.substr(0, 255);
    c.enable_rpk = 1;
    // The hooks are installed only after the pack has been added, so they never point at an empty
    // pack state.
    rt.ext.get<interp::MediaPackHook>().open = open_in_packs;
    interp::FilePackHooks& files = rt.ext.get<interp::FilePackHooks>();
    files.chdir = [](Runtime& r, const std::string& path) { return RPACK_Chdir(pack_state(r), path); };
    files.load_saved_variable = load_saved_variable;
}

void cmd_disable_rpk(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    close_packs(rt);
}

}  // namespace

PackState& pack_state(Runtime& rt) { return rt.ext.get<PackState>(); }

const std::vector<interp::Command> pack_commands = {
    {"ENABLE_RPK", cmd_enable_rpk, false, 1},
    {"DISABLE_RPK", cmd_disable_rpk, false, 0},
};

void register_commands(Runtime& rt) { rt.dispatcher.add_table(pack_commands); }

}  // namespace runqrl::pack
