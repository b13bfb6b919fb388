// Picture decoding and PNG encoding for the SDK object's picker. A picked file comes from outside, so it is
// decoded by the engine's picture decoder; the PNG writer (stb, compiled into this file only as static
// functions, so another layer may carry its own copy without a clash) writes our own scaled pixels.
#include "sdk/PixelImage.h"

#include <stdexcept>

#include "engine/render/PictureDecoder.h"
#include "engine/render/Texture2D.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

PixelImage PixelImage::Decode(std::string_view bytes) {
    engine::PictureDecodeOptions options;
    options.allowBmp = true;
    options.maxDimension = engine::Texture2D::kMaxDimension;
    engine::DecodedPicture picture;
    std::string error;
    if (!engine::PictureDecoder::Decode(bytes, options, picture, error)) {
        throw std::runtime_error(error);
    }
    PixelImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.channels = picture.channels;
    image.pixels = std::move(picture.pixels);
    return image;
}

std::string PixelImage::EncodePng() const {
    if (Empty() || channels < 1 || channels > 4 ||
        pixels.size() != static_cast<std::size_t>(width) * height * channels) {
        throw std::runtime_error("cannot encode an empty or malformed picture");
    }
    std::string out;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    if (stbi_write_png_to_func(append, &out, width, height, channels, pixels.data(), width * channels) == 0) {
        throw std::runtime_error("PNG encoding failed");
    }
    return out;
}
