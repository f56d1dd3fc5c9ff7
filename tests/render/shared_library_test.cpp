// A library that cannot be opened turns each call into an ordinary failure
// with the reason as SDL's error, and a stream handed over is still closed.
#include "render/shared_library.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>

namespace runqrl::render {
namespace {

TEST(SharedLibrary, MissingLibraryFailsWithItsReason) {
    SharedLibrary lib("libno-such-library-for-runqrl.so.0");
    EXPECT_EQ(lib.symbol("anything"), nullptr);
    EXPECT_NE(std::string(SDL_GetError()).find("Can't load libno-such-library-for-runqrl.so.0"), std::string::npos)
        << SDL_GetError();
    // Asking again neither retries forever nor loses the reason.
    SDL_ClearError();
    EXPECT_EQ(lib.symbol("other"), nullptr);
    EXPECT_NE(std::string(SDL_GetError()).find("Can't load"), std::string::npos);
}

TEST(SharedLibrary, PresentLibraryServesItsFunctions) {
    SharedLibrary lib("libSDL2_image-2.0.so.0");
    EXPECT_NE(lib.function<decltype(IMG_Load_RW)>("IMG_Load_RW"), nullptr);
    EXPECT_EQ(lib.symbol("IMG_NoSuchFunction"), nullptr);
    EXPECT_NE(std::string(SDL_GetError()).find("has no IMG_NoSuchFunction"), std::string::npos);
}

}  // namespace
}  // namespace runqrl::render
