// One protocol-buffers environment of the "protobuf.c" module: the message types registered from
// descriptor sets, and the factory of dynamic messages of those types.
//
// Scripts create environments (`_env_new`) and register the descriptor sets that protoc writes
// (`protoc --include_imports --descriptor_set_out=...`). Readers, writers and patterns made from an
// environment share ownership of it (std::shared_ptr), since their descriptors and dynamic messages
// belong to its pool and factory. The class uses no Lua, so it can be tested on its own.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::script::modules::protobuf {

// The type codes scripts see (`_env_type`), with kRepeated added for repeated fields.
enum TypeCode : int {
    kInt = 1,   // int32, sint32
    kReal = 2,  // double, float
    kBool = 3,
    kEnum = 4,
    kString = 5,
    kMessage = 6,  // messages and groups
    kFixed64 = 7,  // fixed64, sfixed64
    kFixed32 = 8,  // fixed32, sfixed32
    kBytes = 9,
    kInt64 = 10,  // int64, sint64
    kUint = 11,   // uint32, uint64
    kRepeated = 128,
};

// The kinds of value a field holds, as the readers and writers take them.
inline bool IsIntegerField(const google::protobuf::FieldDescriptor* field) {
    using FD = google::protobuf::FieldDescriptor;
    switch (field->cpp_type()) {
        case FD::CPPTYPE_INT32:
        case FD::CPPTYPE_INT64:
        case FD::CPPTYPE_UINT32:
        case FD::CPPTYPE_UINT64:
        case FD::CPPTYPE_BOOL:
        case FD::CPPTYPE_ENUM:
            return true;
        default:
            return false;
    }
}
inline bool IsRealField(const google::protobuf::FieldDescriptor* field) {
    using FD = google::protobuf::FieldDescriptor;
    return field->cpp_type() == FD::CPPTYPE_DOUBLE || field->cpp_type() == FD::CPPTYPE_FLOAT;
}
// String and bytes fields.
inline bool IsStringField(const google::protobuf::FieldDescriptor* field) {
    return field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_STRING;
}
inline bool IsEnumField(const google::protobuf::FieldDescriptor* field) {
    return field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_ENUM;
}
// Messages and groups.
inline bool IsMessageField(const google::protobuf::FieldDescriptor* field) {
    return field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE;
}

class ProtobufEnv {
public:
    ProtobufEnv();
    ProtobufEnv(const ProtobufEnv&) = delete;
    ProtobufEnv& operator=(const ProtobufEnv&) = delete;

    // Registers every file of a serialized FileDescriptorSet, in order (dependencies first, as protoc
    // writes them). A file already registered with the same content is accepted again. Returns false
    // and sets the last error when the bytes are not a descriptor set or a file does not build; files
    // before the failing one stay registered.
    bool Register(const void* data, size_t size);

    // A registered message or enum type by its full name ("pkg.Outer.Inner"; a leading '.' is
    // allowed), or nullptr.
    const google::protobuf::Descriptor* FindMessage(std::string_view name) const;
    const google::protobuf::EnumDescriptor* FindEnum(std::string_view name) const;

    // The empty message of a registered type; New() on it makes a message the caller owns, which must
    // not outlive this environment.
    const google::protobuf::Message* Prototype(const google::protobuf::Descriptor* type);

    const std::string& LastError() const { return _lastError; }
    void SetLastError(std::string message) { _lastError = std::move(message); }

    // The script type code of a field (kRepeated added when repeated).
    static int TypeCodeOf(const google::protobuf::FieldDescriptor* field);

private:
    google::protobuf::DescriptorPool _pool;
    google::protobuf::DynamicMessageFactory _factory;
    std::string _lastError;
};

}  // namespace engine::script::modules::protobuf
