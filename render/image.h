// Images: the textures of loaded IMG variables and the 2D drawing state.
#pragma once
#include <vector>

namespace runqrl::render {

struct ImageState {
    // Texture names of loaded images, by handle; filled by image loading.
    std::vector<unsigned> TEXTURE_IMG;
};

}  // namespace runqrl::render
