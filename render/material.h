// Materials, lights, textures and fog: the current colour and texture that
// every drawing command uses.
#pragma once

namespace runqrl::render {

// Current colour, texture, fog and culling: read by the frame passes here
// and set by the material commands.
struct MaterialState {
    float qrlr = 1, qrlg = 1, qrlb = 1, qrla = 1;
    unsigned qrlcurrenttexture = 0;
    unsigned char _qrlistexcolor = 1;
    unsigned char _qrliscullface = 1;
    unsigned char qrl2sides = 1;
    int qrlorientation = 1;
    float qrltexrepeatx = 1, qrltexrepeaty = 1;
    float qrltexrollx = 0, qrltexrolly = 0;
    unsigned char _qrlisfog = 0;
    float qrlfogcolor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    float qrlfogdensity = 0.05f;
    float qrlfogfrom = 10, qrlfogto = 30;
    int qrlsubdivide = 20;
};

}  // namespace runqrl::render
