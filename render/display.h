// The window and its OpenGL context, the coordinate spaces, the global
// viewport with its border, the background, 2D mode, and CLEAR/RENDER.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace runqrl::render {

struct State;

// A pointer image as the frame draws it: a texture w by h working units with
// its top-left corner at (x, y), in the colour (r, g, b, a).
struct PointerImage {
    unsigned texture = 0;
    double x = 0, y = 0, w = 0, h = 0;
    float r = 1, g = 1, b = 1, a = 1;
};

struct DisplayState {
    int qrlopenglinit = 0;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    uint32_t qrl_video_flags = 0;
    int qrlwindowwidth = 0, qrlwindowheight = 0;
    int qrlwindowbpp = 0;
    int qrlworkingwidth = 0, qrlworkingheight = 0;
    float qrlworkingratio = 1;
    int qrl_is_working_resolution_set = 0;
    int qrlglobalviewportx = 0, qrlglobalviewporty = 0, qrlglobalviewportw = 0, qrlglobalviewporth = 0;
    int qrl_is_global_viewport_set = 0;
    int qrlneedsborder = 0;
    float qrlborder_r = 0, qrlborder_g = 0, qrlborder_b = 0;
    float qrlbackcolor[3] = {1, 1, 1};
    unsigned char _qrlisbackground = 0;
    unsigned qrlbackgroundtexture = 0;
    int qrlbgflip = 0;
    int _qrlis2d = 0;
    unsigned char _qrlislighting = 0;
    unsigned char _qrlistex2d = 0;
    int qrlpixelsnapping = 1;
    unsigned qrl_fb_tex = 0;
    int qrl_fb_tex_w = 0, qrl_fb_tex_h = 0;
    SDL_Surface* qrl_icon = nullptr;
    // The frame RENDER last showed, copied out of the back buffer before the
    // swap while keep_shown_frame is on (a script that takes screenshots):
    // after the swap the back buffer is the next frame's canvas.
    bool keep_shown_frame = false;
    // CLEAR's depth half, not yet done: only drawing with depth testing on
    // reads or writes depth, and a frame of 2D alone never does, so the
    // clear waits for the first GL call that may (flush_sprites). Until
    // then the buffer holds nothing anyone can see, or, after a swap,
    // nothing defined.
    bool depth_clear_pending = false;
    unsigned shown_frame_tex = 0;
    int shown_frame_w = 0, shown_frame_h = 0;  // the window's size; 0 until a frame has been kept
    // The pointer in window pixels, as the event poll last saw it.
    int pointer_x = 0, pointer_y = 0;
    // Set by the event poll when the window is closed or the process is asked to quit.
    bool quit_requested = false;
    // Advances every loaded movie once; CLEAR runs it on drawn frames. The
    // movie subsystem installs it.
    std::function<void()> update_movies;
    // The event poll that CLEAR runs; the input subsystem installs it.
    std::function<void(State&)> poll_events;
    // The pointer image RENDER draws as its first step, when this gives one;
    // input installs it.
    std::function<bool(PointerImage&)> pointer_image;
    // Shows or hides the pointer the way input does (its image included);
    // input installs it.
    std::function<void(State&, bool)> set_pointer_shown;
};

// Start-up overrides the display reads when it opens.
struct DisplayOverrides {
    int qrl_edfs_flag = 0;
    int qrl_force_width = -1, qrl_force_height = -1;
};

void init_nongl_variables(State& s);
// Opens the window; "" on success, else the message (the mode could not be set).
std::string init_opengl(State& s, int width, int height, bool fullscreen, const DisplayOverrides& o);
void close_display(State& s);

void clear(State& s);
// Does CLEAR's pending depth clear (DisplayState::depth_clear_pending).
void clear_pending_depth(State& s);
// flush_sprites for the 2D paths, which draw with depth testing off
// (entering 2D turns it off): a pending depth clear may wait on there.
void flush_2d_sprites(State& s);
void render(State& s);
void enter_2d(State& s);
// Leaves 2D mode: the 3D switches 2D turned off come back and the camera is
// applied again.
void return_from_2d(State& s);
// Sends drawing still held back to the frame buffer, for a pass that reads
// the frame (the screen effects).
void flush_drawing(State& s);
void apply_global_viewport(const State& s);
void set_global_viewport(State& s, int x, int y, int w, int h);
void set_aspect_ratio(State& s, double w, double h);
void set_working_resolution(State& s, int w, int h);
void set_border_color(State& s, float r, float g, float b);
void set_background_color(State& s, float r, float g, float b);
bool set_application_icon(State& s, const std::string& path);
// The same from bytes already read (a pack's entry); the name tells the format.
bool set_application_icon(State& s, const std::string& name, const std::vector<unsigned char>& bytes);
void set_window_title(State& s, const std::string& title);
unsigned create_empty_texture(int w, int h);
void get_fb_size(int& w, int& h);

double qrl_get_relative_x(const State& s, double px);
double qrl_get_relative_y(const State& s, double py);
double qrl_get_real_x(const State& s, double wx);
double qrl_get_real_y(const State& s, double wy);

// Window pixel to whole working units and back, truncated toward zero; false
// while the viewport is unknown (before the window opens), leaving the
// outputs alone. Values beyond the int range become 0.
bool window_to_working(const State& s, int px, int py, int& wx, int& wy);
bool working_to_window(const State& s, int wx, int wy, int& px, int& py);

// Moves the pointer to a point given in working coordinates.
void warp_pointer(State& s, int wx, int wy);
void show_pointer(bool shown);
// Shows or hides the script's pointer: the pointer image when input has one,
// else the system cursor.
void show_mouse(State& s, bool shown);

// Writes the global viewport of the frame RENDER last showed as a PNG (before
// the first RENDER, the current drawing); "" or the failure.
std::string save_screenshot(State& s, const std::string& path);

}  // namespace runqrl::render
