// Variable tables: declaring, scoped lookups with the global-name cache, and
// opening and dropping procedure frames.
#include "interp/variables.h"

#include <cstdlib>
#include <iterator>
#include <new>

#include "interp/errors.h"
#include "interp/expr.h"
#include "interp/expr_env.h"
#include "interp/runtime.h"

namespace runqrl::interp {

namespace {

// The order in which the numeric lookups try kinds within one range: when a name is found in more
// than one of these kinds, FLOAT wins over INT, INT over MATRIX, and MATRIX over STRING.
constexpr int kNumericOrder[] = {KIND_FLOAT, KIND_INT, KIND_MATRIX, KIND_STRING};
// The order in which a value-kind declaration is checked for a clash with the names of the current
// frame; the first clash found is the one reported.
constexpr int kDuplicateOrder[] = {KIND_INT, KIND_FLOAT, KIND_MATRIX, KIND_STRING};
// Guards against a single declaration asking for more memory than any script
// could use, before the allocator (or the kernel) is asked.
constexpr long kMaxMatrixElements = 1L << 28;

// The columns of a value kind, grown and shrunk together; a new slot holds
// the value-initialised values (0, 0.0, no elements, empty text, not loaded).
template <auto... Columns>
void resize_columns(Variables& v, size_t n) {
    ((v.*Columns).resize(n), ...);
}

// What the tables, the messages and the declaration commands know about a kind.
struct KindRow {
    int kind;
    const char* keyword;  // declarations, formal parameters, "Too many" messages
    // The same text as keyword, compared by parse_formal against the upper-cased word that opens a
    // formal.
    std::string_view keyword_view;
    const char* exists_as;  // "already exists as ..."
    // Used by search_media_variable_position's "not defined" message, so a missing SOUND is
    // reported as "SND".
    const char* lookup_as;  // "... variable %s is not defined"
    // Read by declared_only_with_display.
    bool needs_display;     // its declaration is refused before SET_DISPLAY
    // A value kind has its own columns; a media kind has a MediaTable.
    std::vector<std::string> Variables::*names;
    // Grows or shrinks every column of a value kind at once; null for media kinds, which
    // resize_kind handles through their MediaTable instead.
    void (*resize_values)(Variables&, size_t);
    MediaTable Variables::*media;
};

using V = Variables;
// Indexed by kind code minus one through row(); rows_follow_kind_codes checks that order at
// compile time.
constexpr KindRow kKinds[] = {
    {KIND_INT, "INT", "INT", "integer", "INT", false, &V::NAME_INT, resize_columns<&V::NAME_INT, &V::VAR_INT>, nullptr},
    {KIND_FLOAT, "FLOAT", "FLOAT", "float", "FLOAT", false, &V::NAME_FLOAT,
     resize_columns<&V::NAME_FLOAT, &V::VAR_FLOAT>, nullptr},
    {KIND_MATRIX, "MATRIX", "MATRIX", "MATRIX", "MATRIX", false, &V::NAME_MATRIX,
     resize_columns<&V::NAME_MATRIX, &V::matrix_p, &V::SIZE_OF_MATRIX>, nullptr},
    {KIND_STRING, "STRING", "STRING", "STRING", "STRING", false, &V::NAME_STRING,
     resize_columns<&V::NAME_STRING, &V::VAR_STRING, &V::STRING_IS_LOADED>, nullptr},
    {KIND_IMG, "IMG", "IMG", "IMG", "IMG", true, nullptr, nullptr, &V::img},
    {KIND_MESH, "MESH", "MESH", "MESH", "MESH", false, nullptr, nullptr, &V::mesh},
    {KIND_SOUND, "SOUND", "SOUND", "SOUND", "SND", false, nullptr, nullptr, &V::snd},
    {KIND_MUSIC, "MUSIC", "MUSIC", "MUSIC", "MUSIC", false, nullptr, nullptr, &V::music},
    {KIND_FONT, "FONT", "FONT", "FONT", "FONT", true, nullptr, nullptr, &V::font},
    {KIND_MOVIE, "MOVIE", "MOVIE", "MOVIE", "MOVIE", true, nullptr, nullptr, &V::movie},
};

// Holds when there are exactly kKindCount - 1 rows (ten), row k - 1 carries code k, and only codes
// below KIND_IMG have value columns while only codes from KIND_IMG on have a media table.
constexpr bool rows_follow_kind_codes() {
    if (std::size(kKinds) != kKindCount - 1) return false;
    for (int k = 1; k < kKindCount; ++k) {
        const KindRow& r = kKinds[k - 1];
        if (r.kind != k || (r.names != nullptr) != (k < KIND_IMG) || (r.media != nullptr) != (k >= KIND_IMG))
            return false;
    }
    return true;
}
static_assert(rows_follow_kind_codes(), "one row per kind code, in code order; media kinds from IMG on");

// The kind must be a code from 1 to kKindCount - 1; nothing here checks the range.
const KindRow& row(int kind) { return kKinds[kind - 1]; }

// A kind's count is the size of its names vector: for media kinds it is the table's NAME, and for
// value kinds it is the row's own names column.
std::vector<std::string>& names_of(Variables& v, const KindRow& r) {
    return r.media != nullptr ? (v.*r.media).NAME : v.*r.names;
}

// Reuses the mutable overload only to read the names.
const std::vector<std::string>& names_of(const Variables& v, int kind) {
    return names_of(const_cast<Variables&>(v), row(kind));
}

// Shrinking drops the trailing slots; the three media vectors are resized together so they keep
// one length.
void resize_kind(Variables& v, const KindRow& r, size_t n) {
    if (r.media == nullptr) return r.resize_values(v, n);
    MediaTable& t = v.*r.media;
    t.NAME.resize(n);
    t.DATA.resize(n);
    t.IS_LOADED.resize(n);
}

// A half-open run of slots, [begin, end).
struct Range {
    int begin, end;
};

// The slots of `kind` visible as the current procedure's own (or, while
// parameters are bound, its caller's).
Range local_range(const Variables& v, int kind) {
    // The caller's side lies between the opening counts of frames p - 1 and p, and the own side
    // runs from frame p's opening count to the current count. For example, if frame 1 opened with
    // 3 INTs and frame 2 with 5, and 7 exist now, then at p = 2 the own side is [5, 7) and the
    // caller side is [3, 5). Callers reach this only when p >= 1.
    int p = v.current_proc_position;
    if (v.qrl_wheretosearch == 1) return {v.buff_current_variables[p - 1][kind], v.buff_current_variables[p][kind]};
    return {v.buff_current_variables[p][kind], v.count(kind)};
}

Range global_range(const Variables& v, int kind) {
    // At top level every slot is global. Inside any procedure only the slots that existed before
    // frame 1 opened are global, so the locals of frames between the caller and the top level are
    // never seen.
    if (v.current_proc_position == 0) return {0, v.count(kind)};
    return {0, v.buff_current_variables[1][kind]};
}

int find_in(const Variables& v, int kind, Range r, std::string_view name) {
    const auto& names = names_of(v, kind);
    // The range is clamped to the slots that exist and to 0. The lowest matching slot is returned,
    // or -1 when none matches.
    int end = std::min(r.end, static_cast<int>(names.size()));
    for (int i = std::max(r.begin, 0); i < end; ++i)
        if (names[i] == name) return i;
    return -1;
}

// Drops leading spaces and cuts at the next space: "  ab cd" gives "ab", and an all-blank name
// gives an empty one.
std::string_view clean_name(std::string_view name) {
    size_t b = name.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    name.remove_prefix(b);
    size_t e = name.find(' ');
    return e == std::string_view::npos ? name : name.substr(0, e);
}

void check_name_shape(Runtime& rt, std::string_view name) {
    if (name.size() > kMaxNameLength) fatal(rt, "Error: Variable name too big (MAX_NAME_SIZE=%zu)\n", kMaxNameLength);
    std::string s(name);
    // A name that reads as a number could never be read back as a variable.
    if (s.empty() || std::atoi(s.c_str()) != 0 || s[0] == '0' || is_number_token(s))
        fatal(rt, "\nError: Variable name must begin with a letter\n");
}

// Only names declared in the current frame (from its opening count to the end) are checked, so a
// local may shadow a global or caller name. A media kind is checked only against its own kind, so
// a STRING and an IMG may share a name.
void check_duplicate(Runtime& rt, std::string_view name, int kind) {
    Variables& v = rt.vars;
    auto test = [&](int k) {
        Range r{v.buff_current_variables[v.current_proc_position][k], v.count(k)};
        if (find_in(v, k, r, name) >= 0)
            fatal(rt, "\nError: Variable %s already exists as %s\n", std::string(name).c_str(), row(k).exists_as);
    };
    if (row(kind).media == nullptr)
        for (int k : kDuplicateOrder) test(k);
    else test(kind);
}

// Stores the name and the fresh value; the caller has checked shape,
// duplicates and room.
int store_variable(Variables& v, std::string_view name, int kind) {
    const KindRow& r = row(kind);
    // The scope step comes before the slot is added, so a repeated declaration of the same kind
    // and name from the same scope leads to the same scope as before.
    v.step_scope(kind, name);
    // This bit tells pop_all_local_variables that this kind has slots to drop in the frame.
    v.kinds_declared_in_frame[static_cast<size_t>(v.current_proc_position)] |= static_cast<uint16_t>(1u << kind);
    // The slot is the count before growing, so the new variable is always last.
    int slot = v.count(kind);
    resize_kind(v, r, static_cast<size_t>(slot) + 1);
    names_of(v, r)[slot] = name;
    if (r.media != nullptr) (v.*r.media).DATA[slot] = slot;  // a resource shares its variable's index
    return slot;
}

// Slots 0 to kMaxVariables - 1 are allowed, so the 16385th declaration of a kind is refused.
void check_room(Runtime& rt, int kind) {
    const char* word = row(kind).keyword;
    if (rt.vars.count(kind) >= kMaxVariables)
        fatal(rt, "Error: Too many %s variables (NUMBER_OF_%s_VARIABLES=%d)\n", word, word, kMaxVariables);
}

// Every check runs before anything is stored or the scope is stepped.
int checked_declare(Runtime& rt, std::string_view name, int kind) {
    check_name_shape(rt, name);
    check_duplicate(rt, name, kind);
    check_room(rt, kind);
    return store_variable(rt.vars, name, kind);
}

// A ring of kVarCacheSize entries: current_cache_variable is the next slot to write, so once the
// ring is full the oldest entry is overwritten, and cache_used stops growing at 128.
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
    // Only the media kinds have a table; asking for another kind is a fault of the caller.
    return this->*row(kind >= KIND_IMG && kind < kKindCount ? kind : KIND_MOVIE).media;
}

void Variables::step_scope(int change, std::string_view name) {
    // scope_steps is indexed by scope number, so it grows to reach the current scope.
    if (scope_steps.size() <= scope) scope_steps.resize(scope + 1);
    std::vector<ScopeStep>& steps = scope_steps[scope];
    for (const ScopeStep& s : steps) {
        // A change made from this scope before returns to its recorded successor. A new change
        // takes the next unused number: from scope 1, with last_scope 1, declaring INT "a" goes to
        // 2, and doing the same again from scope 1 later also gives 2.
        if (s.change == change && s.name == name) {
            scope = s.to;
            return;
        }
    }
    steps.push_back(ScopeStep{change, std::string(name), ++last_scope});
    scope = last_scope;
}

int Variables::count(int kind) const { return static_cast<int>(names_of(*this, kind).size()); }

const std::string& Variables::name(int kind, int slot) const { return names_of(*this, kind)[slot]; }

const char* kind_keyword(int kind) { return kind >= 1 && kind < kKindCount ? row(kind).keyword : ""; }

bool declared_only_with_display(int kind) { return kind >= 1 && kind < kKindCount && row(kind).needs_display; }

int find_numeric_variable(Runtime& rt, std::string_view raw) {
    Variables& v = rt.vars;
    std::string_view name = clean_name(raw);
    // Local lookup needs a frame at or above 1, because local_range reads frame p - 1.
    if (v.current_proc_position >= 1) {
        for (int kind : kNumericOrder) {
            int slot = find_in(v, kind, local_range(v, kind), name);
            if (slot >= 0) {
                rt.scan.is_int_or_float = kind;
                return slot;
            }
        }
    }
    // The cache is walked newest first: starting from the next write position, the first entry
    // looked at is the most recently inserted one.
    for (int n = 0, i = v.current_cache_variable; n < v.cache_used; ++n) {
        i = (i + kVarCacheSize - 1) % kVarCacheSize;
        if (v.CACHE_VAR_NAME[i] == name) {
            rt.scan.is_int_or_float = v.CACHE_VAR_TYPE[i];
            return v.CACHE_VAR_POSITION[i];
        }
    }
    // Only global hits are cached, so a procedure's locals never enter the cache and are always
    // looked up afresh.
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

// A local name shadows a global one of the same kind.
static int find_scoped(const Variables& v, int kind, std::string_view name) {
    if (v.current_proc_position >= 1) {
        int slot = find_in(v, kind, local_range(v, kind), name);
        if (slot >= 0) return slot;
    }
    return find_in(v, kind, global_range(v, kind), name);
}

int search_media_variable_position(Runtime& rt, int kind, std::string_view name) {
    int slot = find_scoped(rt.vars, kind, name);
    if (slot < 0) fatal(rt, "\nError: %s variable %s is not defined\n", row(kind).lookup_as, std::string(name).c_str());
    return slot;
}

// The name comes from rt.scan.option, not from an argument.
int search_img_variable_position(Runtime& rt) { return search_media_variable_position(rt, KIND_IMG, rt.scan.option); }

int search_texture_variable_position(Runtime& rt) {
    Variables& v = rt.vars;
    std::string_view name = rt.scan.option;
    auto found = [&](int kind, int slot) {
        v.qrl_texture_type = kind == KIND_IMG ? 0 : 1;
        return slot;
    };
    // Both kinds are searched locally before either is searched globally, so a local MOVIE wins
    // over a global IMG of the same name; qrl_texture_type records which kind was found.
    if (v.current_proc_position >= 1) {
        for (int kind : {KIND_IMG, KIND_MOVIE})
            if (int slot = find_in(v, kind, local_range(v, kind), name); slot >= 0) return found(kind, slot);
    }
    for (int kind : {KIND_IMG, KIND_MOVIE})
        if (int slot = find_in(v, kind, global_range(v, kind), name); slot >= 0) return found(kind, slot);
    fatal(rt, "\nError: IMG or MOVIE variable %s is not defined\n", std::string(name).c_str());
}

int search_all_non_num_v_pos(Runtime& rt, std::string_view name) {
    // The kind is reset first, so a miss leaves KIND_NOT_FOUND behind.
    rt.scan.is_int_or_float = KIND_NOT_FOUND;
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return -1;
    // Each kind is searched locally and then globally before the next kind is tried, so a global
    // STRING wins over a local IMG of the same name.
    for (int kind : {KIND_STRING, KIND_IMG, KIND_MESH, KIND_SOUND, KIND_MUSIC, KIND_FONT, KIND_MOVIE}) {
        int slot = find_scoped(rt.vars, kind, name);
        if (slot >= 0) {
            rt.scan.is_int_or_float = kind;
            return slot;
        }
    }
    return -1;
}

int declare_variable(Runtime& rt, std::string_view name, int kind) { return checked_declare(rt, name, kind); }

int declare_matrix(Runtime& rt, std::string_view written) {
    size_t open = written.find('[');
    // The definition needs a name before '[' and something other than ']' after it, so "m[]" and
    // "[5]" are refused.
    if (open == std::string_view::npos || open == 0 || open + 1 >= written.size() || written[open + 1] == ']')
        fatal(rt, "Error: Incorect definition of matrix %s.\n", std::string(written).c_str());
    RuntimeExprEnv env(rt);
    RootVariable root = find_root_variable_without_search(env, written);
    // An index of n gives n + 1 elements, so a written index of 9 allocates 10 zeros.
    long n = root.index;
    check_name_shape(rt, root.name);
    check_duplicate(rt, root.name, KIND_MATRIX);
    check_room(rt, KIND_MATRIX);
    // The limit keeps n + 1 at or below 1 << 28, which also fits SIZE_OF_MATRIX's int.
    if (n < 0 || n + 1 > kMaxMatrixElements) fatal(rt, "Error: Can't alocate memory for MATRIX\n");
    MatrixData data;
    // The elements are allocated before the slot is stored, so a failed allocation leaves no
    // declared matrix behind.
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

int parse_formal(Runtime& rt, std::string_view text, std::string_view& name) {
    // Leading whitespace is skipped, and the keyword runs to the next whitespace and is
    // upper-cased, so "  float  v" gives FLOAT and "v".
    size_t b = text.find_first_not_of(" \t\n\r");
    if (b != std::string_view::npos) text.remove_prefix(b);
    size_t ws = text.find_first_of(" \t\n\r");
    std::string keyword(text.substr(0, ws));
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int kind = KIND_NOT_FOUND;
    for (const KindRow& r : kKinds)
        if (keyword == r.keyword_view) kind = r.kind;
    // A keyword with nothing after it has no name and is refused here.
    if (kind == KIND_NOT_FOUND || ws == std::string_view::npos)
        fatal(rt, "Error: Missing format type or unsupported format\n");
    name = text.substr(ws);
    // If only whitespace follows, the name becomes empty; trailing whitespace is kept.
    name.remove_prefix(name.find_first_not_of(" \t\n\r") == std::string_view::npos ? name.size()
                                                                                   : name.find_first_not_of(" \t\n\r"));
    return kind;
}

bool is_media_kind(int kind) { return row(kind).media != nullptr; }

// The name shape is not checked here; the duplicate and room checks still run.
int declare_checked_formal(Runtime& rt, std::string_view name, int kind) {
    check_duplicate(rt, name, kind);
    check_room(rt, kind);
    return store_variable(rt.vars, name, kind);
}

int declare_formal_again(Runtime& rt, std::string_view name, int kind) {
    check_room(rt, kind);
    return store_variable(rt.vars, name, kind);
}

int get_var_type_and_var_name(Runtime& rt, std::string_view text) {
    std::string_view name;
    const int kind = parse_formal(rt, text, name);
    // For a media kind, the written name goes through qrl_get_string, and the text it leaves in
    // rt.scan.option is used as the name; a value kind uses the name as written.
    if (row(kind).media != nullptr) {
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
    // Frame indices 0 to kMaxFrames - 1 are allowed.
    if (v.current_proc_position < 0 || v.current_proc_position >= kMaxFrames)
        fatal(rt, "Error: Too many nest calls (MAX_LIFO_SIZE==%d)\n", kMaxFrames);
    auto& frame = v.buff_current_variables[v.current_proc_position];
    // Records each kind's current count as the frame's opening count, which local_range,
    // global_range, check_duplicate and pop all measure from.
    for (int k = 1; k < kKindCount; ++k) frame[k] = v.count(k);
    v.kinds_declared_in_frame[static_cast<size_t>(v.current_proc_position)] = 0;
    // The scope is saved before the frame step, so pop can return to it.
    v.scope_before_frame[v.current_proc_position] = v.scope;
    v.step_scope(Variables::kScopeFrame);
}

void pop_all_local_variables(Runtime& rt) {
    Variables& v = rt.vars;
    const auto& frame = v.buff_current_variables[v.current_proc_position];
    const unsigned declared = v.kinds_declared_in_frame[static_cast<size_t>(v.current_proc_position)];
    for (const KindRow& r : kKinds) {
        // Only kinds flagged as declared in this frame and grown since its opening are visited.
        if ((declared & (1u << r.kind)) == 0 || v.count(r.kind) == frame[r.kind]) continue;
        if (r.media != nullptr) {
            const MediaTable& t = v.*r.media;
            for (int slot = frame[r.kind]; slot < t.count(); ++slot)
                if (t.IS_LOADED[slot] == 1 && v.release_resource[r.kind]) v.release_resource[r.kind](t.DATA[slot]);
        }
        // Truncates the kind back to the frame's opening count.
        resize_kind(v, r, static_cast<size_t>(frame[r.kind]));
    }
    // Restores the scope saved at push; current_proc_position is not changed here.
    v.scope = v.scope_before_frame[v.current_proc_position];
}

void set_string_variable(Runtime& rt, int slot, std::string text) {
    if (text.size() > kMaxStringLength)
        fatal(rt, "Error: Can't alocate memory for variable %s\n", rt.vars.NAME_STRING[slot].c_str());
    // An empty text leaves the STRING not loaded, so `$s` and the commands
    // that need text report it as empty instead of working on nothing.
    if (text.empty()) {
        rt.vars.VAR_STRING[slot].clear();
        // Also gives back the emptied text's memory.
        rt.vars.VAR_STRING[slot].shrink_to_fit();
        rt.vars.STRING_IS_LOADED[slot] = 0;
        return;
    }
    rt.vars.VAR_STRING[slot] = std::move(text);
    rt.vars.STRING_IS_LOADED[slot] = 1;
}

}  // namespace runqrl::interp
