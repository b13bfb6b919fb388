// A message under construction for the "protobuf.c" writers and patterns: field values collected by
// field, then serialized to the protocol-buffers wire format.
//
// Values are kept per field rather than in a dynamic message so that a nested writer handed to a
// script can never dangle: nested writers are shared (the parent and the script's handle both hold
// them), and replacing a oneof member only detaches the old one. Serialization writes fields in
// field-number order, packs the fields the schema declares packed, and leaves out unset fields and
// zero values of fields without presence, as the protobuf library's own serializer does, so both
// produce the same bytes for the same content. The class uses no Lua.
#pragma once

#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine::script::modules::protobuf {

// A value a field cannot take (wrong kind of value for the field, unknown enum name, foreign field).
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProtobufWriter {
public:
    // `type` must outlive the writer (it belongs to a ProtobufEnv the owner keeps alive).
    explicit ProtobufWriter(const google::protobuf::Descriptor* type);

    const google::protobuf::Descriptor* Type() const { return _type; }

    // Sets a singular field or appends to a repeated one. Integers go to integer, bool and enum fields
    // (an enum takes its number), wrapping to the field's width the way the wire format does.
    void SetInteger(const google::protobuf::FieldDescriptor* field, int64_t value);
    // Reals go to double and float fields.
    void SetReal(const google::protobuf::FieldDescriptor* field, double value);
    // Strings go to string and bytes fields (any bytes), and to enum fields as a value name.
    void SetString(const google::protobuf::FieldDescriptor* field, std::string_view value);
    // The writer of a message field: for a singular field the one already set (created on first use),
    // for a repeated field a new element.
    std::shared_ptr<ProtobufWriter> AddMessage(const google::protobuf::FieldDescriptor* field);
    // Sets or appends a message field from already encoded bytes of the message.
    void SetMessageBytes(const google::protobuf::FieldDescriptor* field, std::string_view encoded);

    // The wire-format bytes of the message and everything nested in it.
    std::string Serialize() const;

private:
    struct MessageItem {
        std::shared_ptr<ProtobufWriter> writer;  // or, when null, `bytes` already encoded
        std::string bytes;
    };
    struct Entry {
        const google::protobuf::FieldDescriptor* field;
        // Integers normalised to the field's width, bools as 0/1, doubles and floats as their bits.
        std::vector<uint64_t> scalars;
        std::vector<std::string> strings;
        std::vector<MessageItem> messages;
    };

    // The entry a new value of `field` goes to: a singular field's entry is emptied first, and a oneof
    // member clears the other members of its oneof.
    Entry& Assign(const google::protobuf::FieldDescriptor* field);
    Entry* Find(const google::protobuf::FieldDescriptor* field);
    void CheckField(const google::protobuf::FieldDescriptor* field) const;
    void Write(const Entry& entry, std::string& out) const;

    const google::protobuf::Descriptor* _type;
    std::vector<Entry> _entries;
};

}  // namespace engine::script::modules::protobuf
