// Materials, lights, textures and fog: the current colour and texture that
// every drawing command uses.
#pragma once

namespace runqrl::render {

struct State;

constexpr int kLightCount = 8;

// What one GL light was last told; kept so that a light set before the
// window opens still reaches the context.
struct LightRecord {
    unsigned char on = 0;
    float diffuse[4] = {1, 1, 1, 1};
    float specular[4] = {1, 1, 1, 1};
    float position[4] = {10, 10, 10, 0};
};

// Current colour, texture, fog and culling: read by the frame passes here
// and set by the material commands.
struct MaterialState {
    float qrlr = 1, qrlg = 1, qrlb = 1, qrla = 1;
    unsigned qrlcurrenttexture = 0;
    unsigned char _qrlistexcolor = 1;
    unsigned char _qrliscullface = 1;
    unsigned char qrl2sides = 1;
    int qrlorientation = 1;  // 0 inside, 1 outside
    float qrltexrepeatx = 1, qrltexrepeaty = 1;
    float qrltexrollx = 0, qrltexrolly = 0;
    int qrlblendmode = 0;  // 0 alpha, 1 add, 2 multiply
    unsigned char _qrlisfog = 0;
    float qrlfogcolor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    float qrlfogdensity = 0.05f;
    float qrlfogfrom = 10, qrlfogto = 30;
    int qrlsubdivide = 20;

    // The GL material, lights and fog as the commands last set them. The
    // window opens with the same defaults; apply_material_state() hands a
    // context whatever the script set before it existed.
    float specular[4] = {1, 1, 1, 1};
    float shininess = 20;
    float emission[4] = {0, 0, 0, 1};
    unsigned char lighting = 1;
    LightRecord lights[kLightCount] = {{1, {1, 1, 1, 1}, {1, 1, 1, 1}, {10, 10, 10, 0}}};
    // Fog reaches GL only through its commands; until then GL keeps its own
    // fog defaults. -1: no fog type sent yet, else 0 EXP, 1 EXP2, 2 LINEAR.
    int fog_type_sent = -1;
    unsigned char fog_color_sent = 0, fog_density_sent = 0, fog_range_sent = 0;
};

// Colour and material. Colours are clamped to 0..1; specular and shininess are not.
void set_color(State& s, float r, float g, float b);
void set_opacity(State& s, float a);
void set_specular(State& s, float r, float g, float b);
void set_shininess(State& s, float shininess);
// The scene's ambient light is an emissive term of every material.
void set_ambient_light(State& s, float r, float g, float b);

// Lights 0..7; any other number does nothing.
void set_lighting(State& s, bool on);
void light_on(State& s, int n);
void light_off(State& s, int n);
void set_light_color(State& s, int n, float r, float g, float b);
void set_light_specular(State& s, int n, float r, float g, float b);
// A directional light shining from (x, y, z), taken through the current
// model-view matrix; nothing while the frame is skipped.
void pointlight(State& s, int n, float x, float y, float z);

// Binds a texture and rebuilds the texture matrix with the stored repeat,
// unmirrored or mirrored.
void set_texture(State& s, unsigned tex);
void set_texture_h_flip(State& s, unsigned tex);
void set_texture_v_flip(State& s, unsigned tex);
// Mirrors both ways with the repeat cut to whole numbers.
void set_texture_vh_flip(State& s, unsigned tex);
void texture_off(State& s);
// Texture matrix = the stored roll, then the repeat (rx, ry); `store` makes
// (rx, ry) the current repeat.
void set_texture_repeat(State& s, float rx, float ry, bool store);
// The same from the stored repeat, storing nothing: after every drawn object.
void apply_texture_matrix(State& s);
// Keeps the fractional parts of (u, v) as the roll and rebuilds the matrix.
void set_texture_roll(State& s, double u, double v);

// 0 alpha, 1 add, 2 multiply; another value is recorded but changes no blending.
void set_blend_mode(State& s, int mode);

void enable_fog(State& s);
void disable_fog(State& s);
// 0 EXP, 1 EXP2, 2 LINEAR over the stored range; another value does nothing.
void set_fog_type(State& s, int type);
void set_fog_color(State& s, float r, float g, float b);
// Switches to linear fog over [from, to].
void set_fog_fromto(State& s, float from, float to);
void set_fog_density(State& s, float density);

// Puts the recorded material, lights, lighting switch, blend mode and any
// fog parameters sent so far into a context that has just been opened with
// its defaults.
void apply_material_state(State& s);

}  // namespace runqrl::render
