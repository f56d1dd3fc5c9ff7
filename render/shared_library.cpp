// Opening a shared library on first use.
#include "render/shared_library.h"

#include <SDL.h>
#include <dlfcn.h>

namespace runqrl::render {

void* SharedLibrary::symbol(const char* name) {
    // call_once runs dlopen a single time even for concurrent callers; a failure is remembered,
    // and every later call reports the same error without retrying.
    std::call_once(opened_, [this] {
        handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* why = dlerror();
            error_ = std::string("Can't load ") + soname_ + ": " + (why != nullptr ? why : "unknown error");
        }
    });
    if (handle_ == nullptr) {
        SDL_SetError("%s", error_.c_str());
        return nullptr;
    }
    void* f = dlsym(handle_, name);
    // A missing symbol leaves the library open for other names.
    if (f == nullptr) SDL_SetError("%s has no %s", soname_, name);
    return f;
}

}  // namespace runqrl::render
