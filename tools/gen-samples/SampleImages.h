// The two pictures the preview program reads, drawn from code:
//  - the source image, 100 x 80 pixels at 32 bits with straight (not premultiplied)
//    alpha: a round germ with spikes on a fully transparent background, with soft
//    anti-aliased edges and a half-transparent halo, so that both the alpha compositing
//    and the bilinear enlargement show;
//  - the background texture, 40 x 30 pixels at 24 bits, a brick pattern that tiles
//    seamlessly, with sides that do not divide the image boxes' sizes so that the
//    repetition from the box's top-left corner can be seen.
#pragma once

#include <string>

#include "graphics/BmpCodec.h"

namespace samples {

inline constexpr const char* SourceFileName = "virus detected.bmp";
inline constexpr const char* TextureFileName = "backTexture_02.bmp";

vcl::TDecodedBmp MakeSourceImage();
// The same germ at another size: drawn larger by the factor both sides allow, centred.
vcl::TDecodedBmp MakeSourceImage(int Width, int Height);
vcl::TDecodedBmp MakeTextureImage();

// Writes both files into Folder; the source at its own size, or at Width x Height.
void WriteSamples(const std::string& Folder);
void WriteSamples(const std::string& Folder, int Width, int Height);

}  // namespace samples
