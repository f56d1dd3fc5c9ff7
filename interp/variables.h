// The ten variable tables, declarations, name lookups with their cache, and
// procedure frames.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace runqrl::interp {

struct Runtime;

enum Kind : int {
    KIND_NOT_FOUND = -1,
    KIND_INT = 1,
    KIND_FLOAT = 2,
    KIND_MATRIX = 3,
    KIND_STRING = 4,
    KIND_IMG = 5,
    KIND_MESH = 6,
    KIND_SOUND = 7,
    KIND_MUSIC = 8,
    KIND_FONT = 9,
    KIND_MOVIE = 10,
};
constexpr int kKindCount = 11;  // indexable by kind code
static_assert(kKindCount <= 16, "a frame keeps a bit per kind in 16 bits");
constexpr int kMaxVariables = 16384;
constexpr int kMaxFrames = 1000;
constexpr int kVarCacheSize = 128;
constexpr size_t kMaxNameLength = 255;

// A media kind: its slot names, the handle index of each slot into the
// subsystem's resource table, and the load state (0 empty, 1 owned, 2 borrowed).
struct MediaTable {
    std::vector<std::string> NAME;
    std::vector<int> DATA;
    std::vector<int> IS_LOADED;
    int count() const { return static_cast<int>(NAME.size()); }
    // Whether the slot a handle names holds a resource; for a borrowed
    // parameter the handle names the caller's slot.
    bool loaded(int handle) const {
        return handle >= 0 && static_cast<size_t>(handle) < IS_LOADED.size() &&
               IS_LOADED[static_cast<size_t>(handle)] != 0;
    }
};

using MatrixData = std::shared_ptr<std::vector<double>>;

struct Variables {
    std::vector<std::string> NAME_INT;
    std::vector<int> VAR_INT;
    std::vector<std::string> NAME_FLOAT;
    std::vector<double> VAR_FLOAT;
    std::vector<std::string> NAME_MATRIX;
    std::vector<MatrixData> matrix_p;  // a borrowed formal shares its caller's elements
    std::vector<int> SIZE_OF_MATRIX;
    std::vector<std::string> NAME_STRING;
    std::vector<std::string> VAR_STRING;
    std::vector<int> STRING_IS_LOADED;
    MediaTable img, mesh, snd, music, font, movie;

    // Frame p holds every kind's count when frame p was opened.
    std::vector<std::array<int, kKindCount>> buff_current_variables =
        std::vector<std::array<int, kKindCount>>(kMaxFrames);
    // Frame p: a bit per kind declared since it opened, so that closing it
    // visits only those kinds.
    std::vector<uint16_t> kinds_declared_in_frame = std::vector<uint16_t>(kMaxFrames);
    int current_proc_position = 0;
    int qrl_wheretosearch = 0;

    // Names what every lookup would find now. The same change (a frame
    // opened, a name declared, the search side switched) made to the same
    // scope always leads to the same next scope, so a procedure called again
    // from where it was called before finds its names where it found them;
    // dropping a frame returns to the scope from before its opening (the
    // tables are then exactly as they were). Compiled code keeps a slot for
    // as long as the scope it found it in is the current one.
    uint64_t scope = 1;
    uint64_t last_scope = 1;
    std::vector<uint64_t> scope_before_frame = std::vector<uint64_t>(kMaxFrames);
    struct ScopeStep {
        int change;  // a kind for a declaration, or one of the kScope* changes
        std::string name;
        uint64_t to;
    };
    std::vector<std::vector<ScopeStep>> scope_steps;  // by scope: the changes made from it so far
    static constexpr int kScopeFrame = -1, kScopeCallerSide = -2, kScopeOwnSide = -3;
    void step_scope(int change, std::string_view name = {});
    // A scope no earlier one leads to (a new run).
    void new_scope() { scope = ++last_scope; }

    std::array<std::string, kVarCacheSize> CACHE_VAR_NAME{};
    std::array<int, kVarCacheSize> CACHE_VAR_POSITION{};
    std::array<int, kVarCacheSize> CACHE_VAR_TYPE{};
    int current_cache_variable = 0;
    int cache_used = 0;

    int qrl_texture_type = 0;  // 0: last texture lookup found an IMG, 1: a MOVIE

    // Called with the handle index when a frame drops an owned resource of
    // that media kind; the owning subsystem registers it.
    std::array<std::function<void(int)>, kKindCount> release_resource{};

    MediaTable& media(int kind);
    const MediaTable& media(int kind) const;
    int count(int kind) const;
    const std::string& name(int kind, int slot) const;
};

// Kind keyword ("INT", "IMG", ...) as used in declarations and messages.
const char* kind_keyword(int kind);
// IMG, MOVIE and FONT live on the display, so they are declared only once it is open.
bool declared_only_with_display(int kind);

// Lookups. The numeric lookup finds FLOAT, INT, MATRIX and STRING and sets
// `is_int_or_float`; each reports its own "not defined" message.
int search_numeric_variable_position_char(Runtime& rt, std::string_view name);
// The same without the message: -1 when the name is not declared.
int find_numeric_variable(Runtime& rt, std::string_view name);
int search_media_variable_position(Runtime& rt, int kind, std::string_view name);
int search_img_variable_position(Runtime& rt);
int search_texture_variable_position(Runtime& rt);
int search_all_non_num_v_pos(Runtime& rt, std::string_view name);

// Declares one variable in the current frame; returns its slot.
int declare_variable(Runtime& rt, std::string_view name, int kind);
int declare_matrix(Runtime& rt, std::string_view written);
int create_local_variable(Runtime& rt, std::string_view name, int kind);
int get_var_type_and_var_name(Runtime& rt, std::string_view text);
// The two halves of it: the kind keyword and the name as written ("FLOAT v"),
// and the declaration of a value kind's formal whose name has been checked.
int parse_formal(Runtime& rt, std::string_view text, std::string_view& name);
bool is_media_kind(int kind);
int declare_checked_formal(Runtime& rt, std::string_view name, int kind);
// The same for a formal that its PROC declared before, in an equally fresh
// frame, with no clash: only the room is checked again.
int declare_formal_again(Runtime& rt, std::string_view name, int kind);

void push_all_local_variables(Runtime& rt);
void pop_all_local_variables(Runtime& rt);

// The longest text a STRING holds (256 MiB).
constexpr size_t kMaxStringLength = size_t{1} << 28;

// Writes a text to a STRING slot: marked as holding text, or not loaded when
// the text is empty; fatal beyond kMaxStringLength.
void set_string_variable(Runtime& rt, int slot, std::string text);

}  // namespace runqrl::interp
