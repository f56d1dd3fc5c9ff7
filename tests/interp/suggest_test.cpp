// Near misses offered for misspelt names.
#include "interp/suggest.h"

#include <gtest/gtest.h>

namespace runqrl::interp {
namespace {

TEST(Suggest, NearestNames) {
    const std::vector<std::string_view> known = {"CLEAR", "LOAD_FONT", "LOAD_MESH", "JP", "JPE", "CP", "SPHERE"};
    const struct {
        std::string_view name;
        std::string expected;
    } cases[] = {
        {"LOAD_FNT", "LOAD_FONT"},   // a letter left out
        {"CLAER", "CLEAR"},          // two letters swapped
        {"LOADFONT", "LOAD_FONT"},   // no underscore
        {"LOAD_MOSH", "LOAD_MESH"},  // one wrong letter
        {"SP", "CP or JP"},          // every name at the same distance
        {"CLEAR", ""},               // a known name needs no hint
        {"SPHERES_AND_CUBES", ""},   // too far from anything
        {"X", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(join_alternatives(nearest_names(c.name, known)), c.expected) << c.name;
}

}  // namespace
}  // namespace runqrl::interp
