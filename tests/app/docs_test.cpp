// The language reference names every command the runtime knows, and its
// quick reference cards agree with the command tables.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/startup.h"
#include "interp/runtime.h"

namespace runqrl::test {
namespace {

std::string language_doc() {
    std::ifstream in(LANGUAGE_DOC);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);) {
        size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
        out.push_back(a == std::string::npos ? std::string() : part.substr(a, b - a + 1));
    }
    return out;
}

TEST(Docs, LanguageReferenceListsEveryCommand) {
    const std::string doc = language_doc();
    ASSERT_FALSE(doc.empty());
    interp::Runtime rt;
    app::register_subsystems(rt);
    for (std::string_view name : rt.dispatcher.names())
        EXPECT_NE(doc.find(std::string(name)), std::string::npos) << name << " is not in docs/language.md";
}

// Each command has one row on one card, with one name per parameter (`...`
// for a list, `[x]` for one that may be left out) matching its table's
// count; every command of a table is on the same card.
TEST(Docs, QuickReferenceCardsMatchTheTables) {
    const std::string doc = language_doc();
    const size_t start = doc.find("\n## Quick reference\n");
    ASSERT_NE(start, std::string::npos);
    struct Row {
        std::string card;
        interp::ParamCount params;
    };
    std::map<std::string, Row> rows;
    std::string card;
    std::istringstream lines(doc.substr(start + 1));
    std::string line;
    std::getline(lines, line);  // the section's own heading
    while (std::getline(lines, line) && line.rfind("## ", 0) != 0) {
        if (line.rfind("### ", 0) == 0) card = line.substr(4);
        if (line.rfind("| ", 0) != 0 || line.rfind("| Command |", 0) == 0) continue;
        std::vector<std::string> cells = split(line.substr(1, line.size() - 2), '|');
        ASSERT_EQ(cells.size(), 3u) << line;
        int required = 0, optional = 0;
        bool list = false;
        if (!cells[1].empty()) {
            for (const std::string& p : split(cells[1], ',')) {
                if (p == "...") list = true;
                else if (p.front() == '[') ++optional;
                else ++required;
            }
        }
        interp::ParamCount count(required, list ? interp::ParamCount::kAnyCount : required + optional);
        for (const std::string& name : split(cells[0], ','))
            EXPECT_TRUE(rows.emplace(name, Row{card, count}).second) << name << " has two rows";
    }
    interp::Runtime rt;
    app::register_subsystems(rt);
    for (std::span<const interp::Command> table : rt.dispatcher.tables()) {
        const std::string first_card = rows.count(std::string(table.front().name)) != 0
                                           ? rows[std::string(table.front().name)].card
                                           : std::string();
        for (const interp::Command& c : table) {
            auto it = rows.find(std::string(c.name));
            if (it == rows.end()) {
                ADD_FAILURE() << c.name << " is on no card";
                continue;
            }
            EXPECT_EQ(it->second.card, first_card) << c.name << " is not on the card of " << table.front().name;
            if (c.params.declared()) {
                EXPECT_EQ(it->second.params.min, c.params.min) << c.name;
                EXPECT_EQ(it->second.params.max, c.params.max) << c.name;
            }
            rows.erase(it);
        }
    }
    // INCLUDE is done by the loader, before any command runs.
    rows.erase("INCLUDE");
    for (const auto& [name, row] : rows) ADD_FAILURE() << name << " is on the card " << row.card << " but unknown";
}

}  // namespace
}  // namespace runqrl::test
