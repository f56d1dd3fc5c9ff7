// Near misses: the known names closest to a misspelt one, for hints.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace runqrl::interp {

// Edits (insertion, deletion, substitution, swap of neighbours) that turn a
// into b; any answer above `limit` is given as limit + 1, found early.
int edit_distance(std::string_view a, std::string_view b, int limit);

// The candidates closest to `name`, at most three, when they are close
// enough to be a slip of the keyboard (more slack for longer names); empty
// when none is, or when `name` itself is a candidate.
std::vector<std::string_view> nearest_names(std::string_view name, const std::vector<std::string_view>& candidates);

// "A", "A or B", "A, B or C".
std::string join_alternatives(const std::vector<std::string_view>& names);

}  // namespace runqrl::interp
