// The FILM player: the runtime's own movies, a sequence of PNG or JPEG
// pictures with an optional music track, in a text form that names picture
// files or a packed form that holds them.
#pragma once
#include <SDL_mixer.h>

#include <map>
#include <memory>

#include "media/movie.h"

namespace runqrl::media {

enum FilmFrameType : int { FILM_PNG = 1, FILM_JPEG = 2 };

// The packed form's layout.
constexpr char kFilmTextMagic[] = "FILMTEXT";
constexpr unsigned char kFilmBinMagic[8] = {'F', 'I', 'L', 'M', 'B', 'I', 'N', 0};
constexpr size_t kFilmHeaderSize = 64;
constexpr size_t kFilmFrameHeaderSize = 16;

// The frame type a picture file's name gives: JPEG when it holds ".jpg" or
// ".jpeg", else PNG when it holds ".png", else 0.
int film_frame_type(const std::string& name);

class FilmPlayer final : public MovieBase {
public:
    explicit FilmPlayer(MovieContext& ctx);
    ~FilmPlayer() override { Close(); }
    const char* Name() const override { return "FILM"; }
    bool Open(const std::string& file) override;
    void Close() override;
    bool Stop() override;
    bool Play(int count) override;
    bool Update() override;
    bool Pause() override;
    bool Resume() override;
    bool LoadInMemory() override;
    bool GoToFrame(int frame) override;
    bool GoToTime(int ms) override;
    bool PlayFrames(int first, int last, int count) override;
    bool PlayTime(int first_ms, int last_ms, int count) override;
    bool SetPlayMode(int mode) override;
    const std::vector<unsigned char>& pixels() const override { return work_texture; }
    // Whether this film holds the music.
    bool has_music() const { return music != nullptr; }

private:
    void reset();
    bool open_text();
    bool open_packed();
    void load_music(SDL_RWops* stream);
    // Moves to the next frame of the range in the play direction; false when
    // the range is used up.
    bool step();
    // Places the film so that the next step shows `frame`.
    void before(int frame);
    int range_start() const { return direction == 1 ? last_frame - 1 : first_frame; }
    // Decodes the current frame and copies it to the targets.
    bool show();
    enum class Bytes { Ready, Nothing, Failed };
    // The picture bytes of a frame and their type; Nothing for a packed
    // record without its tag.
    Bytes frame_bytes(int frame, int& type, const unsigned char*& data, size_t& size);
    bool set_music_position(int frame);

    std::unique_ptr<ByteSource> file;  // the packed form's file, or its bytes once in memory
    bool packed = false;
    int direction = 0;  // 0 forward, 1 backward
    std::vector<uint32_t> frame_offset, frame_type, frame_size;
    std::vector<std::string> picture;                             // text form: a name per listed frame
    std::map<std::string, std::vector<unsigned char>> in_memory;  // text form loaded into memory, by name
    std::vector<unsigned char> work;                              // a streamed frame's bytes
    std::string music_name;
    Mix_Music* music = nullptr;
    // The decoded picture as a texture buffer, its frame and texture sizes.
    std::vector<unsigned char> work_texture;
    int picture_w = -1, picture_h = -1, buffer_w = -1, buffer_h = -1;
};

}  // namespace runqrl::media
