// Descriptor registration and type lookups of a "protobuf.c" environment.
#include "engine/script/modules/ProtobufEnv.h"

#include <google/protobuf/descriptor.pb.h>

#include <climits>

namespace engine::script::modules::protobuf {

namespace gp = google::protobuf;

namespace {

// Keeps the first error of a file build (the library's own text, with the element it concerns).
class FirstError : public gp::DescriptorPool::ErrorCollector {
public:
    void AddError(const std::string& filename, const std::string& element, const gp::Message*, ErrorLocation,
                  const std::string& message) override {
        // An empty `text` means nothing has been recorded yet, so later errors of the same build
        // are dropped. With an element the result reads like "a.proto: pkg.M.f: message"; without
        // one, the element part is left out.
        if (text.empty()) {
            text = filename + ": " + (element.empty() ? "" : element + ": ") + message;
        }
    }
    std::string text;
};

// Descriptors write fully qualified type names as ".pkg.M", while the pool looks them up as
// "pkg.M". One dot at most is removed, and an empty name passes through unchanged.
std::string WithoutLeadingDot(std::string_view name) {
    if (!name.empty() && name.front() == '.') {
        name.remove_prefix(1);
    }
    return std::string(name);
}

}  // namespace

// The factory holds a pointer to the pool, so `_pool` must stay declared before `_factory`:
// members are destroyed in reverse order, and the factory has to go first.
ProtobufEnv::ProtobufEnv() : _factory(&_pool) {}

bool ProtobufEnv::Register(const void* data, size_t size) {
    gp::FileDescriptorSet set;
    // ParseFromArray takes an int length, so the size is checked before the cast can narrow it.
    if (size > static_cast<size_t>(INT_MAX) || !set.ParseFromArray(data, static_cast<int>(size))) {
        _lastError = "not a descriptor set";
        return false;
    }
    for (const gp::FileDescriptorProto& file : set.file()) {
        // A fresh collector for each file keeps the reported error tied to the file that failed.
        FirstError errors;
        if (_pool.BuildFileCollectingErrors(file, &errors) == nullptr) {
            // The file name stands in when the build fails without the collector having received
            // any text.
            _lastError = errors.text.empty() ? "cannot register " + file.name() : errors.text;
            return false;
        }
    }
    return true;
}

const gp::Descriptor* ProtobufEnv::FindMessage(std::string_view name) const {
    return _pool.FindMessageTypeByName(WithoutLeadingDot(name));
}

const gp::EnumDescriptor* ProtobufEnv::FindEnum(std::string_view name) const {
    return _pool.FindEnumTypeByName(WithoutLeadingDot(name));
}

// Not const because the factory creates a type's prototype on first request and caches it; the
// factory keeps ownership.
const gp::Message* ProtobufEnv::Prototype(const gp::Descriptor* type) {
    return _factory.GetPrototype(type);
}

int ProtobufEnv::TypeCodeOf(const gp::FieldDescriptor* field) {
    int code = 0;
    switch (field->type()) {
        case gp::FieldDescriptor::TYPE_DOUBLE:
        case gp::FieldDescriptor::TYPE_FLOAT:
            code = kReal;
            break;
        case gp::FieldDescriptor::TYPE_INT64:
        case gp::FieldDescriptor::TYPE_SINT64:
            code = kInt64;
            break;
        case gp::FieldDescriptor::TYPE_INT32:
        case gp::FieldDescriptor::TYPE_SINT32:
            code = kInt;
            break;
        case gp::FieldDescriptor::TYPE_UINT32:
        case gp::FieldDescriptor::TYPE_UINT64:
            code = kUint;
            break;
        case gp::FieldDescriptor::TYPE_FIXED32:
        case gp::FieldDescriptor::TYPE_SFIXED32:
            code = kFixed32;
            break;
        case gp::FieldDescriptor::TYPE_FIXED64:
        case gp::FieldDescriptor::TYPE_SFIXED64:
            code = kFixed64;
            break;
        case gp::FieldDescriptor::TYPE_BOOL:
            code = kBool;
            break;
        case gp::FieldDescriptor::TYPE_STRING:
            code = kString;
            break;
        case gp::FieldDescriptor::TYPE_BYTES:
            code = kBytes;
            break;
        case gp::FieldDescriptor::TYPE_ENUM:
            code = kEnum;
            break;
        case gp::FieldDescriptor::TYPE_MESSAGE:
        case gp::FieldDescriptor::TYPE_GROUP:
            code = kMessage;
            break;
    }
    // kRepeated (128) is a bit above every base code, so the two combine without loss: a repeated
    // string gives 5 | 128 = 133. Map fields count as repeated messages, 6 | 128 = 134.
    return field->is_repeated() ? code | kRepeated : code;
}

}  // namespace engine::script::modules::protobuf
