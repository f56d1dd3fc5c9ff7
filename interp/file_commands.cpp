// File, folder, environment and system commands, and saved variables.
#include "interp/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "interp/control.h"
#include "interp/errors.h"
#include "interp/loader.h"
#include "interp/params.h"
#include "interp/platform.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"

namespace runqrl::interp {

namespace {

// ---- parameters ----------------------------------------------------------

// ---- saved variables -----------------------------------------------------

// The elements a MATRIX holds; an unbound formal parameter has none.
std::vector<double>* matrix_elements(Runtime& rt, int slot) {
    const MatrixData& m = rt.vars.matrix_p[slot];
    return m ? m.get() : nullptr;
}

size_t matrix_count(Runtime& rt, int slot) {
    std::vector<double>* m = matrix_elements(rt, slot);
    if (m == nullptr || rt.vars.SIZE_OF_MATRIX[slot] < 0) return 0;
    return std::min(m->size(), static_cast<size_t>(rt.vars.SIZE_OF_MATRIX[slot]));
}

void put_le(std::FILE* f, uint64_t v, int bytes, bool& ok) {
    unsigned char b[8];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    ok = ok && std::fwrite(b, 1, static_cast<size_t>(bytes), f) == static_cast<size_t>(bytes);
}

uint64_t get_le(std::string_view bytes, size_t at, int count) {
    uint64_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

// Writes the raw value into an open file; false when a write fails.
bool put_saved_variable(Runtime& rt, int kind, int slot, std::FILE* f) {
    bool ok = true;
    switch (kind) {
        case KIND_INT: put_le(f, static_cast<uint32_t>(rt.vars.VAR_INT[slot]), 4, ok); break;
        case KIND_FLOAT: put_le(f, std::bit_cast<uint64_t>(rt.vars.VAR_FLOAT[slot]), 8, ok); break;
        case KIND_MATRIX: {
            size_t n = matrix_count(rt, slot);
            const std::vector<double>* m = matrix_elements(rt, slot);
            for (size_t i = 0; i < n && ok; ++i) put_le(f, std::bit_cast<uint64_t>((*m)[i]), 8, ok);
            break;
        }
        case KIND_STRING:
            if (rt.vars.STRING_IS_LOADED[slot] != 0) {
                const std::string& s = rt.vars.VAR_STRING[slot];
                ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
            }
            break;
        default: break;
    }
    return ok;
}

// The permissions a new file gets from the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Saves the raw value. A regular file (or a new one) is written beside the
// target and renamed over it only once written and closed, so a full disk
// never destroys the old value nor leaves a truncated one; a failed write or
// close counts like a failed open. Anything else (a device, a pipe) is
// written in place, as it cannot be replaced.
bool write_saved_variable(Runtime& rt, int kind, int slot, const std::string& file) {
    std::string target = file;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Through a link, the file it names is the one replaced.
        if (char* real = ::realpath(file.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    auto in_place = [&] {
        std::FILE* f = std::fopen(target.c_str(), "wbe");
        if (f == nullptr) return false;
        const bool ok = put_saved_variable(rt, kind, slot, f);
        return (std::fclose(f) == 0) && ok;
    };
    if (exists && !S_ISREG(st.st_mode)) return in_place();
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    // A folder that takes no new files may still hold a writable file.
    if (fd < 0) return exists && in_place();
    ::fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode());
    std::FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    bool ok = put_saved_variable(rt, kind, slot, f);
    // On disk before it replaces the old value, so a crash leaves one or the other.
    ok = ok && std::fflush(f) == 0 && ::fdatasync(fd) == 0;
    ok = (std::fclose(f) == 0) && ok;
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

// What LOAD_VAR can use of a file: at most `limit` bytes, and for a text no
// further than the byte 255 or NUL that ends it. nullopt when the file
// cannot be opened or read (a folder opens but does not read).
std::optional<std::string> read_saved_file(const std::string& file, size_t limit, bool text) {
    std::FILE* f = std::fopen(file.c_str(), "rbe");
    if (f == nullptr) return std::nullopt;
    std::string data;
    char buf[65536];
    bool ended = false;
    while (!ended && data.size() < limit) {
        size_t want = std::min(sizeof buf, limit - data.size());
        size_t got = std::fread(buf, 1, want, f);
        std::string_view chunk(buf, got);
        if (text) {
            size_t stop = chunk.find_first_of(std::string_view("\xff\0", 2));
            if (stop != std::string_view::npos) {
                chunk = chunk.substr(0, stop);
                ended = true;
            }
        }
        data.append(chunk);
        if (got < want) break;
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return data;
}

// Applies saved bytes to a variable; whatever the bytes do not cover keeps
// its value.
void apply_saved_bytes(Runtime& rt, int kind, int slot, std::string_view bytes) {
    switch (kind) {
        case KIND_INT:
            if (bytes.size() >= 4)
                rt.vars.VAR_INT[slot] = static_cast<int32_t>(static_cast<uint32_t>(get_le(bytes, 0, 4)));
            break;
        case KIND_FLOAT:
            if (bytes.size() >= 8) rt.vars.VAR_FLOAT[slot] = std::bit_cast<double>(get_le(bytes, 0, 8));
            break;
        case KIND_MATRIX: {
            // An unbound MATRIX formal has no elements to fill.
            const size_t n = std::min(matrix_count(rt, slot), bytes.size() / 8);
            std::vector<double>* m = matrix_elements(rt, slot);
            for (size_t i = 0; i < n; ++i) (*m)[i] = std::bit_cast<double>(get_le(bytes, 8 * i, 8));
            break;
        }
        case KIND_STRING: {
            // A STRING is a C text: it ends at the first NUL as well as at 255.
            size_t stop = bytes.find_first_of(std::string_view("\xff\0", 2));
            set_string_variable(rt, slot, std::string(bytes.substr(0, stop)));
            break;
        }
        default: break;
    }
}

// How many bytes of a file a variable can take.
size_t saved_size(Runtime& rt, int kind, int slot) {
    switch (kind) {
        case KIND_INT: return 4;
        case KIND_FLOAT: return 8;
        case KIND_MATRIX: return matrix_count(rt, slot) * 8;
        // One byte more than a STRING holds, so a longer file is refused.
        case KIND_STRING: return kMaxStringLength + 1;
        default: return SIZE_MAX;
    }
}

// ---- commands ------------------------------------------------------------

void cmd_mkdir(Runtime& rt) {
    too_few_too_many(rt, 1);
    std::string dir = fetch_raw_text(rt);
    if (::mkdir(dir.c_str(), 0775) == 0) return;
    // Only an existing folder is "already there"; a file of that name is not.
    if (errno == EEXIST && is_folder(dir)) return;
    recoverable(rt, "Error: Can't create directory %s\n", dir.c_str());
}

void cmd_chdir(Runtime& rt) {
    too_few_too_many(rt, 1);
    std::string dir = fetch_raw_text(rt);
    if (auto& in_packs = rt.ext.get<FilePackHooks>().chdir) {
        if (!in_packs(rt, dir)) fatal(rt, "Error: Can't find path in archive %s\n", dir.c_str());
        return;
    }
    if (::chdir(dir.c_str()) != 0) fatal(rt, "Error: Can't find path %s\n", dir.c_str());
}

void cmd_delete_file(Runtime& rt) {
    too_few_too_many(rt, 1);
    std::string file = fetch_raw_text(rt);
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) recoverable(rt, "Error: Can't delete file %s\n", file.c_str());
}

void cmd_delete_dir(Runtime& rt) {
    too_few_too_many(rt, 1);
    std::string dir = fetch_raw_text(rt);
    if (::rmdir(dir.c_str()) != 0 && errno != ENOENT)
        recoverable(rt, "Error: Can't delete directory %s\n", dir.c_str());
}

void cmd_if_file_exists(Runtime& rt) {
    too_few_too_many(rt, 1);
    push_if_result(rt, file_exists(fetch_raw_text(rt)));
}

void cmd_save_var(Runtime& rt) {
    too_few_too_many(rt, 2);
    int slot = search_numeric_variable_position_char(rt, fetch_raw_text(rt));
    int kind = rt.scan.is_int_or_float;
    std::string file = fetch_raw_text(rt);
    if (!write_saved_variable(rt, kind, slot, file)) recoverable(rt, "Error: Can't save %s file\n", file.c_str());
}

void cmd_load_var(Runtime& rt) {
    too_few_too_many(rt, 2);
    std::string name = fetch_raw_text(rt);
    int slot = search_numeric_variable_position_char(rt, name);
    int kind = rt.scan.is_int_or_float;
    std::string file = fetch_raw_text(rt);
    try {
        std::optional<std::string> bytes;
        if (auto& from_packs = rt.ext.get<FilePackHooks>().load_saved_variable) {
            bytes = from_packs(rt, file, saved_size(rt, kind, slot));
            if (!bytes) return;
        } else {
            bytes = read_saved_file(find_media(rt, file), saved_size(rt, kind, slot), kind == KIND_STRING);
            if (!bytes) {
                recoverable(rt, "Error: Can't find %s file\n", file.c_str());
                return;
            }
        }
        apply_saved_bytes(rt, kind, slot, *bytes);
    } catch (const std::bad_alloc&) {
        fatal(rt, "Error: Can't alocate memory for variable %s\n", name.c_str());
    }
}

void cmd_get_env(Runtime& rt) {
    too_few_too_many(rt, 2);
    int slot = fetch_string_variable(rt, "Error: The parameter must be a STRING variable.\n");
    const char* value = std::getenv(fetch_raw_text(rt).c_str());
    set_string_variable(rt, slot, value != nullptr ? value : "NULL");
}

void cmd_set_env(Runtime& rt) {
    too_few_too_many(rt, 2);
    std::string name = fetch_raw_text(rt);
    std::string value = fetch_text(rt);
    if (name.empty())
        fatal(rt, "Error: Invalid name of variable '%s'. It must be at least one character long.\n", name.c_str());
    if (name.find('=') != std::string::npos)
        fatal(rt, "Error: Invalid name of variable '%s'. The '=' character must not be present in the variable name.\n",
              name.c_str());
    if (value.empty())
        fatal(rt, "Error: Invalid value of variable '%s'. It must be at least one character long.\n", name.c_str());
    if (value.find('=') != std::string::npos)
        fatal(rt, "Error: Invalid value of variable '%s'. The '=' character must not be included.\n", name.c_str());
    // setenv copies both texts, so nothing has to stay allocated for it.
    if (::setenv(name.c_str(), value.c_str(), 1) != 0 && errno == ENOMEM)
        fatal(rt, "Error: Couldn't set environment variable '%s': Out of memory.\n", name.c_str());
}

void cmd_get_home_dir(Runtime& rt) {
    too_few_too_many(rt, 1);
    int slot = fetch_string_variable(rt, "Error: The parameter must be a STRING variable.\n");
    try {
        set_string_variable(rt, slot, platform_home_directory());
    } catch (const std::bad_alloc&) {
        fatal(rt, "Error: Can't obtain user home directory\n");
    }
}

void cmd_get_os_type(Runtime& rt) {
    too_few_too_many(rt, 1);
    set_string_variable(rt, fetch_string_variable(rt, "Error: The parameter must be a STRING variable.\n"),
                        platform_os_name());
}

void cmd_exec(Runtime& rt) {
    too_few_too_many(rt, 1);
    std::string line = fetch_text(rt);
    if (line.size() > kMaxOption - 1) fatal(rt, "Error: Command too big\n");
    line.push_back('&');
    if (!platform_run_in_shell(line)) fatal(rt, "Error: Can't execute '%s' file\n", line.c_str());
    check_signal();
}

void cmd_launch_browser(Runtime& rt) {
    too_few_too_many(rt, 1);
    std::string address = fetch_text(rt);
    if (!platform_open_in_browser(address)) fatal(rt, "Error: Can't open browser for %s\n", address.c_str());
}

}  // namespace

const std::vector<Command> file_commands = {
    {"MKDIR", cmd_mkdir, false, 1},
    {"CHDIR", cmd_chdir, false, 1},
    {"DELETE_FILE", cmd_delete_file, false, 1},
    {"DELETE_DIR", cmd_delete_dir, false, 1},
    {"IF_FILE_EXISTS", cmd_if_file_exists, false, 1},
    {"SAVE_VAR", cmd_save_var, false, 2},
    {"LOAD_VAR", cmd_load_var, false, 2},
    {"GET_ENV", cmd_get_env, false, 2},
    {"SET_ENV", cmd_set_env, false, 2},
    {"GET_HOME_DIR", cmd_get_home_dir, false, 1},
    {"GET_OS_TYPE", cmd_get_os_type, false, 1},
    {"EXEC", cmd_exec, false, 1},
    {"LAUNCH_BROWSER", cmd_launch_browser, false, 1},
};

}  // namespace runqrl::interp
