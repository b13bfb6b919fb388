// Picture decoding and PNG encoding for the SDK object's picker. The decoder and encoder are compiled
// into this file only (static functions), so another layer may carry its own copy without a clash.
#include "sdk/PixelImage.h"

#include <limits>
#include <stdexcept>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

PixelImage PixelImage::Decode(std::string_view bytes) {
    if (bytes.empty()) {
        throw std::runtime_error("not a picture: no bytes");
    }
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::runtime_error("not a picture: too large");
    }
    int w = 0;
    int h = 0;
    int c = 0;
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &w, &h, &c, 0);
    if (data == nullptr) {
        throw std::runtime_error(std::string("not a picture: ") + stbi_failure_reason());
    }
    PixelImage image;
    image.width = w;
    image.height = h;
    image.channels = c;
    image.pixels.assign(data, data + static_cast<std::size_t>(w) * h * c);
    stbi_image_free(data);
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
