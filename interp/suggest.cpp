// Near misses between names, by edit distance.
#include "interp/suggest.h"

#include <algorithm>
#include <cstdlib>

namespace runqrl::interp {

int edit_distance(std::string_view a, std::string_view b, int limit) {
    const size_t n = a.size(), m = b.size();
    // Three rows suffice: a swap of neighbours looks two rows back.
    std::vector<int> before(m + 1), prev(m + 1), cur(m + 1);
    for (size_t j = 0; j <= m; ++j) prev[j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i) {
        cur[0] = static_cast<int>(i);
        int row_best = cur[0];
        for (size_t j = 1; j <= m; ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                cur[j] = std::min(cur[j], before[j - 2] + 1);
            row_best = std::min(row_best, cur[j]);
        }
        // No later row can come back under the best of this one and the one before.
        if (row_best > limit && i > 1 && *std::min_element(prev.begin(), prev.end()) > limit) return limit + 1;
        std::swap(before, prev);
        std::swap(prev, cur);
    }
    return prev[m];
}

std::vector<std::string_view> nearest_names(std::string_view name, const std::vector<std::string_view>& candidates) {
    const int slack = std::clamp(static_cast<int>(name.size()) / 3, 1, 3);
    int best = slack + 1;
    std::vector<std::string_view> out;
    for (std::string_view c : candidates) {
        // Lengths alone already rule most names out.
        int gap = static_cast<int>(c.size()) - static_cast<int>(name.size());
        if (std::abs(gap) > slack) continue;
        int d = edit_distance(name, c, slack);
        if (d == 0) return {};
        if (d < best) {
            best = d;
            out.clear();
        }
        if (d <= slack && d == best && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    if (out.size() > 3) out.resize(3);
    return out;
}

std::string join_alternatives(const std::vector<std::string_view>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += names[i];
    }
    return out;
}

}  // namespace runqrl::interp
