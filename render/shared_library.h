// A shared library opened on first use rather than at start-up: the media
// libraries pull in dozens of others whose loading would otherwise cost every
// run, including the many that never show a picture or play a sound.
#pragma once
#include <mutex>
#include <string>

namespace runqrl::render {

class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname) : soname_(soname) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of a function, opening the library first when needed;
    // null (with the reason set as SDL's error) when either fails.
    void* symbol(const char* name);

    template <class F>
    F* function(const char* name) {
        return reinterpret_cast<F*>(symbol(name));
    }

private:
    const char* soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace runqrl::render
