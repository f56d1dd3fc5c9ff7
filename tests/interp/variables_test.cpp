// Variable tables: declaring, scoped lookups, frames and limits.
#include "interp/variables.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "interp/core_commands.h"
#include "interp/runtime.h"

namespace runqrl::interp {
namespace {

// Runs f and returns the what() text of the ScriptError it throws, or "" when it throws none.
// Exceptions of any other type are not caught and fail the test.
std::string fatal_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const ScriptError& e) {
        return e.what();
    }
    return "";
}

TEST(Variables, KindsAndDuplicates) {
    Runtime rt;
    // Every test pushes a frame before it declares anything.
    push_all_local_variables(rt);
    declare_variable(rt, "a", KIND_INT);
    declare_variable(rt, "a", KIND_IMG);  // media kinds check only their own kind
    // The error names the kind a already has (integer), so INT and FLOAT names clash with each
    // other.
    EXPECT_EQ(fatal_message([&] { declare_variable(rt, "a", KIND_FLOAT); }),
              "\nError: Variable a already exists as integer\n");
    EXPECT_EQ(fatal_message([&] { declare_variable(rt, "a", KIND_IMG); }),
              "\nError: Variable a already exists as IMG\n");
    // Each of these is refused with the same message, "inf" included.
    for (const char* bad : {"2x", "0x", "-3y", "", ".5", "inf"})
        EXPECT_EQ(fatal_message([&] { declare_variable(rt, bad, KIND_INT); }),
                  "\nError: Variable name must begin with a letter\n")
            << bad;
    // A digit after the first letter is accepted: no exception, so the message is "".
    EXPECT_EQ(fatal_message([&] { declare_variable(rt, "x2", KIND_INT); }), "");
    EXPECT_EQ(rt.vars.media(KIND_IMG).DATA[0], 0);  // a handle starts as the slot's own index
}

// Each kind's declaration command, keyword and messages, as scripts see them.
TEST(Variables, EveryKindDeclaresAndReportsUnderItsOwnName) {
    struct Case {
        int kind;
        const char* keyword;
        bool needs_display;
        const char* exists_as;
        const char* lookup_as;  // null: looked up through the numeric lookup instead
    };
    const Case cases[] = {
        {KIND_INT, "INT", false, "integer", nullptr},
        {KIND_FLOAT, "FLOAT", false, "float", nullptr},
        {KIND_MATRIX, "MATRIX", false, "MATRIX", "MATRIX"},
        {KIND_STRING, "STRING", false, "STRING", nullptr},
        {KIND_IMG, "IMG", true, "IMG", "IMG"},
        {KIND_MESH, "MESH", false, "MESH", "MESH"},
        {KIND_SOUND, "SOUND", false, "SOUND", "SND"},
        {KIND_MUSIC, "MUSIC", false, "MUSIC", "MUSIC"},
        {KIND_FONT, "FONT", true, "FONT", "FONT"},
        {KIND_MOVIE, "MOVIE", true, "MOVIE", "MOVIE"},
    };
    // For each kind the test checks its keyword, that a core command has that name with the
    // expected needs_display, the duplicate message, and (where lookup_as is set) the message for
    // an undeclared name.
    for (const Case& c : cases) {
        EXPECT_STREQ(kind_keyword(c.kind), c.keyword);
        auto command = std::find_if(core_commands.begin(), core_commands.end(),
                                    [&](const Command& cmd) { return cmd.name == c.keyword; });
        ASSERT_NE(command, core_commands.end()) << c.keyword;
        EXPECT_EQ(command->needs_display, c.needs_display) << c.keyword;
        // A new runtime for each kind, so x is always being declared for the first time.
        Runtime rt;
        push_all_local_variables(rt);
        declare_variable(rt, "x", c.kind);
        EXPECT_EQ(fatal_message([&] { declare_variable(rt, "x", c.kind); }),
                  std::string("\nError: Variable x already exists as ") + c.exists_as + "\n");
        if (c.lookup_as != nullptr) {
            EXPECT_EQ(fatal_message([&] { search_media_variable_position(rt, c.kind, "y"); }),
                      std::string("\nError: ") + c.lookup_as + " variable y is not defined\n");
        }
    }
}

TEST(Variables, MatrixDeclaration) {
    Runtime rt;
    push_all_local_variables(rt);
    // The number in brackets is the highest index, so m[9] holds 10 elements (0..9).
    int slot = declare_matrix(rt, "m[9]");
    EXPECT_EQ(rt.vars.SIZE_OF_MATRIX[slot], 10);
    EXPECT_EQ(rt.vars.matrix_p[slot]->size(), 10u);
    // Empty brackets, no brackets and no name each give the same message, which repeats the text
    // as written.
    for (const char* bad : {"m[]", "m", "[3]"})
        EXPECT_EQ(fatal_message([&] { declare_matrix(rt, bad); }),
                  std::string("Error: Incorect definition of matrix ") + bad + ".\n");
    // A size of 1e300 ends in a script error instead of an attempted allocation.
    EXPECT_EQ(fatal_message([&] { declare_matrix(rt, "huge[1e300]"); }), "Error: Can't alocate memory for MATRIX\n");
}

TEST(Variables, LocalsShadowGlobalsAndVanishWithTheirFrame) {
    Runtime rt;
    push_all_local_variables(rt);
    int global = declare_variable(rt, "a", KIND_FLOAT);
    EXPECT_EQ(search_numeric_variable_position_char(rt, "a"), global);  // also enters the cache
    // A nonzero proc position makes the next pushed frame hold locals that shadow the global a.
    rt.vars.current_proc_position = 1;
    push_all_local_variables(rt);
    int local = declare_variable(rt, "a", KIND_INT);
    // Spaces around the name are ignored. The lookup finds the local INT and records that kind in
    // is_int_or_float.
    EXPECT_EQ(search_numeric_variable_position_char(rt, " a "), local);
    EXPECT_EQ(rt.scan.is_int_or_float, KIND_INT);
    std::vector<int> released;
    // The hook records each SOUND handle that is released, so the test can see what the frame's
    // pop frees.
    rt.vars.release_resource[KIND_SOUND] = [&](int handle) { released.push_back(handle); };
    int snd = declare_variable(rt, "s", KIND_SOUND);
    // s is marked loaded, and the pop below hands its handle to the hook.
    rt.vars.snd.IS_LOADED[snd] = 1;
    pop_all_local_variables(rt);
    rt.vars.current_proc_position = 0;
    EXPECT_EQ(released, std::vector<int>{snd});
    // After the pop, lookups reach the global FLOAT again; the local found earlier is not
    // returned.
    EXPECT_EQ(search_numeric_variable_position_char(rt, "a"), global);
    EXPECT_EQ(rt.scan.is_int_or_float, KIND_FLOAT);
    // The only INT was the local, so none remain.
    EXPECT_EQ(rt.vars.count(KIND_INT), 0);
    EXPECT_EQ(fatal_message([&] { search_media_variable_position(rt, KIND_SOUND, "s"); }),
              "\nError: SND variable s is not defined\n");
}

TEST(Variables, TableLimit) {
    Runtime rt;
    push_all_local_variables(rt);
    // Fills the INT table exactly. One more declaration fails, and the count stays at
    // kMaxVariables.
    for (int i = 0; i < kMaxVariables; ++i) declare_variable(rt, "v" + std::to_string(i), KIND_INT);
    EXPECT_EQ(fatal_message([&] { declare_variable(rt, "last", KIND_INT); }),
              "Error: Too many INT variables (NUMBER_OF_INT_VARIABLES=16384)\n");
    EXPECT_EQ(rt.vars.count(KIND_INT), kMaxVariables);
}

}  // namespace
}  // namespace runqrl::interp
