// The FILM reader on arbitrary bytes, mostly the packed form: open, play
// forward and backward over ranges, seek, then load into memory and play
// again. Decoding frames runs the PNG and JPEG decoders; no GL, no audio.
#include <cstddef>
#include <cstdint>

#include "media/film.h"

using namespace runqrl::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MovieContext ctx;
    uint32_t now = 1000;
    ctx.ticks = [&now] { return now += 1000; };
    // Only the film itself opens; pictures a text film names do not.
    ctx.open = [data, size](const std::string& name) -> std::unique_ptr<ByteSource> {
        if (name != "fuzz.flm") return nullptr;
        return memory_view_source(data, size);
    };
    FilmPlayer film(ctx);
    if (!film.Open("fuzz.flm")) return 0;
    film.ForceUpdateFrame();
    film.Play(2);
    for (int k = 0; k < 40; ++k) film.Update();
    film.SetPlayMode(1);
    film.PlayFrames(1, 3, 1);
    for (int k = 0; k < 10; ++k) film.Update();
    film.GoToFrame(2);
    film.GoToTime(1500);
    film.Update();
    film.Stop();
    if (film.LoadInMemory()) {
        film.SetPlayMode(0);
        film.Play(1);
        for (int k = 0; k < 10; ++k) film.Update();
    }
    return 0;
}
