// Dynamically typed values.
#include "engine/core/Value.h"

namespace engine {

// Names the kinds of values and converts between their numeric forms. The two accessors test for
// the alternatives they can convert and leave the rest to std::get, which throws
// std::bad_variant_access for a kind they do not accept.
const char* ValueKindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Nil:
            return "nil";
        case ValueKind::Bool:
            return "bool";
        case ValueKind::Int:
            return "int";
        case ValueKind::Float:
            return "float";
        case ValueKind::String:
            return "string";
        case ValueKind::Vector2:
            return "Vector2";
        case ValueKind::Vector3:
            return "Vector3";
        case ValueKind::Vector4:
            return "Vector4";
        case ValueKind::Quaternion:
            return "Quaternion";
        case ValueKind::Color:
            return "Color";
        case ValueKind::Rect:
            return "Rect";
        case ValueKind::Object:
            return "Object";
        case ValueKind::List:
            return "List";
    }
    return "?";
}

double Value::AsNumber() const {
    if (auto* i = std::get_if<int64_t>(&v)) {
        return static_cast<double>(*i);
    }
    // A bool is not accepted here, although AsInteger takes one.
    return std::get<double>(v);
}

int64_t Value::AsInteger() const {
    if (auto* d = std::get_if<double>(&v)) {
        // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<int64_t>(*d);
    }
    if (auto* b = std::get_if<bool>(&v)) {
        return *b ? 1 : 0;
    }
    return std::get<int64_t>(v);
}

}  // namespace engine
