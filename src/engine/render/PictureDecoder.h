// Decoding pictures that come from outside the program: bundle textures, pictures fetched over the
// network, pictures a script loads and files a player picks. PNG goes through libpng and JPEG through
// libjpeg-turbo, both hardened against hostile files; BMP, which only the player's picker offers, goes
// through the small strict reader in this file's source. Each reader reads the header first and refuses a
// picture wider or higher than the limit before any pixel memory is taken; a truncated or malformed file
// is refused with the reason, never decoded halfway.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class PictureFormat { Unknown, Png, Jpeg, Bmp };

struct DecodedPicture {
    int width = 0;
    int height = 0;
    // Bytes per pixel: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
    int channels = 0;
    std::vector<uint8_t> pixels;  // width × height × channels, rows in the order asked for
};

struct PictureDecodeOptions {
    // 0 keeps the file's channels (1 to 4); 4 gives RGBA whatever the file holds.
    int channels = 0;
    // Rows from the bottom up (the renderer's order) instead of from the top down.
    bool bottomUp = false;
    // The largest width or height accepted.
    int maxDimension = 8192;
    // The JPEG decoder's own working memory beyond the picture: a progressive file keeps all its
    // coefficients while it is read (two bytes per sample).
    long maxWorkingMemory = 384L << 20;
    // Whether BMP files are accepted (PNG and JPEG always are).
    bool allowBmp = false;
};

class PictureDecoder {
public:
    // The format the first bytes announce.
    static PictureFormat Sniff(std::string_view bytes);
    // Decodes `bytes` into `out`. False, with the reason in `error` and `out` untouched, when the bytes are
    // not a picture of an accepted format, are truncated or malformed, or exceed the limit. Throws only
    // std::bad_alloc.
    static bool Decode(std::string_view bytes, const PictureDecodeOptions& options, DecodedPicture& out,
                       std::string& error);
};

}  // namespace engine
