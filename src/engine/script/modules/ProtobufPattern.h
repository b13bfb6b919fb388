// A pattern of the "protobuf.c" fast path: a message type and an ordered list of its fields, packed
// from and unpacked into plain Lua values in that order, without building a table.
//
// A pattern is made from a field list "name %x name %x ..." (an optional leading '@' is accepted),
// where %x states how the field's value is held: %d (32-bit integer, bool or enum number), %D (64-bit
// integer), %F or %f (real), %s (string, bytes, or encoded message), %a (repeated field, as an
// array). Packing and unpacking take a value format with one character per field: i or d (integer),
// b (boolean), r (real), s (string, bytes or enum name), m (encoded message bytes); upper case for a
// repeated field, whose value is an array table. The class uses no Lua.
#pragma once

#include <google/protobuf/descriptor.h>

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace engine::script::modules::protobuf {

class PatternError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProtobufPattern {
public:
    // Throws PatternError for an unknown field, a malformed list or a %x that does not suit the field.
    ProtobufPattern(const google::protobuf::Descriptor* type, std::string_view fields);

    const google::protobuf::Descriptor* Type() const { return _type; }
    const std::vector<const google::protobuf::FieldDescriptor*>& Fields() const { return _fields; }

    // Throws PatternError unless `format` has one character per field, each suiting its field.
    void CheckFormat(std::string_view format) const;

    // The size of the record a value format describes: 4 bytes for i and b, 8 for d and r, 16 for s and
    // m (a pointer and a length) and for any repeated field. Throws PatternError for other characters.
    static size_t FormatSize(std::string_view format);

private:
    const google::protobuf::Descriptor* _type;
    std::vector<const google::protobuf::FieldDescriptor*> _fields;
};

}  // namespace engine::script::modules::protobuf
