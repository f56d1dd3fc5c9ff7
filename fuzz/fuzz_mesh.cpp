// The text mesh reader on arbitrary bytes; a mesh it accepts is written out
// and read back, and must come back whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "mesh/mesh.h"
#include "mesh/text_mesh.h"

using namespace runqrl::mesh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MscLibrary lib;
    MemorySource source(data, size);
    MeshPtr m = MSC_LoadTextMesh(lib, source);
    if (!m) return 0;
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    if (out == nullptr) return 0;
    const int saved = MSC_SaveTextMesh(lib, *m, out);
    std::fclose(out);
    if (saved) {
        MemorySource again(text, length);
        MeshPtr back = MSC_LoadTextMesh(lib, again);
        if (!back || back->nv != m->nv || back->nt != m->nt || back->triangles != m->triangles) std::abort();
    }
    std::free(text);
    return 0;
}
