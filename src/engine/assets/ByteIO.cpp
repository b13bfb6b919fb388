// Little-endian byte writing and bounded reading.
#include "engine/assets/ByteIO.h"

#include <cstring>

namespace engine {

// Turns numbers, strings and math types into a flat little-endian byte stream and back. On both
// sides the wider types are built from the small ones: floats travel as their integer bits,
// vectors and matrices as runs of floats. Nothing in the stream marks a type, so a reader has to
// make the same calls in the same order as the writer did. The reader checks the bytes left before
// it takes them, and it reports trouble by throwing through Fail.
void ByteWriter::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        // Shifting fixes the byte order whatever the machine's own is: 0x01020304 goes out as 04
        // 03 02 01.
        U8(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void ByteWriter::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        U8(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void ByteWriter::F32(float v) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the value, so negative zero and NaN bits are
    // kept.
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void ByteWriter::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U64(bits);
}

void ByteWriter::String(std::string_view s) {
    // The length prefix has 32 bits; a longer string would have its length cut by the cast and
    // could not be read back.
    if (s.size() > UINT32_MAX) {
        throw std::length_error("ByteWriter: string longer than 4 GiB");
    }
    U32(static_cast<uint32_t>(s.size()));
    Raw(s);
}

void ByteWriter::Vec2(const Vector2& v) {
    F32(v.x);
    F32(v.y);
}
void ByteWriter::Vec3(const Vector3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
}
void ByteWriter::Vec4(const Vector4& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
    F32(v.w);
}
void ByteWriter::Quat(const Quaternion& q) {
    F32(q.x);
    F32(q.y);
    F32(q.z);
    F32(q.w);
}
void ByteWriter::Col(const Color& c) {
    F32(c.r);
    F32(c.g);
    F32(c.b);
    F32(c.a);
}
void ByteWriter::RectF(const Rect& r) {
    F32(r.x);
    F32(r.y);
    F32(r.width);
    F32(r.height);
}
// Writes 16 floats with the first index outermost, so m[0][0] to m[0][3] come first; the reader's
// Mat4 uses the same nesting.
void ByteWriter::Mat4(const Matrix4x4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            F32(m[c][r]);
        }
    }
}

// Overwrites four bytes already written and does not extend the output; `at` throws
// std::out_of_range when the position lies beyond it.
void ByteWriter::PatchU32(std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        _out.at(at + i) = static_cast<char>(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Does not return. The position it reports is that of the next unread byte, which after a failed
// value check lies just past that value.
void ByteReader::Fail(const std::string& message) const {
    throw BundleFormatError(_what + ": " + message + " (at byte " + std::to_string(_pos) + ")");
}

// Compares with what is left instead of adding to the position, so a huge `n` cannot overflow. It
// throws before the position moves.
void ByteReader::Need(std::size_t n) const {
    if (n > Remaining()) {
        Fail("truncated: " + std::to_string(n) + " bytes needed, " + std::to_string(Remaining()) + " left");
    }
}

uint8_t ByteReader::U8() {
    Need(1);
    return static_cast<uint8_t>(_bytes[_pos++]);
}

uint16_t ByteReader::U16() {
    Need(2);
    // Without the uint8_t casts a char of 0xFF could widen to -1 and set all the upper bits.
    uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(_bytes[_pos]) |
                                       (static_cast<uint8_t>(_bytes[_pos + 1]) << 8));
    _pos += 2;
    return v;
}

uint32_t ByteReader::U32() {
    Need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(static_cast<uint8_t>(_bytes[_pos + i])) << (8 * i);
    }
    _pos += 4;
    return v;
}

uint64_t ByteReader::U64() {
    Need(8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v |= static_cast<uint64_t>(static_cast<uint8_t>(_bytes[_pos + i])) << (8 * i);
    }
    _pos += 8;
    return v;
}

float ByteReader::F32() {
    uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double ByteReader::F64() {
    uint64_t bits = U64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Strict, so that a stray byte such as 2 is reported as damage rather than read as true.
bool ByteReader::Bool() {
    uint8_t b = U8();
    if (b > 1) {
        Fail("a flag is neither 0 nor 1");
    }
    return b == 1;
}

std::string ByteReader::String() {
    uint32_t n = U32();
    // Raw checks the length against the bytes left before the string is allocated, so a false
    // length throws first.
    return std::string(Raw(n));
}

std::string_view ByteReader::Raw(std::size_t n) {
    Need(n);
    std::string_view v = _bytes.substr(_pos, n);
    _pos += n;
    return v;
}

Vector2 ByteReader::Vec2() {
    float x = F32();
    float y = F32();
    return {x, y};
}
Vector3 ByteReader::Vec3() {
    float x = F32();
    float y = F32();
    float z = F32();
    return {x, y, z};
}
Vector4 ByteReader::Vec4() {
    float x = F32();
    float y = F32();
    float z = F32();
    float w = F32();
    return {x, y, z, w};
}
Quaternion ByteReader::Quat() {
    float x = F32();
    float y = F32();
    float z = F32();
    float w = F32();
    // The stream holds x, y, z, w but this constructor takes w first. The named locals fix the
    // reading order, which constructor arguments in parentheses would not.
    return Quaternion(w, x, y, z);
}
Color ByteReader::Col() {
    float r = F32();
    float g = F32();
    float b = F32();
    float a = F32();
    return {r, g, b, a};
}
Rect ByteReader::RectF() {
    float x = F32();
    float y = F32();
    float w = F32();
    float h = F32();
    return {x, y, w, h};
}
Matrix4x4 ByteReader::Mat4() {
    Matrix4x4 m(1.0f);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            m[c][r] = F32();
        }
    }
    return m;
}

// Guards a later reserve or loop. With 100 bytes left and items of at least 26, a count of 3
// passes (78) and 4 throws (104). The product is taken in 64 bits so it does not wrap at 32; a
// minimum of 0 turns the check off.
uint32_t ByteReader::Count(std::size_t minItemBytes) {
    uint32_t n = U32();
    if (minItemBytes > 0 && static_cast<uint64_t>(n) * minItemBytes > Remaining()) {
        Fail("count " + std::to_string(n) + " is larger than the data that follows");
    }
    return n;
}

// For use after the last field: leftover bytes mean that the data and the reading code disagree
// about the layout.
void ByteReader::ExpectEnd() const {
    if (!AtEnd()) {
        Fail(std::to_string(Remaining()) + " unexpected trailing bytes");
    }
}

}  // namespace engine
