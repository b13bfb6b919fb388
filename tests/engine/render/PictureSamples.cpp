// Writers of the decoder tests' pictures.
#include "PictureSamples.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace engine::testing {
namespace {

// Encodes the decoder tests' pictures in memory and returns each file as a std::string. PNG and
// JPEG go through libpng and libjpeg, whose calls have to follow a fixed order: output target
// first, then header settings, then rows, then the end of the file. BMP is put together by hand,
// so a test can choose layouts freely. Append is how libpng's output reaches the string, through
// the io pointer set in PngWriteAll.
void Append(png_structp png, png_bytep data, std::size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

// Nothing is buffered, so there is nothing to do. It has to be given all the same: without it
// libpng falls back to a default flush that takes the io pointer for a FILE.
void Flush(png_structp) {}

// The writer's steps, apart from the C++ that owns the output (see the decoder for why).
bool PngWriteAll(png_structp png, png_infop info, const PngSample& s, std::string* out, png_bytepp rows) {
    // A libpng error jumps back here and setjmp then returns non-zero. The jump runs no
    // destructors, so this function keeps no C++ objects of its own.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, out, &Append, &Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bitDepth,
                 static_cast<int>(s.color), s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) {
        // libpng counts entries, not bytes: 12 bytes are 4 entries.
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(s.palette.data()),
                     static_cast<int>(s.palette.size() / 3));
    }
    if (!s.transparency.empty()) {
        png_set_tRNS(png, info, s.transparency.data(), static_cast<int>(s.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    // Takes all rows at once and makes the Adam7 passes itself when interlacing is set.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string WritePng(const PngSample& s) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Works for packed rows too, as the width plays no part: a 16-byte sample of 2 rows has 8
    // bytes per row. The height must not be 0.
    const std::size_t stride = s.rows.size() / static_cast<std::size_t>(s.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < s.height; ++y) {
        rows.push_back(const_cast<png_bytep>(s.rows.data()) + stride * static_cast<std::size_t>(y));
    }
    std::string out;
    const bool ok = PngWriteAll(png, info, s, &out, rows.data());
    // Released before the throw below, so that a failure leaks neither struct.
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        throw std::runtime_error("libpng could not write the sample");
    }
    return out;
}

std::string WriteJpeg(int width, int height, int components, const std::vector<uint8_t>& samples,
                      bool progressive) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // Set before the compressor is created, because creating it can already report errors.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and enlarges this buffer; the pointer and size are final once compression
    // has finished.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    // Must be known before jpeg_set_defaults, which chooses the file's own colour space from it.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    // No chroma subsampling, so solid blocks come back within a few levels.
    for (int i = 0; i < c.num_components; ++i) {
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    // jpeg_write_scanlines advances next_scanline, which serves as loop counter and row index in
    // one.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + stride * c.next_scanline);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&c);
    // jpeg_destroy_compress leaves the output buffer to the caller, so it is freed here, after the
    // copy.
    std::free(buffer);
    return out;
}

std::string WriteBmp(int width, int height, int bitsPerPixel, const std::vector<std::vector<uint8_t>>& rows,
                     const std::vector<uint8_t>& paletteBgr, const std::vector<uint32_t>& masks) {
    auto u16 = [](std::string& s, uint32_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    // Rounds a row up to whole 4-byte groups: 2 pixels of 24 bits are 48 bits, (48 + 31) / 32 = 2
    // groups, 8 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
    std::string pixels;
    for (const auto& row : rows) {
        std::string r(row.begin(), row.end());
        // Adds the zero padding; a row given as a single 0 is filled up to its full length the
        // same way.
        r.resize(stride, '\0');
        pixels += r;
    }
    std::string extra;
    for (uint32_t m : masks) {
        u32(extra, m);
    }
    for (std::size_t i = 0; i < paletteBgr.size(); i += 3) {
        extra.push_back(static_cast<char>(paletteBgr[i]));
        extra.push_back(static_cast<char>(paletteBgr[i + 1]));
        extra.push_back(static_cast<char>(paletteBgr[i + 2]));
        extra.push_back('\0');
    }
    const uint32_t offset = static_cast<uint32_t>(14 + 40 + extra.size());
    std::string f = "BM";
    u32(f, static_cast<uint32_t>(offset + pixels.size()));
    u32(f, 0);
    u32(f, offset);
    u32(f, 40);
    u32(f, static_cast<uint32_t>(width));
    // The cast keeps the bits of a negative height: -2 is stored as 0xFFFFFFFE, which a reader
    // takes as signed again.
    u32(f, static_cast<uint32_t>(height));
    u16(f, 1);
    u16(f, static_cast<uint32_t>(bitsPerPixel));
    // 0 is uncompressed, 3 means three colour masks follow the header, and 6 means a fourth mask
    // for alpha.
    u32(f, masks.empty() ? 0 : masks.size() == 4 ? 6 : 3);
    u32(f, static_cast<uint32_t>(pixels.size()));
    u32(f, 2835);
    u32(f, 2835);
    u32(f, static_cast<uint32_t>(paletteBgr.size() / 3));
    u32(f, 0);
    return f + extra + pixels;
}

}  // namespace engine::testing
