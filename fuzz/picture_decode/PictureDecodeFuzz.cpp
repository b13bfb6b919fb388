// Fuzz target: picture decoding (PNG, JPEG, BMP) as textures take it (RGBA, rows from the bottom) and as
// the picker takes it (the file's channels). A decoded picture must hold exactly its pixels. The size
// limit is smaller than the textures' so that each input decodes quickly; the bound is the same code at
// any value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/render/PictureDecoder.h"

namespace {

void Check(std::string_view bytes, int channels, bool bottomUp) {
    engine::PictureDecodeOptions options;
    options.channels = channels;
    options.bottomUp = bottomUp;
    options.allowBmp = true;
    options.maxDimension = 1024;
    engine::DecodedPicture picture;
    std::string error;
    if (engine::PictureDecoder::Decode(bytes, options, picture, error)) {
        const bool channelsRight =
            channels == 0 ? picture.channels >= 1 && picture.channels <= 4 : picture.channels == channels;
        if (!channelsRight || picture.width < 1 || picture.height < 1 || picture.width > 1024 ||
            picture.height > 1024 ||
            picture.pixels.size() !=
                static_cast<std::size_t>(picture.width) * picture.height * picture.channels) {
            __builtin_trap();
        }
    } else if (error.empty()) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes, 4, true);
    Check(bytes, 0, false);
    return 0;
}
