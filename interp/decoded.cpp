// The per-position memory of the decoded text and the compiled forms by text.
#include "interp/decoded.h"

namespace runqrl::interp {

void DecodedSource::reset(size_t size) {
    index_.assign(enabled ? size + 1 : 0, 0);
    entries_.clear();
    // Compiled forms depend on their text alone; their name lookups check
    // their scope, so they outlive a change of source.
}

CompiledExpr* DecodedSource::expression(const std::string& text) {
    auto it = expressions_.find(text);
    if (it == expressions_.end()) it = expressions_.emplace(text, CompiledExpr::compile(text)).first;
    return it->second.get();
}

CompiledTarget* DecodedSource::target(const std::string& text) {
    auto it = targets_.find(text);
    if (it == targets_.end()) it = targets_.emplace(text, CompiledTarget::compile(text)).first;
    return it->second.get();
}

}  // namespace runqrl::interp
