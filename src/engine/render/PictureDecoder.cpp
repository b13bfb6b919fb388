// Picture decoding: PNG through libpng, JPEG through libjpeg-turbo, BMP through a reader of our own.
//
// libpng and libjpeg report errors by a long jump back to the place that armed it. Each step that calls
// into them is therefore a function of its own that arms the jump first and holds no C++ object that
// needs destroying; the C++ code around the steps (allocation, clean-up guards) never has a long jump
// pass over it.
#include "engine/render/PictureDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace engine {
namespace {

// A progressive JPEG may hold any number of scans, each a pass over the whole picture; real files have
// at most a few dozen.
constexpr int kJpegMaxScans = 500;

// The sizes come as long long so that an unsigned 32-bit PNG or JPEG size and a 64-bit BMP size
// both print unchanged.
std::string TooLarge(long long width, long long height, int maxDimension) {
    return "picture too large: " + std::to_string(width) + "x" + std::to_string(height) + " (at most " +
           std::to_string(maxDimension) + " on each side)";
}

// The pixel buffer of `width` × `height` × `channels` and, for each row of the file (top first), where it
// goes in the buffer.
void AllocateRows(int width, int height, int channels, bool bottomUp, std::vector<uint8_t>& pixels,
                  std::vector<uint8_t*>& rows) {
    // Rows are packed without padding. The product is formed in size_t because width × height ×
    // channels can pass the range of int when the caller raises the limit.
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    pixels.resize(stride * static_cast<std::size_t>(height));
    rows.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // With a height of 3 and bottomUp set, file row 0 lands in buffer row 2 and file row 2 in
        // buffer row 0.
        const int at = bottomUp ? height - 1 - y : y;
        // These pointers lead into the pixel vector, so it must not be resized while the rows are
        // in use.
        rows[static_cast<std::size_t>(y)] = pixels.data() + stride * static_cast<std::size_t>(at);
    }
}

// ---- PNG ----

struct PngSource {
    // Borrowed from the caller's bytes, not copied. pos never passes size, which the subtraction
    // in PngRead relies on.
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    char message[192] = {};
};

// libpng requires that an error handler does not return. The text is copied before the jump
// because it may lie in a stack frame that the jump discards; a longer one is cut to fit.
void PngError(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", message != nullptr ? message : "?");
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints to stderr. Decoding goes on after a warning.
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, std::size_t n) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compared by subtraction, since pos + n could wrap around. With size 100 and pos 90, a
    // request for 20 bytes exceeds the 10 left and ends in PngError.
    if (n > source->size - source->pos) {
        png_error(png, "the file ends early");
    }
    std::memcpy(out, source->data + source->pos, n);
    source->pos += n;
}

// Reads the chunks before the pixel data; the header's size is then known and nothing of the picture's
// size has been allocated.
bool PngReadInfo(png_structp png, png_infop info) {
    // setjmp gives 0 when it arms the jump and non-zero when PngError comes back through it. Every
    // step arms it anew, because jumping into a function that has already returned is undefined.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // Chunks the decoder has no use for are skipped unread: text (compressed text can expand a lot),
    // colour profiles, and everything unknown.
    static const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0hIST\0tIME\0pCAL\0sCAL";
    // A count of 0 sets the default for chunks libpng does not know; the next call adds known ones
    // by name. Both must come before png_read_info, which is where the chunks are met.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // Each name takes five bytes, four letters and a zero, and the literal's own terminator closes
    // the last one: 50 / 5 = 10 names.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, static_cast<int>(sizeof kSkipped / 5));
    // Bounds what one chunk may make libpng allocate, here 8 MiB, and the next line bounds how
    // many chunks it keeps.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_chunk_cache_max(png, 1000);
    png_read_info(png, info);
    return true;
}

// Sets the conversions to 8-bit samples (to RGBA when `rgba`) and reads the resulting row layout.
bool PngPrepare(png_structp png, png_infop info, bool rgba, int& channels) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // Both facts are read before the conversions are set up, because after png_read_update_info
    // the getters describe the converted rows instead of the file.
    const int colorType = png_get_color_type(png, info);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Palettes to RGB, grey below 8 bits to 8 bits, a transparent colour to an alpha channel.
    png_set_expand(png);
    png_set_strip_16(png);
    if (rgba) {
        // Palette files carry the colour bit too, so only grey ones get here; png_set_expand has
        // already turned palettes into RGB.
        if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
            png_set_gray_to_rgb(png);
        }
        // A tRNS chunk becomes an alpha channel through png_set_expand, so an opaque one is added
        // only when the file has neither. Plain grey thus goes from 1 channel to 3 and then to 4.
        if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency) {
            png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        }
    }
    // Makes libpng merge the passes of an interlaced file into full rows. It has to be set before
    // the row layout is updated.
    png_set_interlace_handling(png);
    // Applies the conversions requested above, so it must follow all of them; the channel count,
    // depth and row size read below are those of the output.
    png_read_update_info(png, info);
    channels = png_get_channels(png, info);
    // libpng writes a full row through each pointer without knowing the buffer's size, so its row
    // size must equal the stride AllocateRows will use: an RGB row 100 pixels wide must be exactly
    // 300 bytes. png_error here jumps back to the setjmp above.
    if (png_get_bit_depth(png, info) != 8 || channels < 1 || channels > 4 || (rgba && channels != 4) ||
        png_get_rowbytes(png, info) != static_cast<std::size_t>(png_get_image_width(png, info)) * channels) {
        png_error(png, "unexpected sample layout");
    }
    return true;
}

bool PngReadRows(png_structp png, uint8_t** rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // Expects one pointer per picture row, each with room for the row size checked in PngPrepare.
    png_read_image(png, rows);
    return true;
}

bool DecodePng(std::string_view bytes, const PictureDecodeOptions& options, DecodedPicture& out,
               std::string& error) {
    PngSource source;
    source.data = reinterpret_cast<const uint8_t*>(bytes.data());
    source.size = bytes.size();
    // The address of source serves as libpng's error pointer and later as its read pointer, so
    // source is declared first and outlives the decoder.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, &PngError, &PngWarning);
    if (png == nullptr) {
        throw std::bad_alloc();
    }
    png_infop info = png_create_info_struct(png);
    // Set up before info is checked, so that the read struct is freed even when creating info
    // failed. It also covers the early returns below and an allocation that throws in
    // AllocateRows.
    struct Guard {
        png_structp* png;
        png_infop* info;
        ~Guard() { png_destroy_read_struct(png, *info != nullptr ? info : nullptr, nullptr); }
    } guard{&png, &info};
    if (info == nullptr) {
        throw std::bad_alloc();
    }
    png_set_read_fn(png, &source, &PngRead);
    // Returns false so that a failed step can end with `return broken()`. PngError has filled the
    // message by then.
    auto broken = [&] {
        error = std::string("not a picture: broken PNG data (") + source.message + ")";
        return false;
    };
    if (!PngReadInfo(png, info)) {
        return broken();
    }
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Decode has already refused limits below 1, so the cast to unsigned keeps the value.
    const auto limit = static_cast<png_uint_32>(options.maxDimension);
    if (width == 0 || height == 0 || width > limit || height > limit) {
        error = TooLarge(width, height, options.maxDimension);
        return false;
    }
    int channels = 0;
    // Has to come before the allocation, because only now is the number of channels in the output
    // known.
    if (!PngPrepare(png, info, options.channels == 4, channels)) {
        return broken();
    }
    std::vector<uint8_t*> rows;
    AllocateRows(static_cast<int>(width), static_cast<int>(height), channels, options.bottomUp, out.pixels,
                 rows);
    // A failure here leaves some rows filled, but they belong to Decode's local picture, which is
    // then dropped.
    if (!PngReadRows(png, rows.data())) {
        return broken();
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.channels = channels;
    return true;
}

// ---- JPEG ----

struct JpegContext {
    // libjpeg keeps pointers to err, progress and, through client_data, the context itself, so the
    // object must not move while the decoder lives.
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's error_exit must not return. format_message writes up to JMSG_LENGTH_MAX characters,
// which is why message has that size.
[[noreturn]] void JpegFail(j_common_ptr cinfo) {
    auto* c = static_cast<JpegContext*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, c->message);
    std::longjmp(c->jump, 1);
}

void JpegMessage(j_common_ptr cinfo, int level) {
    // A file that ends early would be shown with its missing part grey: it is refused instead. Other
    // warnings (stray bytes between markers) and traces are passed over.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        JpegFail(cinfo);
    }
}

void JpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // Scan 500 still passes and scan 501 stops the decoding. This bounds the time spent on a small
    // file that holds a great many scans.
    if (d->input_scan_number > kJpegMaxScans) {
        auto* c = static_cast<JpegContext*>(cinfo->client_data);
        std::snprintf(c->message, sizeof c->message, "more than %d scans", kJpegMaxScans);
        std::longjmp(c->jump, 1);
    }
}

bool JpegReadHeader(JpegContext& c, const uint8_t* data, std::size_t size, long maxWorkingMemory) {
    // Armed before the decoder is created, since creation can fail through JpegFail as well.
    if (setjmp(c.jump)) {
        return false;
    }
    // Creation clears the struct except for err and client_data, so the memory limit and the
    // progress monitor can only be set after it.
    jpeg_create_decompress(&c.cinfo);
    // When the decoder would need more than this, it asks for backing store; where there is none
    // it fails with JERR_NO_BACKING_STORE, which DecodeJpeg turns into a message of its own.
    c.cinfo.mem->max_memory_to_use = maxWorkingMemory;
    c.cinfo.progress = &c.progress;
    jpeg_mem_src(&c.cinfo, data, static_cast<unsigned long>(size));
    // TRUE makes a file that holds only tables, without a picture, an error.
    jpeg_read_header(&c.cinfo, TRUE);
    return true;
}

// Chooses the output colours and starts decoding (a progressive file is read whole here).
bool JpegStart(JpegContext& c, bool rgba) {
    if (setjmp(c.jump)) {
        return false;
    }
    const J_COLOR_SPACE in = c.cinfo.jpeg_color_space;
    // Tested before rgba because libjpeg does not convert ink colours to RGB. It does turn YCCK
    // into CMYK, and DecodeJpeg does the rest.
    if (in == JCS_CMYK || in == JCS_YCCK) {
        c.cinfo.out_color_space = JCS_CMYK;
    } else if (rgba) {
        // A libjpeg-turbo extension that writes the fourth byte as 255, so grey and colour files
        // come out opaque without another pass.
        c.cinfo.out_color_space = JCS_EXT_RGBA;
    } else if (in == JCS_GRAYSCALE) {
        c.cinfo.out_color_space = JCS_GRAYSCALE;
    } else {
        c.cinfo.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&c.cinfo);
    return true;
}

bool JpegReadRows(JpegContext& c, uint8_t* const* rows) {
    if (setjmp(c.jump)) {
        return false;
    }
    // libjpeg advances output_scanline itself with each row it delivers, and that ends the loop.
    while (c.cinfo.output_scanline < c.cinfo.output_height) {
        JSAMPROW row = rows[c.cinfo.output_scanline];
        // A call that delivers no row would leave output_scanline where it is and the loop would
        // never end. The message is written here because no error handler has run.
        if (jpeg_read_scanlines(&c.cinfo, &row, 1) != 1) {
            std::snprintf(c.message, sizeof c.message, "the decoder stopped early");
            return false;
        }
    }
    return true;
}

bool DecodeJpeg(std::string_view bytes, const PictureDecodeOptions& options, DecodedPicture& out,
                std::string& error) {
    // Zeroed so that the guard may run even if creating the decoder failed:
    // jpeg_destroy_decompress does nothing while the memory manager pointer is null.
    JpegContext c{};
    // Fills err with the default handlers, so our own must be set after it. They and client_data
    // must be in place before JpegReadHeader, whose first library call can already fail.
    c.cinfo.err = jpeg_std_error(&c.err);
    c.err.error_exit = &JpegFail;
    c.err.emit_message = &JpegMessage;
    c.progress.progress_monitor = &JpegProgress;
    c.cinfo.client_data = &c;
    struct Guard {
        jpeg_decompress_struct* cinfo;
        ~Guard() { jpeg_destroy_decompress(cinfo); }
    } guard{&c.cinfo};
    auto broken = [&] {
        error = std::string("not a picture: broken JPEG data (") + c.message + ")";
        return false;
    };
    if (!JpegReadHeader(c, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                        options.maxWorkingMemory)) {
        return broken();
    }
    const JDIMENSION width = c.cinfo.image_width;
    const JDIMENSION height = c.cinfo.image_height;
    const auto limit = static_cast<JDIMENSION>(options.maxDimension);
    if (width == 0 || height == 0 || width > limit || height > limit) {
        error = TooLarge(width, height, options.maxDimension);
        return false;
    }
    const bool rgba = options.channels == 4;
    if (!JpegStart(c, rgba)) {
        // msg_code still holds the error that caused the jump, which tells a file over the memory
        // limit from a broken one.
        if (c.err.msg_code == JERR_NO_BACKING_STORE) {
            // A progressive file keeps all its coefficients while it is read: more than the limit allows.
            error = "picture too large: " + std::to_string(width) + "x" + std::to_string(height) +
                    " needs more than " + std::to_string(options.maxWorkingMemory) + " bytes to decode";
            return false;
        }
        return broken();
    }
    const bool cmyk = c.cinfo.out_color_space == JCS_CMYK;
    const int decoded = c.cinfo.output_components;
    const int expected = cmyk || rgba ? 4 : c.cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    // JpegReadRows lets libjpeg write output_width × output_components bytes to each row, so both
    // must match what AllocateRows reserves: 4 for ink or RGBA, 1 for grey, 3 for RGB.
    if (c.cinfo.output_width != width || c.cinfo.output_height != height || decoded != expected) {
        std::snprintf(c.message, sizeof c.message, "unexpected output layout");
        return broken();
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    std::vector<uint8_t*> rows;
    if (!cmyk) {
        AllocateRows(w, h, decoded, options.bottomUp, out.pixels, rows);
        if (!JpegReadRows(c, rows.data())) {
            return broken();
        }
        out.width = w;
        out.height = h;
        out.channels = decoded;
        return true;
    }
    // CMYK files (stored inverted, 255 for no ink, as their APP14 marker says) are decoded whole, then
    // turned into RGB.
    std::vector<uint8_t> ink;
    // The ink is kept top row first whatever order was asked for; the second AllocateRows call
    // applies bottomUp.
    AllocateRows(w, h, 4, false, ink, rows);
    if (!JpegReadRows(c, rows.data())) {
        return broken();
    }
    const int channels = rgba ? 4 : 3;
    // Reuses rows for the output. The ink rows are found by offset from here on, so losing the
    // pointers to them does no harm.
    AllocateRows(w, h, channels, options.bottomUp, out.pixels, rows);
    for (int y = 0; y < h; ++y) {
        const uint8_t* from = ink.data() + static_cast<std::size_t>(y) * w * 4;
        uint8_t* to = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < w; ++x, from += 4, to += channels) {
            const unsigned k = from[3];
            // As 255 means no ink, each colour is scaled by the black value: 200 with k = 128
            // gives 25600 / 255 = 100. k = 255 leaves a colour as it is and k = 0 gives black.
            to[0] = static_cast<uint8_t>(from[0] * k / 255);
            to[1] = static_cast<uint8_t>(from[1] * k / 255);
            to[2] = static_cast<uint8_t>(from[2] * k / 255);
            if (channels == 4) {
                to[3] = 255;
            }
        }
    }
    out.width = w;
    out.height = h;
    out.channels = channels;
    return true;
}

// ---- BMP ----

uint16_t U16(const uint8_t* p) {
    // Puts the little-endian bytes together one by one, so neither the host's byte order nor the
    // alignment of p matters: 0x34 0x12 reads as 0x1234. Callers must have checked that the bytes
    // exist.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    // Widened to unsigned before shifting, because a top byte of 128 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// One colour channel of a bit-field pixel: where the mask's bits are and how to widen them to 8 bits.
struct BitField {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Counts the zeros below the mask's lowest set bit, then the run of ones from there: 0x03E0
    // gives shift 5 and bits 5. A zero mask must leave early, since the first loop would find no
    // set bit to stop at.
    explicit BitField(uint32_t m) : mask(m) {
        if (m == 0) {
            return;
        }
        while (((m >> shift) & 1u) == 0) {
            ++shift;
        }
        // The bound of 32 stops the count for masks that reach the top bit, such as 0xFF000000
        // with shift 24 and bits 8.
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1u) != 0) {
            ++bits;
        }
    }
    // `fallback` for a channel the file does not have.
    uint8_t Read(uint32_t pixel, uint8_t fallback) const {
        if (bits == 0) {
            return fallback;
        }
        // Computed in 64 bits because a mask of all 32 bits needs 1 << 32.
        const uint64_t top = (uint64_t{1} << bits) - 1;
        uint64_t v = (pixel & mask) >> shift;
        // A mask with gaps can give more than its first run of ones holds: 0x0F0F has bits 4 and
        // top 15, yet a pixel of 0x0100 reads as 256 and is cut to 15.
        v = v > top ? top : v;
        // Wide channels drop their low bits, so 1023 of 10 bits becomes 255. Narrow ones are
        // scaled so that the full value reaches 255: 16 of 5 bits gives 16 * 255 / 31 = 131.
        return static_cast<uint8_t>(bits >= 8 ? v >> (bits - 8) : v * 255 / top);
    }
};

bool DecodeBmp(std::string_view bytes, const PictureDecodeOptions& options, DecodedPicture& out,
               std::string& error) {
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    auto fail = [&](const char* why) {
        error = std::string("not a picture: broken BMP data (") + why + ")";
        return false;
    };
    // 26 bytes are the 14-byte file header and the shortest picture header of 12, enough for the
    // reads up to the end of the first branch below.
    if (n < 26) {
        return fail("the header ends early");
    }
    const uint32_t pixelOffset = U32(d + 10);
    const uint32_t headerSize = U32(d + 14);
    int64_t width = 0;
    int64_t height = 0;
    unsigned planes = 0;
    unsigned bpp = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    std::size_t paletteAt = 14 + static_cast<std::size_t>(headerSize);
    std::size_t paletteEntry = 4;
    uint32_t masks[4] = {0, 0, 0, 0};
    // The 12-byte header has unsigned 16-bit sizes, so its height cannot be negative, and palette
    // entries of three bytes instead of four.
    if (headerSize == 12) {
        width = U16(d + 18);
        height = U16(d + 20);
        planes = U16(d + 22);
        bpp = U16(d + 24);
        paletteEntry = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
               headerSize == 124) {
        if (n < 14 + static_cast<std::size_t>(headerSize)) {
            return fail("the header ends early");
        }
        // The sizes are signed here and held in 64 bits, so that negating a height of -2147483648
        // further down does not overflow.
        width = static_cast<int32_t>(U32(d + 18));
        height = static_cast<int32_t>(U32(d + 22));
        planes = U16(d + 26);
        bpp = U16(d + 28);
        compression = U32(d + 30);
        colorsUsed = U32(d + 46);
        constexpr uint32_t kBitFields = 3;
        constexpr uint32_t kAlphaBitFields = 6;
        if (compression == kBitFields || compression == kAlphaBitFields) {
            // The masks stand in the longer headers, else right after the 40-byte one.
            const std::size_t count = compression == kAlphaBitFields || headerSize >= 56 ? 4 : 3;
            // 14 + 40: the masks start at the same offset whether they belong to a longer header
            // or follow the short one.
            const std::size_t at = 54;
            if (headerSize == 40) {
                paletteAt += count * 4;
            }
            if (n < at + count * 4) {
                return fail("the colour masks end early");
            }
            for (std::size_t i = 0; i < count; ++i) {
                masks[i] = U32(d + at + i * 4);
            }
        } else if (compression != 0) {
            return fail("compressed pixel data is not supported");
        }
    } else {
        return fail("unknown header kind");
    }
    if (planes != 1) {
        return fail("more than one plane");
    }
    // A negative height means rows from the top down.
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (width <= 0 || height <= 0) {
        return fail("no pixels");
    }
    // Checked before the stride is computed or memory taken, and it also makes the later casts to
    // int exact.
    if (width > options.maxDimension || height > options.maxDimension) {
        error = TooLarge(width, height, options.maxDimension);
        return false;
    }
    const bool palette = bpp == 1 || bpp == 4 || bpp == 8;
    if (!palette && bpp != 16 && bpp != 24 && bpp != 32) {
        return fail("unsupported bits per pixel");
    }
    // From here on palette and 24-bit pictures are known to have no masks, and their loops below
    // ignore them.
    if (compression != 0 && bpp != 16 && bpp != 32) {
        return fail("colour masks need 16 or 32 bits per pixel");
    }
    // Without masks, 16-bit pixels hold five bits per colour and the top bit goes unused.
    if (compression == 0 && bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (compression == 0 && bpp == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
        // The fourth byte counts as alpha for now; the check after the pixel loop takes this back
        // if it is zero throughout.
        masks[3] = 0xFF000000;
    }

    // Zeroed so that an index beyond a short palette gives black: with 10 colours at 4 bits per
    // pixel, index 12 is still a valid entry.
    uint8_t colors[256][3] = {};
    if (palette) {
        const uint32_t most = 1u << bpp;
        // A count of 0 stands for the full palette, for example 16 entries at 4 bits per pixel.
        const uint32_t count = colorsUsed == 0 ? most : colorsUsed;
        if (count > most) {
            return fail("palette larger than its bits per pixel allow");
        }
        // Dividing the bytes left avoids a product that could overflow, and the first test keeps
        // the subtraction from wrapping.
        if (paletteAt > n || (n - paletteAt) / paletteEntry < count) {
            return fail("the palette ends early");
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = d + paletteAt + i * paletteEntry;
            // Palette entries are stored as blue, green, red.
            colors[i][0] = p[2];
            colors[i][1] = p[1];
            colors[i][2] = p[0];
        }
    }

    // The whole pixel array must be in the file: nothing is allocated for rows that are not there.
    const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
    if (pixelOffset > n || (n - pixelOffset) / stride < static_cast<uint64_t>(height)) {
        return fail("the pixel data ends early");
    }
    const BitField fields[4] = {BitField(masks[0]), BitField(masks[1]), BitField(masks[2]),
                                BitField(masks[3])};
    const bool fileAlpha = bpp == 32 && masks[3] != 0;
    const int channels = options.channels == 4 ? 4 : fileAlpha ? 4 : 3;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    std::vector<uint8_t*> rows;
    AllocateRows(w, h, channels, options.bottomUp, out.pixels, rows);
    bool anyAlpha = false;
    for (int r = 0; r < h; ++r) {
        // File rows run from the bottom up unless the height was negative.
        const int y = topDown ? r : h - 1 - r;
        const uint8_t* row = d + pixelOffset + stride * static_cast<uint64_t>(r);
        uint8_t* to = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < w; ++x, to += channels) {
            // Alpha starts opaque and stays so for palette and 24-bit pixels, which carry none.
            uint8_t rgba[4] = {0, 0, 0, 255};
            if (palette) {
                const unsigned bit = static_cast<unsigned>(x) * bpp;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits per pixel, x =
                // 3 gives bit 12, so byte 1 is shifted by 8 - 4 - 4 = 0 and its low half is the
                // index.
                const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                std::memcpy(rgba, colors[index], 3);
            } else if (bpp == 24) {
                const uint8_t* p = row + static_cast<std::size_t>(x) * 3;
                rgba[0] = p[2];
                rgba[1] = p[1];
                rgba[2] = p[0];
            } else {
                const uint32_t pixel = bpp == 16 ? U16(row + static_cast<std::size_t>(x) * 2)
                                                 : U32(row + static_cast<std::size_t>(x) * 4);
                for (int i = 0; i < 4; ++i) {
                    rgba[i] = fields[i].Read(pixel, i == 3 ? 255 : 0);
                }
                // A single pixel with alpha 1 is enough to keep the file's alpha channel.
                anyAlpha = anyAlpha || (fileAlpha && rgba[3] != 0);
            }
            std::memcpy(to, rgba, static_cast<std::size_t>(channels));
        }
    }
    // Many writers leave the fourth byte of 32-bit pixels zero: a picture without any opaque pixel is
    // taken as one without alpha.
    if (fileAlpha && !anyAlpha) {
        for (std::size_t i = 3; i < out.pixels.size(); i += 4) {
            out.pixels[i] = 255;
        }
    }
    out.width = w;
    out.height = h;
    out.channels = channels;
    return true;
}

}  // namespace

PictureFormat PictureDecoder::Sniff(std::string_view bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // Each test checks the length first, so short or empty input is never read past its end.
    if (bytes.size() >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return PictureFormat::Png;
    }
    if (bytes.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        return PictureFormat::Jpeg;
    }
    if (bytes.size() >= 2 && b[0] == 'B' && b[1] == 'M') {
        return PictureFormat::Bmp;
    }
    return PictureFormat::Unknown;
}

bool PictureDecoder::Decode(std::string_view bytes, const PictureDecodeOptions& options, DecodedPicture& out,
                            std::string& error) {
    if (options.channels != 0 && options.channels != 4) {
        error = "picture decoding: channels must be 0 (as in the file) or 4";
        return false;
    }
    // The readers cast maxDimension to unsigned types, where a negative limit would turn into a
    // huge one.
    if (options.maxDimension < 1 || options.maxWorkingMemory < 1) {
        error = "picture decoding: the limits must be positive";
        return false;
    }
    if (bytes.empty()) {
        error = "not a picture: no bytes";
        return false;
    }
    // The readers fill this local picture, and only a success moves it to out, so a failure
    // halfway leaves the caller's picture as it was.
    DecodedPicture picture;
    bool ok = false;
    switch (Sniff(bytes)) {
        case PictureFormat::Png:
            ok = DecodePng(bytes, options, picture, error);
            break;
        case PictureFormat::Jpeg:
            ok = DecodeJpeg(bytes, options, picture, error);
            break;
        case PictureFormat::Bmp:
            // When BMP is not allowed, such a file takes the same path as an unknown format, and
            // the message does not mention BMP.
            if (options.allowBmp) {
                ok = DecodeBmp(bytes, options, picture, error);
                break;
            }
            [[fallthrough]];
        case PictureFormat::Unknown:
            error = options.allowBmp ? "not a picture: neither PNG, JPEG nor BMP"
                                     : "not a picture: neither PNG nor JPEG";
            break;
    }
    if (ok) {
        out = std::move(picture);
    }
    return ok;
}

}  // namespace engine
