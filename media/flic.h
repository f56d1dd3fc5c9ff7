// The FLIC player: Autodesk FLI and FLC animations decoded into a 24-bit
// frame buffer through a 256-colour palette.
#pragma once
#include <array>
#include <memory>

#include "media/movie.h"

namespace runqrl::media {

// Chunk numbers of the format.
enum FlicChunk : int {
    FLI_CEL_DATA = 3,
    FLI_COLOR_256 = 4,
    FLI_DELTA = 7,
    FLI_COLOR_64 = 11,
    FLI_LC = 12,
    FLI_BLACK = 13,
    FLI_BRUN = 15,
    FLI_COPY = 16,
    FLI_MINI = 18,
};

class FlicPlayer final : public MovieBase {
public:
    explicit FlicPlayer(MovieContext& ctx);
    ~FlicPlayer() override { Close(); }
    const char* Name() const override { return "FLIC"; }
    bool Open(const std::string& file) override;
    void Close() override;
    bool Stop() override;
    bool Play(int count) override;
    bool Update() override;
    // A FLIC file is only ever streamed, from its start.
    bool LoadInMemory() override { return false; }
    bool GoToFrame(int) override { return false; }
    bool GoToTime(int) override { return false; }
    bool PlayFrames(int, int, int) override { return false; }
    bool PlayTime(int, int, int) override { return false; }
    bool SetPlayMode(int) override { return false; }
    const std::vector<unsigned char>& pixels() const override { return frame_buffer; }

    // One frame's chunks, bytes after the 16-byte frame header: decodes them
    // into the frame buffer; false with the error text on an unknown chunk.
    bool decode_chunks(const unsigned char* data, size_t size, int chunks);

private:
    void reset();
    void rewind();
    // Reads and decodes the frame at the next-frame position; false on an
    // error. `shown` tells whether the frame changed the picture.
    bool read_frame(bool& shown);

    std::unique_ptr<ByteSource> file;
    bool flc = false;
    std::array<unsigned char, 256 * 3> palette{};
    std::vector<unsigned char> chunk_buffer;
    uint64_t next_frame = 128;
    std::vector<unsigned char> frame_buffer;  // width * height * 3, top row first
};

}  // namespace runqrl::media
