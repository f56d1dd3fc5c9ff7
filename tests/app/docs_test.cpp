// The language reference names every command the runtime knows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/startup.h"
#include "interp/runtime.h"

namespace runqrl::test {
namespace {

TEST(Docs, LanguageReferenceListsEveryCommand) {
    std::ifstream in(LANGUAGE_DOC);
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    ASSERT_FALSE(doc.empty());
    interp::Runtime rt;
    app::register_subsystems(rt);
    for (std::string_view name : rt.dispatcher.names())
        EXPECT_NE(doc.find(std::string(name)), std::string::npos) << name << " is not in docs/language.md";
}

}  // namespace
}  // namespace runqrl::test
