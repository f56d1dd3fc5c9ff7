// Variable tables: declaring, scoped lookups with the global-name cache, and
// opening and dropping procedure frames.
#include "interp/variables.h"

#include <cstdlib>
#include <new>

#include "interp/errors.h"
#include "interp/expr.h"
#include "interp/expr_env.h"
#include "interp/runtime.h"

namespace runqrl::interp {

namespace {

constexpr int kNumericOrder[] = {KIND_FLOAT, KIND_INT, KIND_MATRIX, KIND_STRING};
constexpr int kDuplicateOrder[] = {KIND_INT, KIND_FLOAT, KIND_MATRIX, KIND_STRING};
// Guards against a single declaration asking for more memory than any script
// could use, before the allocator (or the kernel) is asked.
constexpr long kMaxMatrixElements = 1L << 28;

const std::vector<std::string>& names_of(const Variables& v, int kind) {
    switch (kind) {
        case KIND_INT: return v.NAME_INT;
        case KIND_FLOAT: return v.NAME_FLOAT;
        case KIND_MATRIX: return v.NAME_MATRIX;
        case KIND_STRING: return v.NAME_STRING;
        default: return v.media(kind).NAME;
    }
}

struct Range {
    int begin, end;
};

// The slots of `kind` visible as the current procedure's own (or, while
// parameters are bound, its caller's).
Range local_range(const Variables& v, int kind) {
    int p = v.current_proc_position;
    if (v.qrl_wheretosearch == 1)
        return {v.buff_current_variables[p - 1][kind], v.buff_current_variables[p][kind]};
    return {v.buff_current_variables[p][kind], v.count(kind)};
}

Range global_range(const Variables& v, int kind) {
    if (v.current_proc_position == 0) return {0, v.count(kind)};
    return {0, v.buff_current_variables[1][kind]};
}

int find_in(const Variables& v, int kind, Range r, std::string_view name) {
    const auto& names = names_of(v, kind);
    int end = std::min(r.end, static_cast<int>(names.size()));
    for (int i = std::max(r.begin, 0); i < end; ++i)
        if (names[i] == name) return i;
    return -1;
}

std::string_view clean_name(std::string_view name) {
    size_t b = name.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    name.remove_prefix(b);
    size_t e = name.find(' ');
    return e == std::string_view::npos ? name : name.substr(0, e);
}

const char* too_many_message(int kind) {
    switch (kind) {
        case KIND_INT: return "Error: Too many INT variables (NUMBER_OF_INT_VARIABLES=%d)\n";
        case KIND_FLOAT: return "Error: Too many FLOAT variables (NUMBER_OF_FLOAT_VARIABLES=%d)\n";
        case KIND_MATRIX: return "Error: Too many MATRIX variables (NUMBER_OF_MATRIX_VARIABLES=%d)\n";
        case KIND_STRING: return "Error: Too many STRING variables (NUMBER_OF_STRING_VARIABLES=%d)\n";
        case KIND_IMG: return "Error: Too many IMG variables (NUMBER_OF_IMG_VARIABLES=%d)\n";
        case KIND_MOVIE: return "Error: Too many MOVIE variables (NUMBER_OF_MOVIE_VARIABLES=%d)\n";
        case KIND_MESH: return "Error: Too many MESH variables (NUMBER_OF_MESH_VARIABLES=%d)\n";
        case KIND_SOUND: return "Error: Too many SOUND variables (NUMBER_OF_SOUND_VARIABLES=%d)\n";
        case KIND_MUSIC: return "Error: Too many MUSIC variables (NUMBER_OF_MUSIC_VARIABLES=%d)\n";
        default: return "Error: Too many FONT variables (NUMBER_OF_FONT_VARIABLES=%d)\n";
    }
}

const char* exists_message(int kind) {
    switch (kind) {
        case KIND_INT: return "\nError: Variable %s already exists as integer\n";
        case KIND_FLOAT: return "\nError: Variable %s already exists as float\n";
        case KIND_MATRIX: return "\nError: Variable %s already exists as MATRIX\n";
        case KIND_STRING: return "\nError: Variable %s already exists as STRING\n";
        case KIND_IMG: return "\nError: Variable %s already exists as IMG\n";
        case KIND_MOVIE: return "\nError: Variable %s already exists as MOVIE\n";
        case KIND_MESH: return "\nError: Variable %s already exists as MESH\n";
        case KIND_SOUND: return "\nError: Variable %s already exists as SOUND\n";
        case KIND_MUSIC: return "\nError: Variable %s already exists as MUSIC\n";
        default: return "\nError: Variable %s already exists as FONT\n";
    }
}

const char* not_defined_message(int kind) {
    switch (kind) {
        case KIND_IMG: return "\nError: IMG variable %s is not defined\n";
        case KIND_MOVIE: return "\nError: MOVIE variable %s is not defined\n";
        case KIND_MESH: return "\nError: MESH variable %s is not defined\n";
        case KIND_SOUND: return "\nError: SND variable %s is not defined\n";
        case KIND_MUSIC: return "\nError: MUSIC variable %s is not defined\n";
        case KIND_FONT: return "\nError: FONT variable %s is not defined\n";
        default: return "\nError: MATRIX variable %s is not defined\n";
    }
}

void check_name_shape(Runtime& rt, std::string_view name) {
    if (name.size() > kMaxNameLength)
        fatal(rt, "Error: Variable name too big (MAX_NAME_SIZE=%zu)\n", kMaxNameLength);
    std::string s(name);
    // A name that reads as a number could never be read back as a variable.
    if (s.empty() || std::atoi(s.c_str()) != 0 || s[0] == '0' || is_number_token(s))
        fatal(rt, "\nError: Variable name must begin with a letter\n");
}

void check_duplicate(Runtime& rt, std::string_view name, int kind) {
    Variables& v = rt.vars;
    auto test = [&](int k) {
        Range r{v.buff_current_variables[v.current_proc_position][k], v.count(k)};
        if (find_in(v, k, r, name) >= 0) fatal(rt, exists_message(k), std::string(name).c_str());
    };
    if (kind <= KIND_STRING)
        for (int k : kDuplicateOrder) test(k);
    else
        test(kind);
}

// Stores the name and the fresh value; the caller has checked shape,
// duplicates and room.
int store_variable(Variables& v, std::string_view name, int kind) {
    int slot = v.count(kind);
    switch (kind) {
        case KIND_INT:
            v.NAME_INT.emplace_back(name);
            v.VAR_INT.push_back(0);
            break;
        case KIND_FLOAT:
            v.NAME_FLOAT.emplace_back(name);
            v.VAR_FLOAT.push_back(0.0);
            break;
        case KIND_MATRIX:
            v.NAME_MATRIX.emplace_back(name);
            v.matrix_p.emplace_back();
            v.SIZE_OF_MATRIX.push_back(0);
            break;
        case KIND_STRING:
            v.NAME_STRING.emplace_back(name);
            v.VAR_STRING.emplace_back();
            v.STRING_IS_LOADED.push_back(0);
            break;
        default: {
            MediaTable& t = v.media(kind);
            t.NAME.emplace_back(name);
            t.DATA.push_back(slot);
            t.IS_LOADED.push_back(0);
        }
    }
    return slot;
}

int checked_declare(Runtime& rt, std::string_view name, int kind) {
    check_name_shape(rt, name);
    check_duplicate(rt, name, kind);
    if (rt.vars.count(kind) >= kMaxVariables) fatal(rt, too_many_message(kind), kMaxVariables);
    return store_variable(rt.vars, name, kind);
}

void cache_insert(Variables& v, std::string_view name, int slot, int kind) {
    int i = v.current_cache_variable;
    v.CACHE_VAR_NAME[i] = name;
    v.CACHE_VAR_POSITION[i] = slot;
    v.CACHE_VAR_TYPE[i] = kind;
    v.current_cache_variable = (i + 1) % kVarCacheSize;
    if (v.cache_used < kVarCacheSize) ++v.cache_used;
}

}  // namespace

MediaTable& Variables::media(int kind) {
    return const_cast<MediaTable&>(static_cast<const Variables*>(this)->media(kind));
}

const MediaTable& Variables::media(int kind) const {
    switch (kind) {
        case KIND_IMG: return img;
        case KIND_MESH: return mesh;
        case KIND_SOUND: return snd;
        case KIND_MUSIC: return music;
        case KIND_FONT: return font;
        default: return movie;
    }
}

int Variables::count(int kind) const { return static_cast<int>(names_of(*this, kind).size()); }

const std::string& Variables::name(int kind, int slot) const { return names_of(*this, kind)[slot]; }

const char* kind_keyword(int kind) {
    static const char* const words[kKindCount] = {"",      "INT",  "FLOAT", "MATRIX", "STRING", "IMG",
                                                  "MESH",  "SOUND", "MUSIC", "FONT",  "MOVIE"};
    return kind >= 1 && kind < kKindCount ? words[kind] : "";
}

int find_numeric_variable(Runtime& rt, std::string_view raw) {
    Variables& v = rt.vars;
    std::string_view name = clean_name(raw);
    if (v.current_proc_position >= 1) {
        for (int kind : kNumericOrder) {
            int slot = find_in(v, kind, local_range(v, kind), name);
            if (slot >= 0) {
                rt.scan.is_int_or_float = kind;
                return slot;
            }
        }
    }
    for (int n = 0, i = v.current_cache_variable; n < v.cache_used; ++n) {
        i = (i + kVarCacheSize - 1) % kVarCacheSize;
        if (v.CACHE_VAR_NAME[i] == name) {
            rt.scan.is_int_or_float = v.CACHE_VAR_TYPE[i];
            return v.CACHE_VAR_POSITION[i];
        }
    }
    for (int kind : kNumericOrder) {
        int slot = find_in(v, kind, global_range(v, kind), name);
        if (slot >= 0) {
            rt.scan.is_int_or_float = kind;
            cache_insert(v, name, slot, kind);
            return slot;
        }
    }
    return -1;
}

int search_numeric_variable_position_char(Runtime& rt, std::string_view raw) {
    int slot = find_numeric_variable(rt, raw);
    if (slot < 0) fatal(rt, "Error[3]: Variable %s is not defined\n", std::string(clean_name(raw)).c_str());
    return slot;
}

int search_numeric_variable_position(Runtime& rt) {
    return search_numeric_variable_position_char(rt, rt.scan.option);
}

static int find_scoped(const Variables& v, int kind, std::string_view name) {
    if (v.current_proc_position >= 1) {
        int slot = find_in(v, kind, local_range(v, kind), name);
        if (slot >= 0) return slot;
    }
    return find_in(v, kind, global_range(v, kind), name);
}

int search_media_variable_position(Runtime& rt, int kind, std::string_view name) {
    int slot = find_scoped(rt.vars, kind, name);
    if (slot < 0) fatal(rt, not_defined_message(kind), std::string(name).c_str());
    return slot;
}

int search_img_variable_position(Runtime& rt) { return search_media_variable_position(rt, KIND_IMG, rt.scan.option); }
int search_movie_variable_position(Runtime& rt) { return search_media_variable_position(rt, KIND_MOVIE, rt.scan.option); }
int search_mesh_variable_position(Runtime& rt) { return search_media_variable_position(rt, KIND_MESH, rt.scan.option); }
int search_snd_variable_position(Runtime& rt) { return search_media_variable_position(rt, KIND_SOUND, rt.scan.option); }
int search_music_variable_position(Runtime& rt) { return search_media_variable_position(rt, KIND_MUSIC, rt.scan.option); }
int search_font_variable_position(Runtime& rt) { return search_media_variable_position(rt, KIND_FONT, rt.scan.option); }

int search_matrix_variable_position(Runtime& rt) {
    int slot = search_media_variable_position(rt, KIND_MATRIX, rt.scan.option);
    rt.scan.is_int_or_float = KIND_MATRIX;
    return slot;
}

int search_texture_variable_position(Runtime& rt) {
    Variables& v = rt.vars;
    std::string_view name = rt.scan.option;
    auto found = [&](int kind, int slot) {
        v.qrl_texture_type = kind == KIND_IMG ? 0 : 1;
        return slot;
    };
    if (v.current_proc_position >= 1) {
        for (int kind : {KIND_IMG, KIND_MOVIE})
            if (int slot = find_in(v, kind, local_range(v, kind), name); slot >= 0) return found(kind, slot);
    }
    for (int kind : {KIND_IMG, KIND_MOVIE})
        if (int slot = find_in(v, kind, global_range(v, kind), name); slot >= 0) return found(kind, slot);
    fatal(rt, "\nError: IMG or MOVIE variable %s is not defined\n", std::string(name).c_str());
}

int search_all_non_num_v_pos(Runtime& rt, std::string_view name) {
    rt.scan.is_int_or_float = KIND_NOT_FOUND;
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return -1;
    for (int kind : {KIND_STRING, KIND_IMG, KIND_MESH, KIND_SOUND, KIND_MUSIC, KIND_FONT, KIND_MOVIE}) {
        int slot = find_scoped(rt.vars, kind, name);
        if (slot >= 0) {
            rt.scan.is_int_or_float = kind;
            return slot;
        }
    }
    return -1;
}

int declare_variable(Runtime& rt, std::string_view name, int kind) {
    return checked_declare(rt, name, kind);
}

int declare_matrix(Runtime& rt, std::string_view written) {
    size_t open = written.find('[');
    if (open == std::string_view::npos || open == 0 || open + 1 >= written.size() || written[open + 1] == ']')
        fatal(rt, "Error: Incorect definition of matrix %s.\n", std::string(written).c_str());
    RuntimeExprEnv env(rt);
    RootVariable root = find_root_variable_without_search(env, written);
    long n = root.index;
    check_name_shape(rt, root.name);
    check_duplicate(rt, root.name, KIND_MATRIX);
    if (rt.vars.count(KIND_MATRIX) >= kMaxVariables) fatal(rt, too_many_message(KIND_MATRIX), kMaxVariables);
    if (n < 0 || n + 1 > kMaxMatrixElements) fatal(rt, "Error: Can't alocate memory for MATRIX\n");
    MatrixData data;
    try {
        data = std::make_shared<std::vector<double>>(static_cast<size_t>(n + 1), 0.0);
    } catch (const std::bad_alloc&) {
        fatal(rt, "Error: Can't alocate memory for MATRIX\n");
    }
    int slot = store_variable(rt.vars, root.name, KIND_MATRIX);
    rt.vars.matrix_p[slot] = std::move(data);
    rt.vars.SIZE_OF_MATRIX[slot] = static_cast<int>(n + 1);
    return slot;
}

int create_local_variable(Runtime& rt, std::string_view name, int kind) {
    // A formal starts empty; binding it to the caller's resource marks it as
    // borrowed, so one left unbound never looks loaded and frees nothing.
    return checked_declare(rt, name, kind);
}

int get_var_type_and_var_name(Runtime& rt, std::string_view text) {
    size_t b = text.find_first_not_of(" \t\n\r");
    if (b != std::string_view::npos) text.remove_prefix(b);
    size_t ws = text.find_first_of(" \t\n\r");
    std::string keyword(text.substr(0, ws));
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int kind = KIND_NOT_FOUND;
    for (int k = 1; k < kKindCount; ++k)
        if (keyword == kind_keyword(k)) kind = k;
    if (kind == KIND_NOT_FOUND || ws == std::string_view::npos)
        fatal(rt, "Error: Missing format type or unsupported format\n");
    std::string_view name = text.substr(ws);
    name.remove_prefix(name.find_first_not_of(" \t\n\r") == std::string_view::npos
                           ? name.size()
                           : name.find_first_not_of(" \t\n\r"));
    if (kind >= KIND_IMG) {
        qrl_get_string(rt, name);
        std::string resolved = rt.scan.option;
        create_local_variable(rt, resolved, kind);
    } else {
        create_local_variable(rt, name, kind);
    }
    return kind;
}

void push_all_local_variables(Runtime& rt) {
    Variables& v = rt.vars;
    if (v.current_proc_position < 0 || v.current_proc_position >= kMaxFrames)
        fatal(rt, "Error: Too many nest calls (MAX_LIFO_SIZE==%d)\n", kMaxFrames);
    auto& frame = v.buff_current_variables[v.current_proc_position];
    for (int k = 1; k < kKindCount; ++k) frame[k] = v.count(k);
}

void pop_all_local_variables(Runtime& rt) {
    Variables& v = rt.vars;
    const auto& frame = v.buff_current_variables[v.current_proc_position];
    auto shrink = [](auto& vec, int n) { vec.resize(static_cast<size_t>(n)); };
    shrink(v.NAME_INT, frame[KIND_INT]);
    shrink(v.VAR_INT, frame[KIND_INT]);
    shrink(v.NAME_FLOAT, frame[KIND_FLOAT]);
    shrink(v.VAR_FLOAT, frame[KIND_FLOAT]);
    shrink(v.NAME_MATRIX, frame[KIND_MATRIX]);
    shrink(v.matrix_p, frame[KIND_MATRIX]);
    shrink(v.SIZE_OF_MATRIX, frame[KIND_MATRIX]);
    shrink(v.NAME_STRING, frame[KIND_STRING]);
    shrink(v.VAR_STRING, frame[KIND_STRING]);
    shrink(v.STRING_IS_LOADED, frame[KIND_STRING]);
    for (int kind = KIND_IMG; kind < kKindCount; ++kind) {
        MediaTable& t = v.media(kind);
        for (int slot = frame[kind]; slot < t.count(); ++slot)
            if (t.IS_LOADED[slot] == 1 && v.release_resource[kind]) v.release_resource[kind](t.DATA[slot]);
        shrink(t.NAME, frame[kind]);
        shrink(t.DATA, frame[kind]);
        shrink(t.IS_LOADED, frame[kind]);
    }
}

void set_string_variable(Runtime& rt, int slot, std::string text) {
    rt.vars.VAR_STRING[slot] = std::move(text);
    rt.vars.STRING_IS_LOADED[slot] = 1;
}

}  // namespace runqrl::interp
