// The installed Java side.
#include "engine/java/JavaSide.h"

#include "engine/core/Statics.h"

namespace engine {
namespace {

// Keeps the one installed side in a function-local static, so it exists whenever Install, Current
// or the reset hook first asks for it. Current hands out a shared copy, which survives a later
// Install.
std::shared_ptr<JavaSide>& Installed() {
    static std::shared_ptr<JavaSide> side;
    return side;
}

StaticReset g_reset{[] { Installed().reset(); }};

}  // namespace

const char* JavaTypeName(JavaType type) {
    switch (type) {
        case JavaType::Void:
            return "void";
        case JavaType::Boolean:
            return "boolean";
        case JavaType::Int:
            return "int";
        case JavaType::Long:
            return "long";
        case JavaType::String:
            return "String";
        case JavaType::Object:
            return "Object";
    }
    return "?";
}

JavaType JavaTypeOfValue(const JavaValue& value) {
    // The variant's index is the enum's value: a std::string sits at index 4, which is
    // JavaType::String, so both lists must change together.
    return static_cast<JavaType>(value.index());
}

std::shared_ptr<JavaSide> JavaSide::Current() {
    return Installed();
}
void JavaSide::Install(std::shared_ptr<JavaSide> side) {
    Installed() = std::move(side);
}

}  // namespace engine
