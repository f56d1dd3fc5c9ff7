// What scanning the script text found, remembered per position so that a tag
// run again is not scanned again: the command a '<' names, where plain text
// between commands ends, each parameter's text and its compiled form. Only
// what depends on the text alone is kept (errors are never remembered: a
// failing scan runs again and fails again), and all of it is forgotten when
// the text is replaced.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interp/fastexpr.h"

namespace runqrl::interp {

struct Command;

// A parameter as get_option collects it.
struct DecodedOption {
    long end = 0;  // the ',' or '>' that ends it
    int final_param = 0;
    std::string text;
    bool dollar = false;        // a '$' reference, resolved each time
    bool has_operator = false;  // an operator after the first character
    bool number = false;        // reads as a number
    double literal = 0;         // its value when it is a number
    double text_number = 0;     // what the text reads as (atof), number or not
    bool name = false;          // NAME or -NAME: a plain variable
    bool negate = false;
    NameSite site;                     // the NAME of a plain variable
    CompiledExpr* expr = nullptr;      // value mode, when compiled
    CompiledTarget* target = nullptr;  // reference mode, when compiled
    bool expr_tried = false, target_tried = false;
};

// A parameter as get_text collects it.
struct DecodedText {
    long pc = 0;  // where scanning goes on
    int end_of_parameters = 0;
    int in_quotes = 0;
    std::string text;
    CompiledExpr* expr = nullptr;  // the text as a value, once asked for
    bool expr_tried = false;
};

// A formal parameter of a PROC as written: its kind and its name.
struct DecodedFormal {
    int kind = 0;
    std::string name;
};

struct DecodedTag {
    long position = 0;  // its '<'
    long name_end = 0;
    int param_count = -3;  // as DecodedEntry::param_count, for the parameters after the name
    std::string name;
    const Command* command = nullptr;
    bool command_known = false;
    int label = -2;  // the procedure's label index; -1 none; -2 not looked up
    // A PROC tag whose formals are all of value kinds (a media formal's name
    // may be a `$` reference, resolved at each call): its name and formals,
    // and where scanning goes on after them; -1 until decoded.
    long formals_end = -1;
    // A FOR tag whose variable and first value are plain text: where its
    // step parameter begins; -1 until known.
    long for_step_at = -1;
    // ... and, once its step is known to be plain text too, the step as
    // decoded (its compiled form tried), so that a re-entry reads nothing.
    DecodedOption* for_step = nullptr;
    std::string proc_name;
    std::vector<DecodedFormal> formals;
    // Its first parameters as decoded (decoded_parameters): how many are
    // known, -1 when one of them is a `$` reference.
    static constexpr int kMaxQuick = 4;
    int quick_count = 0;
    DecodedOption* quick[kMaxQuick] = {};
};

struct DecodedEntry {
    long plain_end = -1;                      // search_command: the first position from here that is not plain text
    DecodedEntry* plain_end_entry = nullptr;  // ... and its entry
    long skip_end = -1;                       // skip_parantheses: just past the block from here, for this pair
    char skip_open = 0, skip_close = 0;
    int param_count = -3;  // too_few_too_many: -1 none, else the count; -3 unknown
    std::unique_ptr<DecodedTag> tag;
    std::unique_ptr<DecodedOption> option;
    std::unique_ptr<DecodedText> text;
};

class DecodedSource {
public:
    // Off: every fetch scans the text and evaluates through text, as the
    // reference. RUNQRL_TEXT_ONLY=1 in the environment switches it off.
    bool enabled = true;

    // Forgets everything; the next lookups belong to a text of `size` bytes.
    void reset(size_t size);
    // The entry of a text position, created on first use; null when off.
    // Every fetch asks, so the common case stays inline.
    DecodedEntry* at(long pos) {
        if (!enabled || static_cast<size_t>(pos) >= index_.size()) return nullptr;
        const uint32_t i = index_[static_cast<size_t>(pos)];
        return i != 0 ? entries_[i - 1].get() : create(pos);
    }
    // Compiled forms by text, shared by every place that names the same text.
    CompiledExpr* expression(const std::string& text);
    CompiledTarget* target(const std::string& text);

private:
    DecodedEntry* create(long pos);

    std::vector<uint32_t> index_;                         // per position: entry number + 1, 0 for none
    std::vector<std::unique_ptr<DecodedEntry>> entries_;  // entries stay where they are as more are made
    std::unordered_map<std::string, std::unique_ptr<CompiledExpr>> expressions_;
    std::unordered_map<std::string, std::unique_ptr<CompiledTarget>> targets_;
};

}  // namespace runqrl::interp
