// Opening a loading command's file through the packs' hook.
#include "interp/media_open.h"

#include "interp/errors.h"
#include "interp/runtime.h"

namespace runqrl::interp {

bool packs_enabled(Runtime& rt) { return static_cast<bool>(rt.ext.get<MediaPackHook>().open); }

SDL_RWops* open_media_in_packs(Runtime& rt, const std::string& name, const char* missing) {
    std::string why;
    SDL_RWops* stream = rt.ext.get<MediaPackHook>().open(rt, name, why);
    if (stream != nullptr) return stream;
    // Names and reasons may hold '%': only `missing` is a format.
    std::string message = format(missing, name.c_str());
    if (!why.empty()) message += "- Reason: " + why + "\n";
    recoverable(rt, "%s", message.c_str());
    return nullptr;
}

}  // namespace runqrl::interp
