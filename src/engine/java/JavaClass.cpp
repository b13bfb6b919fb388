// Java classes: the lookup through the installed side.
#include "engine/java/JavaClass.h"

namespace engine {

// Looks the class up once, at construction, and keeps the side next to the handle, so later static
// calls go to the side that found the class even after another is installed.
JavaClass::JavaClass(const std::string& name) : _name(name), _side(JavaSide::Current()) {
    if (!_side) {
        throw JavaException("no Java side: class " + name + " cannot be found");
    }
    _ref = _side->FindClass(name);
    if (!_ref) {
        throw JavaException("class " + name + " not found");
    }
}

void JavaClass::RequireClass(const std::string& member) const {
    if (IsNull()) {
        throw JavaException("use of " + member + " on a null Java class");
    }
}

}  // namespace engine
