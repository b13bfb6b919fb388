// Java objects: the type-mismatch error of typed results.
#include "engine/java/JavaObject.h"

namespace engine::detail {

void ThrowJavaTypeMismatch(const std::string& what, JavaType expected, JavaType got) {
    throw JavaException(what + " answered " + JavaTypeName(got) + " where " + JavaTypeName(expected) +
                        " was expected");
}

}  // namespace engine::detail
