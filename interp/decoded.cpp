// The per-position memory of the decoded text and the compiled forms by text.
#include "interp/decoded.h"

namespace runqrl::interp {

void DecodedSource::reset(size_t size) {
    index_.assign(enabled ? size + 1 : 0, 0);
    entries_.clear();
    // Compiled forms depend on their text alone; their name lookups check
    // their scope, so they outlive a change of source.
}

DecodedEntry* DecodedSource::create(long pos) {
    entries_.push_back(std::make_unique<DecodedEntry>());
    index_[static_cast<size_t>(pos)] = static_cast<uint32_t>(entries_.size());
    return entries_.back().get();
}

namespace {

// Texts built at run time (a `$` reference passed on) could each add a
// compiled form; past this many the rest go through text.
constexpr size_t kMaxCompiledTexts = 1 << 16;

template <class Map, class Compile>
auto* compiled(Map& map, const std::string& text, Compile compile) {
    auto it = map.find(text);
    if (it == map.end()) {
        if (map.size() >= kMaxCompiledTexts) return decltype(it->second.get()){};
        it = map.emplace(text, compile(text)).first;
    }
    return it->second.get();
}

}  // namespace

CompiledExpr* DecodedSource::expression(const std::string& text) {
    return compiled(expressions_, text, CompiledExpr::compile);
}

CompiledTarget* DecodedSource::target(const std::string& text) {
    return compiled(targets_, text, CompiledTarget::compile);
}

}  // namespace runqrl::interp
