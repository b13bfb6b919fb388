// A Java class reached through the installed Java side: its static fields and static methods.
//
//   engine::JavaClass main("com.example.MainActivity");        // throws when it cannot be found
//   engine::JavaObject activity = main.GetStatic<engine::JavaObject>("Instance");
//   main.CallStatic("Cancel");
//
// Without an installed Java side (the desktop) the constructor throws JavaException, so code that can
// run anywhere wraps the lookup and falls back. Arguments and results follow JavaObject's rules.
#pragma once

#include <string>

#include "engine/java/JavaObject.h"

namespace engine {

class JavaClass {
public:
    // An empty class reference (IsNull).
    JavaClass() = default;
    // Finds `name` on the installed side; throws JavaException when there is no side or no such class.
    explicit JavaClass(const std::string& name);

    bool IsNull() const { return _ref == nullptr; }
    const std::string& Name() const { return _name; }

    // The static field `field` of type R (bool, std::int32_t, std::int64_t, std::string, JavaObject).
    template <class R>
    R GetStatic(const std::string& field) const {
        RequireClass(field);
        return detail::JavaResult<R>::From(
            _side, _side->GetStaticField(_ref, field, detail::JavaResult<R>::kType), _name + "." + field);
    }

    template <class R = void, class... Args>
    R CallStatic(const std::string& method, Args&&... args) const {
        RequireClass(method);
        std::vector<JavaValue> values{detail::ToJavaValue(std::forward<Args>(args))...};
        return detail::JavaResult<R>::From(
            _side, _side->CallStaticMethod(_ref, method, detail::JavaResult<R>::kType, values),
            _name + "." + method);
    }

private:
    void RequireClass(const std::string& member) const;

    std::string _name;
    std::shared_ptr<JavaSide> _side;
    JavaRef _ref;
};

}  // namespace engine
