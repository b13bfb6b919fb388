// Little-endian binary writing and bounded reading, the primitives of the bundle format.
//
// The reader never trusts a length: every count is checked against the bytes that remain before any
// memory is reserved for it, and running past the end throws BundleFormatError with the position.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace engine {

// A bundle (or a part of one) that cannot be read: truncated, corrupted or not a bundle at all.
class BundleFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteWriter {
public:
    void U8(uint8_t v) { _out.push_back(static_cast<char>(v)); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
    void F32(float v);
    void F64(double v);
    void Bool(bool v) { U8(v ? 1 : 0); }
    // A u32 length, then the bytes.
    void String(std::string_view s);
    void Raw(std::string_view bytes) { _out.append(bytes); }
    void Vec2(const Vector2& v);
    void Vec3(const Vector3& v);
    void Vec4(const Vector4& v);
    void Quat(const Quaternion& q);
    void Col(const Color& c);
    void RectF(const Rect& r);
    void Mat4(const Matrix4x4& m);

    // Overwrites 4 bytes at `at` (for sizes and checksums known only later).
    void PatchU32(std::size_t at, uint32_t v);
    std::size_t Size() const { return _out.size(); }
    const std::string& Bytes() const { return _out; }
    std::string Take() { return std::move(_out); }

private:
    std::string _out;
};

class ByteReader {
public:
    // `what` names the data in error messages ("bundle header", "asset 'x'").
    ByteReader(std::string_view bytes, std::string what) : _bytes(bytes), _what(std::move(what)) {}

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int64_t I64() { return static_cast<int64_t>(U64()); }
    float F32();
    double F64();
    bool Bool();
    std::string String();
    std::string_view Raw(std::size_t n);
    Vector2 Vec2();
    Vector3 Vec3();
    Vector4 Vec4();
    Quaternion Quat();
    Color Col();
    Rect RectF();
    Matrix4x4 Mat4();
    // A u32 item count whose items take at least `minItemBytes` each: refused when the remaining bytes
    // cannot hold that many, so that no hostile count reserves memory.
    uint32_t Count(std::size_t minItemBytes);

    std::size_t Position() const { return _pos; }
    std::size_t Remaining() const { return _bytes.size() - _pos; }
    bool AtEnd() const { return _pos == _bytes.size(); }
    // Throws unless every byte was read (trailing garbage means the data is not what it claims).
    void ExpectEnd() const;
    [[noreturn]] void Fail(const std::string& message) const;

private:
    void Need(std::size_t n) const;

    std::string_view _bytes;
    std::size_t _pos = 0;
    std::string _what;
};

}  // namespace engine
