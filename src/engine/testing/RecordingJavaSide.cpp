// The recording Java side of the tests.
#include "engine/testing/RecordingJavaSide.h"

namespace engine::testing {
namespace {

// A handle that carries nothing but a name, which NameOf reads back to identify targets in
// recorded calls and answers.
struct NamedHandle final : JavaHandle {
    explicit NamedHandle(std::string n) : name(std::move(n)) {}
    std::string name;
};

// Gives a call without a prepared answer a result of the requested type: Int yields alternative 2
// holding 0. The indices follow the order of alternatives in JavaValue and must change with it.
// Void yields a default-constructed value.
JavaValue DefaultOf(JavaType type) {
    switch (type) {
        case JavaType::Boolean:
            return JavaValue(std::in_place_index<1>, false);
        case JavaType::Int:
            return JavaValue(std::in_place_index<2>, 0);
        case JavaType::Long:
            return JavaValue(std::in_place_index<3>, 0);
        case JavaType::String:
            return JavaValue(std::in_place_index<4>);
        case JavaType::Object:
            return JavaValue(std::in_place_index<5>);
        case JavaType::Void:
            break;
    }
    return {};
}

}  // namespace

void RecordingJavaSide::AddClass(const std::string& name) {
    // An existing class keeps its handle, so references already given out still match what
    // FindClass returns.
    if (!_classes.count(name)) {
        _classes[name] = std::make_shared<NamedHandle>(name);
    }
}

void RecordingJavaSide::AddStaticObject(const std::string& cls, const std::string& field,
                                        const std::string& objectName) {
    // Registers the class too, so that FindClass succeeds for it. Adding the same class and field
    // again replaces the object.
    AddClass(cls);
    _staticObjects[{cls, field}] = std::make_shared<NamedHandle>(objectName);
}

void RecordingJavaSide::Answer(const std::string& target, const std::string& method, JavaValue value) {
    // Answers are keyed by the target's name, so handles with the same name share them. A later
    // answer for the same pair replaces the earlier one.
    _answers[{target, method}] = std::move(value);
}

std::vector<RecordingJavaSide::Call> RecordingJavaSide::CallsOf(const std::string& method) const {
    std::vector<Call> out;
    // Returns copies in call order, whatever the target.
    for (const auto& c : _calls) {
        if (c.method == method) {
            out.push_back(c);
        }
    }
    return out;
}

const std::string& RecordingJavaSide::NameOf(const JavaRef& ref) {
    // Static because a reference is returned. A null reference, or a handle of another type, fails
    // the cast and gets this name.
    static const std::string none = "<null>";
    auto* named = dynamic_cast<const NamedHandle*>(ref.get());
    return named ? named->name : none;
}

JavaRef RecordingJavaSide::FindClass(const std::string& name) {
    auto it = _classes.find(name);
    if (it == _classes.end()) {
        throw JavaException("java.lang.ClassNotFoundException: " + name);
    }
    return it->second;
}

JavaValue RecordingJavaSide::GetStaticField(const JavaRef& cls, const std::string& field, JavaType type) {
    auto it = _staticObjects.find({NameOf(cls), field});
    // Only object fields can be registered, so a request for any other type fails like an unknown
    // field.
    if (it == _staticObjects.end() || type != JavaType::Object) {
        throw JavaException("java.lang.NoSuchFieldError: " + field);
    }
    return JavaValue(std::in_place_index<5>, it->second);
}

JavaValue RecordingJavaSide::CallMethod(const JavaRef& target, const std::string& method, JavaType result,
                                        const std::vector<JavaValue>& args) {
    return Record(target, method, false, result, args);
}

JavaValue RecordingJavaSide::CallStaticMethod(const JavaRef& cls, const std::string& method, JavaType result,
                                              const std::vector<JavaValue>& args) {
    return Record(cls, method, true, result, args);
}

JavaValue RecordingJavaSide::Record(const JavaRef& target, const std::string& method, bool isStatic,
                                    JavaType result, const std::vector<JavaValue>& args) {
    const std::string& name = NameOf(target);
    // The call is recorded before the answer is looked up, so calls without a prepared answer are
    // listed too.
    _calls.push_back({name, method, isStatic, result, args});
    // The lookup ignores isStatic and the arguments. A found answer is returned as stored, without
    // a check against `result`, and stays in place for later calls.
    auto it = _answers.find({name, method});
    return it != _answers.end() ? it->second : DefaultOf(result);
}

}  // namespace engine::testing
