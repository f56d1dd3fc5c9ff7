// How loading commands reach an enabled pack without knowing the pack layer:
// it keeps a hook here filled while a pack is enabled.
#pragma once
#include <functional>
#include <string>

struct SDL_RWops;

namespace runqrl::interp {

struct Runtime;

struct MediaPackHook {
    // The file as a read stream the caller owns: the entry when an enabled
    // pack holds the name, otherwise the file from the disk (as find_media
    // finds it). Null when neither can be read, with the reason in `why` when
    // the pack holds an entry that cannot be read.
    std::function<SDL_RWops*(Runtime&, const std::string& name, std::string& why)> open;
};

// Whether loading commands read through the packs (ENABLE_RPK is in force).
bool packs_enabled(Runtime& rt);

// For a loading command while packs are enabled: the file's stream, or null
// once the recoverable `missing` message (with the file's name for %s) has
// been reported.
inline constexpr const char* kMissingInArchive = "\nError: Can't find %s file in archive\n";
SDL_RWops* open_media_in_packs(Runtime& rt, const std::string& name, const char* missing = kMissingInArchive);

}  // namespace runqrl::interp
