// The window and its OpenGL context, the global viewport and border, the
// background, 2D mode, and the two passes that frame every picture.
#include "render/display.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "render/camera.h"
#include "render/decoders.h"
#include "render/draw2d.h"
#include "render/material.h"
#include "render/pacing.h"
#include "render/state.h"
#include "render/transform.h"

namespace runqrl::render {

namespace {

// The effect texture's usual side, reported by get_fb_size.
constexpr int kFrameTextureSize = 1024;

void set_colour(const MaterialState& m) { glColor4f(m.qrlr, m.qrlg, m.qrlb, m.qrla); }

// Only when texturing is on, so a pass that bound its own texture hands the material's texture
// back.
void rebind_current_texture(const State& s) {
    if (glIsEnabled(GL_TEXTURE_2D)) glBindTexture(GL_TEXTURE_2D, s.material.qrlcurrenttexture);
}

// Orthographic projection over the whole window, model-view identity.
void window_projection(const DisplayState& d) {
    // One unit per window pixel, origin at the bottom left; callers set the viewport first.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, d.qrlwindowwidth, 0, d.qrlwindowheight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The winding is clockwise on screen; callers turn face culling off before drawing it.
void fill_rect(float x, float y, float w, float h) {
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x, y + h);
    glVertex2f(x + w, y + h);
    glVertex2f(x + w, y);
    glEnd();
}

// Lighting is recorded as on when the display flag already said so or GL had it enabled, so
// pop_clear_flags restores it in either case; texturing is recorded as GL has it.
void push_clear_flags(State& s) {
    DisplayState& d = s.display;
    if (s.material._qrliscullface) glEnable(GL_CULL_FACE);
    if (d._qrlislighting) glEnable(GL_LIGHTING);
    d._qrlislighting = glIsEnabled(GL_LIGHTING) ? 1 : 0;
    glDisable(GL_LIGHTING);
    d._qrlistex2d = glIsEnabled(GL_TEXTURE_2D) ? 1 : 0;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// Depth testing always ends up on, culling follows the material flag and texturing is turned off
// only if it was off at push time.
void pop_clear_flags(State& s) {
    const DisplayState& d = s.display;
    glEnable(GL_DEPTH_TEST);
    if (s.material._qrliscullface) glEnable(GL_CULL_FACE);
    if (d._qrlistex2d == 0) glDisable(GL_TEXTURE_2D);
    if (d._qrlislighting) glEnable(GL_LIGHTING);
}

// The whole window is filled in the border colour, then the viewport in fog or background colour.
// Viewport y counts from the top: window 600 high, y 50, h 400 puts the rectangle's bottom at 600
// - 400 - 50 = 150.
void draw_border(State& s) {
    const DisplayState& d = s.display;
    glViewport(0, 0, d.qrlwindowwidth, d.qrlwindowheight);
    window_projection(d);
    glDisable(GL_TEXTURE_2D);
    glColor4f(d.qrlborder_r, d.qrlborder_g, d.qrlborder_b, 1);
    fill_rect(0, 0, static_cast<float>(d.qrlwindowwidth), static_cast<float>(d.qrlwindowheight));
    const float* inside = s.material._qrlisfog ? s.material.qrlfogcolor : d.qrlbackcolor;
    glColor4f(inside[0], inside[1], inside[2], 1);
    fill_rect(static_cast<float>(d.qrlglobalviewportx),
              static_cast<float>(d.qrlwindowheight - d.qrlglobalviewporth - d.qrlglobalviewporty),
              static_cast<float>(d.qrlglobalviewportw), static_cast<float>(d.qrlglobalviewporth));
}

void draw_background(State& s) {
    const DisplayState& d = s.display;
    // Texture corners bottom-left, top-left, top-right, bottom-right for each mirroring.
    static const float corners[4][8] = {
        {0, 0, 0, 1, 1, 1, 1, 0},
        {1, 0, 1, 1, 0, 1, 0, 0},
        {0, 1, 0, 0, 1, 0, 1, 1},
        {1, 1, 1, 0, 0, 0, 0, 1},
    };
    // A mirroring outside 0 to 3 draws no background.
    if (d.qrlbgflip < 0 || d.qrlbgflip > 3) return;
    const float* t = corners[d.qrlbgflip];
    // Viewport is the global one but the projection spans the window, so the quad stretches over
    // the viewport.
    apply_global_viewport(s);
    window_projection(d);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, d.qrlbackgroundtexture);
    // The picture is tinted with the background colour and takes the material's alpha.
    glColor4f(d.qrlbackcolor[0], d.qrlbackcolor[1], d.qrlbackcolor[2], s.material.qrla);
    const float w = static_cast<float>(d.qrlwindowwidth), h = static_cast<float>(d.qrlwindowheight);
    glBegin(GL_QUADS);
    glTexCoord2f(t[0], t[1]);
    glVertex2f(0, 0);
    glTexCoord2f(t[2], t[3]);
    glVertex2f(0, h);
    glTexCoord2f(t[4], t[5]);
    glVertex2f(w, h);
    glTexCoord2f(t[6], t[7]);
    glVertex2f(w, 0);
    glEnd();
}

// Copies the whole back buffer into the kept-frame texture; the screenshot
// takes the global viewport out of it when it is saved.
void keep_shown_frame(DisplayState& d) {
    // The current binding is saved and restored so drawing keeps its texture; this runs before the
    // swap, while the back buffer holds the frame.
    const int w = d.qrlwindowwidth, h = d.qrlwindowheight;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (d.shown_frame_tex == 0) glGenTextures(1, &d.shown_frame_tex);
    glBindTexture(GL_TEXTURE_2D, d.shown_frame_tex);
    // Storage is reallocated only when the window size changes; otherwise each frame overwrites
    // it.
    if (w != d.shown_frame_w || h != d.shown_frame_h) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        d.shown_frame_w = w;
        d.shown_frame_h = h;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

// lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

// Before the window opens the viewport is empty and a conversion would
// divide by zero; a NaN or huge value must never reach an int cast.
int truncate_to_int(double v) {
    // Truncates toward zero: -1.7 gives -1, and 3e9 or NaN gives 0.
    if (!std::isfinite(v) || v <= -2147483648.0 || v >= 2147483648.0) return 0;
    return static_cast<int>(v);
}

// All four sizes are divisors in the conversions below, so each must be positive.
bool viewport_known(const DisplayState& d) {
    return d.qrlglobalviewportw > 0 && d.qrlglobalviewporth > 0 && d.qrlworkingwidth > 0 && d.qrlworkingheight > 0;
}

}  // namespace

// Camera and object share one zone lookup, which probes a box of the given size at the given point
// in this State's zones.
State::State() {
    // The zone lookup every move makes while a lock id is set.
    const ZoneAtBox zone_at_box = [](const State& s, float x, float y, float z, float w, float h, float d) {
        return get_condition_id(s.zones, Probe::sized_box({x, y, z}, {w, h, d}));
    };
    camera.get_condition_id_box = zone_at_box;
    object.get_condition_id_box = zone_at_box;
}

// close_display releases the icon, GL objects, context and window the State still holds.
State::~State() { close_display(*this); }

// The hooks are moved out, the state is rebuilt from defaults and the hooks moved back; the zone
// lookups are copied the same way, so resetting never disconnects other subsystems.
void init_nongl_variables(State& s) {
    // The hooks other subsystems installed survive the reset of the defaults.
    auto poll = std::move(s.display.poll_events);
    auto pointer = std::move(s.display.pointer_image);
    auto pointer_shown = std::move(s.display.set_pointer_shown);
    auto movies = std::move(s.display.update_movies);
    auto camera_zones = s.camera.get_condition_id_box;
    auto object_zones = s.object.get_condition_id_box;
    s.display = DisplayState{};
    s.display.poll_events = std::move(poll);
    s.display.pointer_image = std::move(pointer);
    s.display.set_pointer_shown = std::move(pointer_shown);
    s.display.update_movies = std::move(movies);
    s.material = MaterialState{};
    s.camera = CameraState{};
    s.camera.get_condition_id_box = camera_zones;
    s.object = TransformState{};
    s.object.get_condition_id_box = object_zones;
    s.effects = EffectsState{};
    // Only the working time and starting values are reset; other pacing fields keep their values.
    reset_working_time(s.pacing);
    s.pacing.qrlstartingtime = 0;
    s.pacing.qrlstartingvalue = 0;
}

// Empty string on success or when the display is already open; otherwise a message ending in a
// newline.
std::string init_opengl(State& s, int width, int height, bool fullscreen, const DisplayOverrides& o) {
    DisplayState& d = s.display;
    if (d.qrlopenglinit == 1) return "";
    // An override flag of 1 or more forces fullscreen, below 0 forces a window, and 0 keeps the
    // request; forced sizes below 1 are ignored.
    if (o.qrl_edfs_flag >= 1) fullscreen = true;
    if (o.qrl_edfs_flag < 0) fullscreen = false;
    if (o.qrl_force_width >= 1) width = o.qrl_force_width;
    if (o.qrl_force_height >= 1) height = o.qrl_force_height;
    if (width < 1 || height < 1) return "Video mode set failed: the window must be at least 1 by 1 pixels\n";
    // Working resolution and viewport default to the window size unless a script set them first.
    if (d.qrl_is_working_resolution_set == 0) {
        d.qrlworkingwidth = width;
        d.qrlworkingheight = height;
    }
    if (d.qrl_is_global_viewport_set == 0) {
        d.qrlglobalviewportx = 0;
        d.qrlglobalviewporty = 0;
        d.qrlglobalviewportw = width;
        d.qrlglobalviewporth = height;
    }
    // The desktop mode is read only to record its bits per pixel.
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return std::string("Video query failed: ") + SDL_GetError() + "\n";
    d.qrlwindowbpp = static_cast<int>(SDL_BITSPERPIXEL(desktop.format));

    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    d.qrl_video_flags =
        static_cast<uint32_t>(SDL_WINDOW_OPENGL) | (fullscreen ? static_cast<uint32_t>(SDL_WINDOW_FULLSCREEN) : 0u);
    d.window = SDL_CreateWindow(" ", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, d.qrl_video_flags);
    if (d.window == nullptr) return std::string("Video mode set failed: ") + SDL_GetError() + "\n";
    // If the context fails, close_display destroys the new window so a later call starts from
    // nothing.
    d.context = SDL_GL_CreateContext(d.window);
    if (d.context == nullptr) {
        std::string why = SDL_GetError();
        close_display(s);
        return "Video mode set failed: " + why + "\n";
    }
    // Swaps do not wait for the vertical retrace.
    SDL_GL_SetSwapInterval(0);
    if (d.qrl_icon != nullptr) SDL_SetWindowIcon(d.window, d.qrl_icon);

    glShadeModel(GL_SMOOTH);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The aspect ratio comes from the working resolution, not the window.
    gluPerspective(60, static_cast<double>(d.qrlworkingwidth) / d.qrlworkingheight, 1, 1024);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The depth buffer was just cleared with the colour, so no deferred clear is owed.
    d.depth_clear_pending = false;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);

    const GLfloat white[] = {1, 1, 1, 1}, black[] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    const GLfloat position[] = {10, 10, 10, 0};
    // All eight lights get the same setup, but only light 0 stays enabled.
    for (int i = 0; i < 8; ++i) {
        glLightfv(GL_LIGHT0 + i, GL_POSITION, position);
        glLightfv(GL_LIGHT0 + i, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0 + i, GL_SPECULAR, white);
        if (i > 0) glDisable(GL_LIGHT0 + i);
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    d.qrlwindowwidth = width;
    d.qrlwindowheight = height;
    d.qrlworkingratio = static_cast<float>(d.qrlworkingwidth) / static_cast<float>(d.qrlworkingheight);
    // The effect texture must hold the whole window, so it grows past its
    // usual 1024 for larger windows.
    get_fb_size(d.qrl_fb_tex_w, d.qrl_fb_tex_h);
    // Example: a 1920-wide window gives power_of_two(1920) = 2048 (capped at 32768), larger than
    // 1024, so the texture is 2048 wide; an 800-wide window keeps 1024.
    d.qrl_fb_tex_w = std::max(d.qrl_fb_tex_w, std::min(power_of_two(width), 1 << 15));
    d.qrl_fb_tex_h = std::max(d.qrl_fb_tex_h, std::min(power_of_two(height), 1 << 15));
    d.qrl_fb_tex = create_empty_texture(d.qrl_fb_tex_w, d.qrl_fb_tex_h);
    // When a script set the viewport, set_global_viewport already decided whether a border is
    // needed.
    if (d.qrl_is_global_viewport_set == 0)
        d.qrlneedsborder = (d.qrlglobalviewportx == 0 && d.qrlglobalviewporty == 0 && d.qrlglobalviewportw == width &&
                            d.qrlglobalviewporth == height)
                               ? 0
                               : 1;
    s.effects.qrl_fake_mblur_center_x = static_cast<float>(d.qrlworkingwidth * 0.5);
    s.effects.qrl_fake_mblur_center_y = static_cast<float>(d.qrlworkingheight * 0.5);
    s.font.qrltexthorizalignstyle = -1;
    s.font.qrltextvertalignstyle = -1;
    d.qrlopenglinit = 1;
    // Colours, lights and fog a script set before the window opened reach it now.
    apply_material_state(s);
    load_identity(s);
    return "";
}

// Each handle is released only when present and then zeroed, so a later call, such as the
// destructor's after an explicit close, releases nothing twice.
void close_display(State& s) {
    DisplayState& d = s.display;
    if (d.qrl_icon != nullptr) {
        SDL_FreeSurface(d.qrl_icon);
        d.qrl_icon = nullptr;
    }
    // Quads still queued have no frame left to reach.
    s.sprites.vertices.clear();
    d.depth_clear_pending = false;
    if (d.context != nullptr) {
        // The textures are deleted while their context still exists.
        if (d.qrl_fb_tex != 0) glDeleteTextures(1, &d.qrl_fb_tex);
        if (d.shown_frame_tex != 0) glDeleteTextures(1, &d.shown_frame_tex);
        SDL_GL_DeleteContext(d.context);
        d.context = nullptr;
    }
    if (d.window != nullptr) {
        SDL_DestroyWindow(d.window);
        d.window = nullptr;
    }
    d.qrl_fb_tex = 0;
    d.shown_frame_tex = 0;
    d.shown_frame_w = d.shown_frame_h = 0;
    d.qrlopenglinit = 0;
}

// Global viewport y counts from the top of the window, GL's from the bottom, hence the flip.
void apply_global_viewport(const State& s) {
    const DisplayState& d = s.display;
    glViewport(d.qrlglobalviewportx, d.qrlwindowheight - d.qrlglobalviewporth - d.qrlglobalviewporty,
               d.qrlglobalviewportw, d.qrlglobalviewporth);
}

void set_global_viewport(State& s, int x, int y, int w, int h) {
    DisplayState& d = s.display;
    if (w < 1 || h < 1) return;  // an empty viewport would draw nothing and divide by zero
    // With the mouse camera on, a changed viewport moves the pointer back to the working centre,
    // since the mapping to window pixels has moved.
    bool recentre = s.camera._qrlismousecamera && (x != d.qrlglobalviewportx || y != d.qrlglobalviewporty ||
                                                   w != d.qrlglobalviewportw || h != d.qrlglobalviewporth);
    d.qrlglobalviewportx = x;
    d.qrlglobalviewporty = y;
    d.qrlglobalviewportw = w;
    d.qrlglobalviewporth = h;
    if (recentre)
        warp_pointer(s, static_cast<int>(d.qrlworkingwidth * 0.5), static_cast<int>(d.qrlworkingheight * 0.5));
    // Only the first call since the reset decides the border; later calls leave qrlneedsborder as
    // it is.
    if (d.qrl_is_global_viewport_set == 0)
        d.qrlneedsborder = (x == 0 && y == 0 && w == d.qrlwindowwidth && h == d.qrlwindowheight) ? 0 : 1;
    d.qrl_is_global_viewport_set = 1;
}

// Zero sizes mean the window's, negative ones the working resolution's. Example: window 800 by 600
// at 16:9 gives W = 1067, too wide, so W = 800, H = 450, x = 0 and y = 75.
void set_aspect_ratio(State& s, double w, double h) {
    const DisplayState& d = s.display;
    if (w == 0) w = d.qrlwindowwidth;
    if (h == 0) h = d.qrlwindowheight;
    if (w < 0) w = d.qrlworkingwidth;
    if (h < 0) h = d.qrlworkingheight;
    // Also rejects NaN, for which both comparisons are false.
    if (!(w > 0) || !(h > 0)) return;
    int H = d.qrlwindowheight;
    int W = round_half_away(w / h * H);
    if (W > d.qrlwindowwidth) {
        W = d.qrlwindowwidth;
        H = round_half_away(h / w * W);
    }
    int x = round_half_away(static_cast<float>(d.qrlwindowwidth * 0.5f - W * 0.5f));
    int y = round_half_away(static_cast<float>(d.qrlwindowheight * 0.5f - H * 0.5f));
    set_global_viewport(s, x, y, W, H);
}

void set_working_resolution(State& s, int w, int h) {
    if (w < 1 || h < 1) return;
    DisplayState& d = s.display;
    d.qrlworkingwidth = w;
    d.qrlworkingheight = h;
    d.qrlworkingratio = static_cast<float>(w) / static_cast<float>(h);
    d.qrl_is_working_resolution_set = 1;
}

void set_border_color(State& s, float r, float g, float b) {
    s.display.qrlborder_r = std::clamp(r, 0.0f, 1.0f);
    s.display.qrlborder_g = std::clamp(g, 0.0f, 1.0f);
    s.display.qrlborder_b = std::clamp(b, 0.0f, 1.0f);
}

void set_background_color(State& s, float r, float g, float b) {
    s.display.qrlbackcolor[0] = std::clamp(r, 0.0f, 1.0f);
    s.display.qrlbackcolor[1] = std::clamp(g, 0.0f, 1.0f);
    s.display.qrlbackcolor[2] = std::clamp(b, 0.0f, 1.0f);
}

namespace {

// The old icon is freed first, so a failed load leaves no icon at all.
bool set_icon(State& s, const ImageSource& source, const std::string& name) {
    DisplayState& d = s.display;
    if (d.qrl_icon != nullptr) {
        SDL_FreeSurface(d.qrl_icon);
        d.qrl_icon = nullptr;
    }
    d.qrl_icon = load_icon_surface(source, name);
    if (d.qrl_icon == nullptr) return false;
    // Before the window exists the icon is kept and init_opengl applies it.
    if (d.window != nullptr) SDL_SetWindowIcon(d.window, d.qrl_icon);
    return true;
}

}  // namespace

bool set_application_icon(State& s, const std::string& path) {
    // An empty path fails without touching the current icon.
    return !path.empty() && set_icon(s, ImageSource::from_path(path), path);
}

bool set_application_icon(State& s, const std::string& name, const std::vector<unsigned char>& bytes) {
    return set_icon(s, ImageSource::from_memory(bytes.data(), bytes.size()), name);
}

void set_window_title(State& s, const std::string& title) {
    if (s.display.window != nullptr) SDL_SetWindowTitle(s.display.window, title.c_str());
}

// The new texture is left bound; internal format 4 is GL's four-component RGBA, filled with zeros.
unsigned create_empty_texture(int w, int h) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    std::vector<unsigned char> zeros(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return tex;
}

void get_fb_size(int& w, int& h) {
    w = kFrameTextureSize;
    h = kFrameTextureSize;
}

void clear(State& s) {
    DisplayState& d = s.display;
    const MaterialState& m = s.material;
    // Queued sprites are drawn first so they land in the frame being finished.
    draw_queued_sprites(s);
    // A skipped frame still polls events but clears and draws nothing.
    if (s.pacing.qrl_can_draw == 0) {
        if (d.poll_events) d.poll_events(s);
        return;
    }
    if (m._qrlisfog) {
        enable_fog(s);
        glClearColor(m.qrlfogcolor[0], m.qrlfogcolor[1], m.qrlfogcolor[2], 1);
    } else {
        glClearColor(d.qrlbackcolor[0], d.qrlbackcolor[1], d.qrlbackcolor[2], 1);
    }
    // A list being recorded keeps the whole clear in its place.
    if (s.object.qrlbeginlist == 1) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        // The depth clear is deferred until flush_2d_sprites finds depth testing on.
        glClear(GL_COLOR_BUFFER_BIT);
        d.depth_clear_pending = true;
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    d._qrlis2d = 0;
    // Border and background share one push and pop of the GL flags.
    const bool framed = d._qrlisbackground || d.qrlneedsborder == 1;
    if (framed) {
        push_clear_flags(s);
        if (d.qrlneedsborder == 1) draw_border(s);
    }
    if (d._qrlisbackground) draw_background(s);
    if (framed) pop_clear_flags(s);
    rebind_current_texture(s);
    const GLfloat diffuse[] = {m.qrlr, m.qrlg, m.qrlb, m.qrla};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    set_colour(m);
    // Movies advance and events are polled once the new frame is cleared.
    if (d.update_movies) d.update_movies();
    if (d.poll_events) d.poll_events(s);
}

void render(State& s) {
    DisplayState& d = s.display;
    PointerImage pointer;
    // The pointer image is drawn last so it sits on top of the frame.
    if (d.pointer_image && d.pointer_image(pointer)) draw_pointer(s, pointer);
    draw_queued_sprites(s);
    rebind_current_texture(s);
    // Restores the states that enter_2d turned off, as return_from_2d does.
    glEnable(GL_DEPTH_TEST);
    if (s.material._qrliscullface) glEnable(GL_CULL_FACE);
    if (d._qrlistex2d == 0) glDisable(GL_TEXTURE_2D);
    if (d._qrlislighting) glEnable(GL_LIGHTING);
    d._qrlis2d = 0;
    // The frame is kept before the swap, while the back buffer still holds it.
    if (s.pacing.qrl_can_draw && d.keep_shown_frame) keep_shown_frame(d);
    glFinish();
    if (s.pacing.qrl_can_draw) SDL_GL_SwapWindow(d.window);
    // Runs whether or not the frame was shown.
    fps_admin(s.pacing);
}

void enter_2d(State& s) {
    DisplayState& d = s.display;
    // Already in 2D: nothing is redone, so repeated calls are cheap.
    if (d._qrlis2d == 1) return;
    // Queued sprites are drawn under the previous projection before it changes.
    draw_queued_sprites(s);
    apply_global_viewport(s);
    window_projection(d);
    SpriteBatch& b = s.sprites;
    b.plain_view = true;
    b.scale_x = b.scale_y = 1;
    // Example: window 1600 by 1200 with working 800 by 600 gives scale 2 on each axis, so 2D
    // coordinates are in working units.
    if (d.qrl_is_working_resolution_set) {
        b.scale_x = static_cast<float>(d.qrlwindowwidth) / d.qrlworkingwidth;
        b.scale_y = static_cast<float>(d.qrlwindowheight) / d.qrlworkingheight;
        glScalef(b.scale_x, b.scale_y, 1);
    }
    // Lighting and texturing are recorded so return_from_2d can restore them.
    d._qrlislighting = glIsEnabled(GL_LIGHTING) ? 1 : 0;
    glDisable(GL_LIGHTING);
    d._qrlistex2d = glIsEnabled(GL_TEXTURE_2D) ? 1 : 0;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    set_colour(s.material);
    d._qrlis2d = 1;
}

void return_from_2d(State& s) {
    DisplayState& d = s.display;
    const MaterialState& m = s.material;
    if (d._qrlislighting) glEnable(GL_LIGHTING);
    if (d._qrlistex2d == 0) glDisable(GL_TEXTURE_2D);
    rebind_current_texture(s);
    if (m._qrliscullface) glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    if (m._qrlisfog) {
        glEnable(GL_FOG);
        glClearColor(m.qrlfogcolor[0], m.qrlfogcolor[1], m.qrlfogcolor[2], 1);
    }
    set_colour(m);
    d._qrlis2d = 0;
    // Reloads the camera's matrices in place of the 2D projection.
    activate_camera(s);
}

void flush_drawing(State& s) { flush_sprites(s); }

void clear_pending_depth(State& s) {
    s.display.depth_clear_pending = false;
    glClear(GL_DEPTH_BUFFER_BIT);
}

void flush_2d_sprites(State& s) {
    draw_queued_sprites(s);
    // Pending depth is cleared only under depth testing; a 2D pass without it has no use for the
    // clear.
    if (s.display.depth_clear_pending && glIsEnabled(GL_DEPTH_TEST)) clear_pending_depth(s);
}

double qrl_get_relative_x(const State& s, double px) {
    const DisplayState& d = s.display;
    // Example: viewport x 100, width 600, working width 800: pixel 400 gives 300 * 800 / 600 =
    // 400, clamped to 0..799. A zero viewport width divides by zero, hence viewport_known.
    double v = (px - d.qrlglobalviewportx) * d.qrlworkingwidth / d.qrlglobalviewportw;
    if (v < 0) v = 0;
    if (v >= d.qrlworkingwidth) v = d.qrlworkingwidth - 1;
    return v;
}

double qrl_get_relative_y(const State& s, double py) {
    const DisplayState& d = s.display;
    double v = (py - d.qrlglobalviewporty) * d.qrlworkingheight / d.qrlglobalviewporth;
    if (v < 0) v = 0;
    if (v >= d.qrlworkingheight) v = d.qrlworkingheight - 1;
    return v;
}

double qrl_get_real_x(const State& s, double wx) {
    const DisplayState& d = s.display;
    // The inverse mapping, unclamped: working 400 gives 600 * 400 / 800 + 100 = 400.
    return d.qrlglobalviewportw * wx / d.qrlworkingwidth + d.qrlglobalviewportx;
}

double qrl_get_real_y(const State& s, double wy) {
    const DisplayState& d = s.display;
    return d.qrlglobalviewporth * wy / d.qrlworkingheight + d.qrlglobalviewporty;
}

bool window_to_working(const State& s, int px, int py, int& wx, int& wy) {
    // Fails before the window opens; results truncate toward zero.
    if (!viewport_known(s.display)) return false;
    wx = truncate_to_int(qrl_get_relative_x(s, px));
    wy = truncate_to_int(qrl_get_relative_y(s, py));
    return true;
}

bool working_to_window(const State& s, int wx, int wy, int& px, int& py) {
    if (!viewport_known(s.display)) return false;
    px = truncate_to_int(qrl_get_real_x(s, wx));
    py = truncate_to_int(qrl_get_real_y(s, wy));
    return true;
}

void warp_pointer(State& s, int wx, int wy) {
    DisplayState& d = s.display;
    if (d.window == nullptr) return;
    // The system pointer cannot leave the window, and a far-off point would
    // not fit the conversion to pixels.
    int px = static_cast<int>(std::clamp(qrl_get_real_x(s, wx), 0.0, static_cast<double>(d.qrlwindowwidth)));
    int py = static_cast<int>(std::clamp(qrl_get_real_y(s, wy), 0.0, static_cast<double>(d.qrlwindowheight)));
    SDL_WarpMouseInWindow(d.window, px, py);
    // The warp's own motion event may come late or never (off screen); the
    // pointer is where it was put.
    d.pointer_x = px;
    d.pointer_y = py;
}

void show_pointer(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void show_mouse(State& s, bool shown) {
    // A hook installed by another subsystem replaces the system pointer call.
    if (s.display.set_pointer_shown) s.display.set_pointer_shown(s, shown);
    else show_pointer(shown);
}

}  // namespace runqrl::render
