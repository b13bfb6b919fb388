// The call table of the Android Java side: what the system may ask of Java (find a class, read a static
// field, call an instance or a static method) and the values that travel with those calls.
//
// A platform shell installs its Java side once at start-up (on Android, one that goes through the
// Java native interface); the desktop installs none, so every class lookup fails and callers fall back
// to their desktop behaviour. Tests install a recording side. Main thread only.
//
// Ownership: the installed side is shared by the handles it made (a JavaObject keeps its side alive),
// so a handle stays usable after another side is installed.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// The Java types the system passes and expects. The order is that of JavaValue's alternatives.
enum class JavaType { Void, Boolean, Int, Long, String, Object };

const char* JavaTypeName(JavaType type);

// A Java object or class as the side knows it; each side subclasses it with what it needs.
class JavaHandle {
public:
    virtual ~JavaHandle() = default;
};
using JavaRef = std::shared_ptr<JavaHandle>;

// One argument or result: void/null, boolean, int, long, String, or an object (null JavaRef: Java null).
using JavaValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, std::string, JavaRef>;

JavaType JavaTypeOfValue(const JavaValue& value);

// A failure on the Java side or in reaching it: class or field not found, a Java exception, a result of
// another type than the caller expects.
class JavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JavaSide {
public:
    virtual ~JavaSide() = default;

    // The class of that fully qualified name ("com.example.Main"); throws JavaException when unknown.
    virtual JavaRef FindClass(const std::string& name) = 0;
    // The static field of `type` of `cls`; throws JavaException when there is no such field.
    virtual JavaValue GetStaticField(const JavaRef& cls, const std::string& field, JavaType type) = 0;
    // Calls an instance method of `target`; `result` is the return type the caller expects.
    virtual JavaValue CallMethod(const JavaRef& target, const std::string& method, JavaType result,
                                 const std::vector<JavaValue>& args) = 0;
    // Calls a static method of `cls`.
    virtual JavaValue CallStaticMethod(const JavaRef& cls, const std::string& method, JavaType result,
                                       const std::vector<JavaValue>& args) = 0;

    // The installed side (null: none, as on the desktop).
    static std::shared_ptr<JavaSide> Current();
    static void Install(std::shared_ptr<JavaSide> side);
};

}  // namespace engine
