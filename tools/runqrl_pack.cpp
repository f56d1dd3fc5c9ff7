// runqrl-pack: builds an RPK pack from folders and files, or lists the
// entries of any pack (RPK or ZIP).
//   runqrl-pack OUTPUT.rpk FOLDER_OR_FILE...
//   runqrl-pack --list PACK
#include <cstdio>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "pack/rpk_writer.h"

namespace {

// Returns 1 so main can return it directly.
int usage() {
    std::fprintf(stderr,
                 "usage: runqrl-pack OUTPUT.rpk FOLDER_OR_FILE...\n"
                 "       runqrl-pack --list PACK\n");
    return 1;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "runqrl-pack: %s\n", message.c_str());
    return 1;
}

int list(const std::string& name) {
    runqrl::pack::PackState s;
    if (!runqrl::pack::RPACK_AddPack(s, name)) return fail("can't open the pack " + name + ": " + s.last_error);
    // The state is fresh with one pack added, so its entries are read from the front of PACKList;
    // each size is right-aligned in twelve columns.
    for (const auto& e : s.PACKList.front()->entries)
        std::printf("%12lld  %s\n", static_cast<long long>(e.size), e.name.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --list takes exactly one pack; "--list a b" reaches usage because the first word starts with
    // '-'.
    if (args.size() == 2 && args[0] == "--list") return list(args[1]);
    if (args.size() < 2 || args[0].rfind("-", 0) == 0) return usage();
    // The output name is checked before any input is read, so a wrong name leaves nothing half
    // done.
    if (runqrl::pack::loader_for(args[0]) != &runqrl::pack::RPKLoader)
        return fail("the pack to write must have a name ending in .rpk: " + args[0]);
    std::vector<runqrl::pack::PackInput> inputs;
    std::string error;
    for (size_t i = 1; i < args.size(); ++i)
        if (!runqrl::pack::collect_inputs(args[i], inputs, error)) return fail(error);
    if (!runqrl::pack::write_rpk(args[0], inputs, error)) return fail(error);
    return 0;
}
