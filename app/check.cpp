// The script checker: loads a script the way a run does, then reads its tags
// statically, never calling a command handler, and reports what would fail
// or misbehave when it runs.
#include "app/check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "app/command_line.h"
#include "app/startup.h"
#include "interp/platform.h"
#include "interp/runtime.h"
#include "interp/suggest.h"

namespace runqrl::app {

namespace {

using interp::Runtime;

// Only space, newline, tab and carriage return count here; parameters and formals are trimmed and
// split by this set, while tag names are delimited by interp::is_white.
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Each character goes through unsigned char, so bytes above 127 never reach toupper as negative
// values.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A message of the runtime as a finding: one line, without the "Error: " lead.
std::string one_line(std::string msg) {
    // Only the first lead that matches after any leading newlines is removed, together with those
    // newlines. For example, "\nError: bad name\n" becomes "bad name\n", the loop below turns that
    // into "bad name " and the trim gives "bad name". A message of only spaces yields an empty
    // string.
    for (std::string_view lead : {"Error: ", "Error[3]: ", "Error : "}) {
        size_t first = msg.find_first_not_of('\n');
        if (first != std::string::npos && msg.compare(first, lead.size(), lead) == 0) {
            msg.erase(0, first + lead.size());
            break;
        }
    }
    for (char& c : msg)
        if (c == '\n') c = ' ';
    size_t a = msg.find_first_not_of(' '), b = msg.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : msg.substr(a, b - a + 1);
}

// Builds the wording of count messages. A fixed count of 0 gives "no parameters" and 1 gives "1
// parameter". An open upper end with min 2 gives "at least 2 parameters", and min 1 with max 3
// gives "1 to 3 parameters".
std::string describe_count(const interp::ParamCount& c) {
    auto n = [](int k) { return k == 1 ? std::string("1 parameter") : std::to_string(k) + " parameters"; };
    if (c.fixed()) return c.min == 0 ? "no parameters" : n(c.min);
    if (c.max == interp::ParamCount::kAnyCount) return "at least " + n(c.min);
    return std::to_string(c.min) + " to " + n(c.max);
}

struct Param {
    std::string text;  // without the white space around it; quotes kept
    long pos;          // its first character
};

struct Tag {
    long pos = 0;  // its '<'
    std::string name;
    std::vector<Param> params;
    // A tag closed right after its name has count 0. Anything else after the name, even a lone
    // space, starts the count at 1, and each comma outside quotes adds one.
    int count = 0;         // as the handler's count check sees it
    bool garbled = false;  // a '<' stands among its parameters
};

// A prefix test (rfind at 0): any name starting with IF or CHECK_ counts, as do CP,
// COMPARE_STRINGS and ELSE exactly. check_blocks accepts a '{' only after one of these.
bool is_condition(const std::string& name) {
    return name.rfind("IF", 0) == 0 || name.rfind("CHECK_", 0) == 0 || name == "CP" || name == "COMPARE_STRINGS" ||
           name == "ELSE";
}

// CALL or JP alone, or followed by one of the suffixes E, NE, B, S, BE or SE. So JPNE and CALLBE
// are jumps, while JP_IN_SOURCE and CALLX are not.
bool is_jump(const std::string& name) {
    std::string_view rest;
    if (name.rfind("CALL", 0) == 0) rest = std::string_view(name).substr(4);
    else if (name.rfind("JP", 0) == 0) rest = std::string_view(name).substr(2);
    else return false;
    return rest.empty() || rest == "E" || rest == "NE" || rest == "B" || rest == "S" || rest == "BE" || rest == "SE";
}

// A kind keyword of a declaration or formal parameter, or 0.
int kind_of_keyword(const std::string& word) {
    for (int k = interp::KIND_INT; k < interp::kKindCount; ++k)
        if (word == interp::kind_keyword(k)) return k;
    return 0;
}

// Only a pair of outer quotes is stripped; a lone '"', or text quoted on one side only, comes back
// unchanged.
std::string unquote(const std::string& t) {
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
    return t;
}

// Callers pass non-empty text, since t[0] is read before any size test. Apart from the four
// infinity and NaN spellings, it accepts an optional sign followed by digits, dots, e and E in any
// order with at least one digit. So "1e5" and "1.2.3" pass, while "+" and "e" do not.
bool is_number(const std::string& t) {
    if (t == "inf" || t == "-inf" || t == "nan" || t == "-nan") return true;
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i >= t.size()) return false;
    bool digit = false;
    for (; i < t.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(t[i])) != 0) digit = true;
        else if (t[i] != '.' && t[i] != 'e' && t[i] != 'E') return false;
    }
    return digit;
}

bool is_plain_name(const std::string& t) {
    return !t.empty() && is_name_start(t[0]) && std::all_of(t.begin(), t.end(), is_name_char);
}

// run() keeps a fixed order. Tags are read first because every later step walks tags_.
// Declarations and labels are collected before any tag is checked, since the checks look names up
// in them. Blocks come last, from the '{' offsets read_tags recorded.
class Checker {
public:
    explicit Checker(Runtime& rt) : rt_(rt), s_(rt.text.source), n_(rt.text.size_of_source()) {}

    void run() {
        read_tags();
        collect_declarations();
        for (const Tag& t : tags_) check_tag(t);
        check_blocks();
    }

    // The source offset and message of each finding, in the order found; check_loaded sorts them
    // by offset.
    std::vector<std::pair<long, std::string>> found;

private:
    void report(long pos, std::string msg) { found.emplace_back(pos, std::move(msg)); }

    // ---- reading the text as the scanner does -----------------------------

    void read_tags() {
        // Walks the whole source once. '#' and the character after it are passed over together, so
        // that character never opens a quote, tag or block. A negative result from find_quote_pair
        // ends the walk.
        long p = 0;
        while (p < n_) {
            char c = s_[p];
            if (c == '#') {
                p += 2;
            } else if (c == '"') {
                long q = interp::find_quote_pair(rt_, p);
                p = q < 0 ? n_ : q + 1;
            } else if (c == '{') {
                // Each '{' is stored with the index of the last tag read before it, or -1 when
                // there is none yet; a '{' at offset 0 is not recorded.
                if (p > 0) opens_.emplace_back(p, static_cast<int>(tags_.size()) - 1);
                ++p;
            } else if (c == '<') {
                p = read_tag(p);
            } else {
                ++p;
            }
        }
    }

    // Returns where scanning resumes. The name runs from the first non-white character after '<'
    // to white space or '>'; with no name ("<>" or "< >") nothing is recorded and scanning resumes
    // at that character. For example, <PRINT a, "x,y"> gives the name PRINT, the parameters a and
    // "x,y" (the quoted comma does not split) and count 2.
    long read_tag(long at) {
        long j = at + 1;
        while (j < n_ && interp::is_white(s_[j])) ++j;
        long e = j;
        while (e < n_ && !interp::is_white(s_[e]) && s_[e] != '>') ++e;
        Tag tag;
        tag.pos = at;
        tag.name = s_.substr(static_cast<size_t>(j), static_cast<size_t>(e - j));
        if (tag.name.empty()) return j;
        if (e < n_ && s_[e] == '>') {
            tags_.push_back(std::move(tag));
            return e + 1;
        }
        // Something other than '>' follows the name, so there is at least one parameter, possibly
        // empty; this is why <X > counts as 1.
        tag.count = 1;
        std::string cur;
        // The offset where the current parameter's raw text begins; adding the number of leading
        // spaces trimmed gives Param::pos.
        long start = e;
        auto push = [&] {
            size_t a = 0;
            while (a < cur.size() && is_space(cur[a])) ++a;
            size_t b = cur.size();
            while (b > a && is_space(cur[b - 1])) --b;
            tag.params.push_back(Param{cur.substr(a, b - a), start + static_cast<long>(a)});
            cur.clear();
        };
        for (long p = e; p < n_;) {
            char c = s_[p];
            if (c == '#') {
                cur.append(s_, static_cast<size_t>(p), 2);
                p += 2;
            } else if (c == '"') {
                long q = interp::find_quote_pair(rt_, p);
                // A negative result from find_quote_pair stops reading the parameters. The tag is
                // not kept and falls through to the missing '>' report.
                if (q < 0) break;
                cur.append(s_, static_cast<size_t>(p), static_cast<size_t>(q - p + 1));
                p = q + 1;
            } else if (c == ',') {
                push();
                start = ++p;
                ++tag.count;
            } else if (c == '>') {
                push();
                tags_.push_back(std::move(tag));
                return p + 1;
            } else if (c == '<') {
                push();
                tag.garbled = true;
                report(at, "'<' inside the parameters of " + tag.name + ": is its '>' missing?");
                tags_.push_back(std::move(tag));
                return p;
            } else {
                cur.push_back(c);
                ++p;
            }
        }
        // Reached when the source ends before '>' or a quote stopped reading. The tag is dropped,
        // and returning n_ ends read_tags.
        report(at, "the tag " + tag.name + " has no closing '>'");
        return n_;
    }

    // ---- what the script declares and defines -----------------------------

    void declare(const std::string& raw, int kind) {
        // Quotes are removed first. A name beginning with '$' is not recorded; instead it turns
        // off every "not declared" report for the script.
        std::string name = unquote(raw);
        if (name.empty()) return;
        if (name[0] == '$') {
            dynamic_names_ = true;  // the name is chosen while the script runs
            return;
        }
        // A MATRIX declaration keeps only the part before '[', so grid[3][4] declares grid. When a
        // name is declared twice, emplace keeps the kind of the first declaration.
        if (kind == interp::KIND_MATRIX) name = name.substr(0, name.find('['));
        declared_.emplace(name, kind);
    }

    // Tags named by a kind keyword declare each of their parameters, and every LABEL tag goes to
    // all_labels_. A PROC records, under its upper-cased name, the kind of each formal, read from
    // the first word of "KIND name". A formal without a kind keyword is stored as 0, so positions
    // still line up with call parameters.
    void collect_declarations() {
        for (const Tag& t : tags_) {
            if (int kind = kind_of_keyword(t.name)) {
                for (const Param& p : t.params) declare(p.text, kind);
            } else if (t.name == "LABEL" && !t.params.empty()) {
                all_labels_.insert(t.params[0].text);
            } else if (t.name == "PROC" && !t.params.empty()) {
                std::vector<int>& kinds = formals_[upper(t.params[0].text)];
                for (size_t k = 1; k < t.params.size(); ++k) {
                    const std::string& f = t.params[k].text;
                    size_t gap = std::find_if(f.begin(), f.end(), is_space) - f.begin();
                    int kind = kind_of_keyword(upper(f.substr(0, gap)));
                    kinds.push_back(kind);
                    size_t name_at = gap;
                    while (name_at < f.size() && is_space(f[name_at])) ++name_at;
                    if (kind != 0) declare(f.substr(name_at), kind);
                }
            }
        }
        // Reachable labels come from the runtime's own label table filled by evaluate_labels,
        // leaving out entries marked as procedures.
        for (size_t i = 0; i < rt_.control.LABEL.size(); ++i)
            if (!rt_.control.LABEL_IS_PROC[i]) labels_.insert(rt_.control.LABEL[i]);
        // These views point at the keys of declared_, which stay in place because declared_ is not
        // changed after this loop.
        for (const auto& [name, kind] : declared_) declared_names_.push_back(name);
    }

    // ---- the checks --------------------------------------------------------

    std::string near_variable(const std::string& name) const {
        // The result is either "; did you mean ...?" listing the nearest declared names, or empty,
        // so callers append it to a message directly.
        std::vector<std::string_view> near = interp::nearest_names(name, declared_names_);
        return near.empty() ? std::string() : "; did you mean " + interp::join_alternatives(near) + "?";
    }

    // An undeclared name so close to a declared one that it is likely a typo;
    // short names are too close to everything to tell.
    bool slip(const std::string& name) const {
        return name.size() >= 4 && declared_.count(name) == 0 && !near_variable(name).empty();
    }

    void undeclared(long pos, const std::string& name) {
        // Once any declaration used a '$' name, no name can be shown to be undeclared, so nothing
        // is reported.
        if (dynamic_names_ || declared_.count(name) != 0) return;
        report(pos, name + " is not declared" + near_variable(name));
    }

    // A parameter the command reads as a value, a text or a name. Names are
    // checked only where their form says they are variables: after '$', in an
    // expression, or, for a bare name, when it is one slip away from a
    // declared variable.
    void check_param(const Param& p, bool bare_is_variable) {
        const std::string& t = p.text;
        // Quoted texts and numbers never name variables.
        if (t.empty() || t[0] == '"' || is_number(t)) return;
        if (t[0] == '$') {
            // Every leading '$' is skipped, so "$$count" checks count; a '$' followed by anything
            // but a plain name is not checked.
            size_t at = t.find_first_not_of('$');
            if (at != std::string::npos && is_plain_name(t.substr(at))) undeclared(p.pos, t.substr(at));
            return;
        }
        if (is_plain_name(t)) {
            if (bare_is_variable) undeclared(p.pos, t);
            else if (slip(t) && labels_.count(t) == 0) undeclared(p.pos, t);
            return;
        }
        // An expression: only operators, brackets, numbers and names; a dot
        // next to a letter makes it a file name, anything else a text.
        static const std::string_view kExpr = "+-*/^()[]";
        // An operator in the first place, as in "-x", does not make an expression, and spaces are
        // allowed anywhere.
        bool has_operator = false;
        for (size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (kExpr.find(c) != std::string_view::npos) {
                if (i > 0) has_operator = true;
            } else if (c == ' ') {
            } else if (c == '.') {
                if ((i > 0 && std::isalpha(static_cast<unsigned char>(t[i - 1])) != 0) ||
                    (i + 1 < t.size() && std::isalpha(static_cast<unsigned char>(t[i + 1])) != 0))
                    return;
            } else if (!is_name_char(c)) {
                return;
            }
        }
        // Text such as "foo bar", with no operator after its first character, is left alone.
        if (!has_operator) return;
        // Without a declared name in it, "a/b" may as well be a folder and a
        // file, "top-left" a text: a name there counts as a variable only
        // when it is a slip away from one, or indexes like a MATRIX.
        std::vector<std::pair<std::string, bool>> names;  // name, followed by '['
        bool any_declared = false;
        for (size_t i = 0; i < t.size();) {
            // No name starts right after a letter, digit, underscore or dot, so the e of "2e5" or
            // the x of "3x" is not taken as a name. Names are consumed whole, so this only affects
            // letters that follow digits or dots.
            bool after_number = i > 0 && (is_name_char(t[i - 1]) || t[i - 1] == '.');
            if (!is_name_start(t[i]) || after_number) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < t.size() && is_name_char(t[j])) ++j;
            std::string name = t.substr(i, j - i);
            // inf and nan are number words, not names.
            if (name != "inf" && name != "nan") {
                names.emplace_back(name, j < t.size() && t[j] == '[');
                if (declared_.count(name) != 0) any_declared = true;
            }
            i = j;
        }
        // For example, in "score+bonus" with score declared, an undeclared bonus is reported. In
        // "top-left" with neither declared, nothing is reported unless a name is followed by '['
        // or is a slip.
        for (const auto& [name, indexed] : names)
            if (any_declared || indexed || slip(name)) undeclared(p.pos, name);
    }

    void check_label(const Param& p) {
        const std::string& name = p.text;
        // Empty names and '$' names are only known at run time, and reachable labels pass.
        if (name.empty() || name[0] == '$' || labels_.count(name) != 0) return;
        // A LABEL tag with this name exists, but the runtime's label table does not hold it.
        if (all_labels_.count(name) != 0) {
            report(p.pos, "label " + name + " comes after the first EXIT, where labels are not indexed");
            return;
        }
        // Suggestions are drawn only from reachable labels.
        std::vector<std::string_view> known(labels_.begin(), labels_.end());
        std::vector<std::string_view> near = interp::nearest_names(name, known);
        report(p.pos, "label " + name + " is not defined" +
                          (near.empty() ? "" : "; did you mean " + interp::join_alternatives(near) + "?"));
    }

    void check_call(const Tag& t, const std::vector<int>& formals) {
        // A call without a parameter list binds nothing, whatever the formals.
        if (t.count == 0 || (t.count == 1 && t.params[0].text.empty())) return;
        // The count check is skipped for garbled tags, whose parameters were cut short. For
        // example, a PROC with two formals called with three parameters gives "procedure F takes 2
        // parameters, found 3".
        if (!t.garbled && static_cast<size_t>(t.count) != formals.size())
            report(t.pos, "procedure " + t.name + " takes " +
                              describe_count(interp::ParamCount(static_cast<int>(formals.size()))) + ", found " +
                              std::to_string(t.count));
        // Parameters and formals are paired by position, up to the shorter list. A STRING formal
        // treats a bare word as text, any other known kind treats it as a variable, and kind 0
        // leaves it unchecked.
        for (size_t k = 0; k < t.params.size() && k < formals.size(); ++k) {
            int kind = formals[k];
            if (kind == interp::KIND_STRING) check_param(t.params[k], false);
            else if (kind != 0) check_param(t.params[k], true);
        }
    }

    void check_tag(const Tag& t) {
        // Looked up in the tables filled by register_subsystems; a name missing there may still be
        // a procedure or a label.
        const interp::Command* cmd = rt_.dispatcher.find(t.name);
        if (cmd == nullptr) {
            // A PROC name must also appear in the runtime's label table to be checked as a call.
            // formals_ is keyed by upper-cased names, and the tag name is matched against them as
            // written.
            auto proc = formals_.find(t.name);
            if (proc != formals_.end() &&
                rt_.control.LABEL.end() != std::find(rt_.control.LABEL.begin(), rt_.control.LABEL.end(), t.name)) {
                check_call(t, proc->second);
                return;
            }
            // A label written in capitals is called like a procedure.
            if (labels_.count(t.name) != 0) return;
            std::string hint = interp::did_you_mean(rt_, t.name);
            report(t.pos, "Command " + t.name + " not found" + (hint.empty() ? "" : "; " + hint));
            return;
        }
        if (!t.garbled && !cmd->params.accepts(t.count)) {
            std::string msg = t.name + " takes " + describe_count(cmd->params) + ", found " + std::to_string(t.count);
            // Only a tag like <X > has count 1 with an empty parameter.
            if (t.count == 1 && t.params[0].text.empty()) msg += " (a space before '>' counts as one)";
            report(t.pos, msg);
        }
        // Declarations, LABEL and PROC name things rather than read them, and collect_declarations
        // has already handled them.
        if (kind_of_keyword(t.name) != 0 || t.name == "LABEL" || t.name == "PROC") return;
        if (is_jump(t.name)) {
            // Only the first parameter of a jump is checked, as its target label.
            if (!t.params.empty()) check_label(t.params[0]);
            return;
        }
        if (t.name == "JP_IN_SOURCE" || t.name == "CHANGE_SOURCE") return;  // names in another file
        // For other commands, bare words are not assumed to be variables.
        for (const Param& p : t.params) check_param(p, false);
    }

    void check_blocks() {
        // The tag read just before each '{' must be a condition; for example, "<IF a> <PRINT x> {"
        // reports that '{' follows PRINT.
        for (const auto& [pos, before] : opens_) {
            if (before < 0) {
                report(pos, "'{' with no condition before it");
                continue;
            }
            const std::string& name = tags_[static_cast<size_t>(before)].name;
            // After a LABEL the flag is whatever the code that jumped or
            // called there left; inside a chain, a command after AND is the
            // chain's own affair (an AND after a false result skips it).
            const std::string& earlier = before > 0 ? tags_[static_cast<size_t>(before) - 1].name : std::string();
            if (name == "LABEL" || earlier == "AND" || earlier == "OR" || earlier == "NOT") continue;
            // When the last tag is itself AND, OR or NOT, the chain has no condition after its
            // joining word.
            if (name == "AND" || name == "OR" || name == "NOT")
                report(pos, "the condition before '{' ends with " + name);
            else if (!is_condition(name)) report(pos, "'{' follows " + name + ", which is not a condition");
        }
    }

    Runtime& rt_;
    const std::string& s_;
    const long n_;
    std::vector<Tag> tags_;
    std::vector<std::pair<long, int>> opens_;  // a '{' and the tag before it (-1: none)
    std::map<std::string, int> declared_;
    std::vector<std::string_view> declared_names_;
    bool dynamic_names_ = false;
    std::set<std::string> labels_;      // labels a jump can reach
    std::set<std::string> all_labels_;  // every LABEL tag, also after the first EXIT
    std::map<std::string, std::vector<int>> formals_;
};

std::vector<Finding> check_loaded(Runtime& rt, const std::string& name, const std::function<void(Runtime&)>& load) {
    std::vector<Finding> out;
    // When the runtime records no origin for the text, findings carry just the name; otherwise
    // location turns an offset into a place.
    auto where = [&](long pos) { return rt.text.origin.empty() ? name : rt.text.location(pos); };
    try {
        load(rt);
        interp::evaluate_labels(rt);
    } catch (const interp::ScriptError& e) {
        // A load error gives this one finding and the Checker never runs. The error's hint is
        // added in brackets, or else a note when the error offset is on a quote.
        std::string msg = one_line(e.what());
        if (!e.hint.empty()) msg += " (" + e.hint + ")";
        else if (e.position >= 0 && e.position < rt.text.size_of_source() && rt.text.source[e.position] == '"')
            msg += " (the quote here is never closed)";
        out.push_back(Finding{where(e.position), msg});
        return out;
    } catch (const interp::ExitRequest&) {
        // An ExitRequest during loading ends the check with no findings.
        return out;  // a signal while loading
    } catch (const std::bad_alloc&) {
        out.push_back(Finding{name, "out of memory"});
        return out;
    }
    Checker c(rt);
    c.run();
    // stable_sort keeps findings at the same offset in the order found; for example, the "'<'
    // inside" report made while reading stays before a "not found" report for the same tag.
    std::stable_sort(c.found.begin(), c.found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [pos, msg] : c.found) out.push_back(Finding{where(pos), std::move(msg)});
    return out;
}

std::unique_ptr<Runtime> checking_runtime() {
    // Registering the subsystems fills the command tables that check_tag looks commands up in; no
    // command is run.
    auto rt = std::make_unique<Runtime>();
    register_subsystems(*rt);
    return rt;
}

}  // namespace

std::vector<Finding> check_script(const std::string& path) {
    auto rt = checking_runtime();
    // A plain file is loaded by its path as given.
    if (!interp::is_folder(path)) return check_loaded(*rt, path, [&](Runtime& r) { interp::load_source(r, path); });
    // A game folder is checked the way `runqrl DIR` runs it: from inside.
    std::optional<std::string> script = folder_script(path);
    if (!script) return {Finding{path, "no main.qrl (or other start script) in this folder"}};
    // The current folder is kept as a descriptor so that fchdir can return to it; chdir changes
    // the working folder of the whole process while the check runs.
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(path.c_str()) != 0) {
        if (here >= 0) close(here);
        return {Finding{path, "can't enter this folder"}};
    }
    // The script is loaded by its name relative to the folder, as a run from inside it would.
    std::vector<Finding> out = check_loaded(*rt, *script, [&](Runtime& r) { interp::load_source(r, *script); });
    bool back = fchdir(here) == 0;
    close(here);
    // Every finding's place is prefixed with the folder, so games/x and main.qrl:12 give
    // games/x/main.qrl:12.
    for (Finding& f : out) f.where = path + "/" + f.where;
    if (!back) out.push_back(Finding{path, "can't return to the folder runqrl started in"});
    return out;
}

std::vector<Finding> check_text(std::string_view raw, const std::string& name) {
    // The runtime from checking_runtime is a temporary that lives to the end of this full
    // expression, so it outlasts the call.
    return check_text(*checking_runtime(), raw, name);
}

std::vector<Finding> check_text(Runtime& rt, std::string_view raw, const std::string& name) {
    return check_loaded(rt, name, [&](Runtime& r) { interp::load_text(r, raw, name); });
}

int run_check(const std::vector<std::string>& files, std::ostream& out) {
    // problems counts findings over all files, and bad_files counts the files with at least one.
    // For example, two findings in one of three files print "2 problems in 1 file of 3".
    size_t problems = 0, bad_files = 0;
    for (const std::string& f : files) {
        std::vector<Finding> found = check_script(f);
        for (const Finding& x : found) out << x.where << ": " << x.message << "\n";
        problems += found.size();
        if (!found.empty()) ++bad_files;
    }
    auto plural = [](size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); };
    if (problems == 0) out << plural(files.size(), "file") << " checked, no problems found\n";
    else out << plural(problems, "problem") << " in " << plural(bad_files, "file") << " of " << files.size() << "\n";
    // Any finding gives exit status 1. An empty file list prints "0 files checked, no problems
    // found" and returns 0.
    return problems == 0 ? 0 : 1;
}

}  // namespace runqrl::app
