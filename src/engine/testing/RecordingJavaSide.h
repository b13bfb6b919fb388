// A Java side for tests: it knows the classes, static object fields and method answers a test gives it,
// and records every call with its arguments, so a test can check what the system asked of Java.
//
//   auto java = std::make_shared<engine::testing::RecordingJavaSide>();
//   java->AddStaticObject("com.example.Main", "Instance", "activity");
//   java->Answer("activity", "IsReady", true);
//   engine::JavaSide::Install(java);
//
// An unknown class or field throws like Java's lookups do; a method without an answer returns the
// default of the expected type (false, 0, "", null).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/java/JavaSide.h"

namespace engine::testing {

class RecordingJavaSide final : public JavaSide {
public:
    struct Call {
        // The class name for static calls, the object's name for instance calls.
        std::string target;
        std::string method;
        bool isStatic = false;
        JavaType result = JavaType::Void;
        std::vector<JavaValue> args;
    };

    void AddClass(const std::string& name);
    // Makes `field` of class `cls` (added if needed) an object called `objectName`.
    void AddStaticObject(const std::string& cls, const std::string& field, const std::string& objectName);
    // What `method` of `target` (an object's name or a class name) answers.
    void Answer(const std::string& target, const std::string& method, JavaValue value);

    const std::vector<Call>& Calls() const { return _calls; }
    // The calls of `method`, in order.
    std::vector<Call> CallsOf(const std::string& method) const;
    void ClearCalls() { _calls.clear(); }

    JavaRef FindClass(const std::string& name) override;
    JavaValue GetStaticField(const JavaRef& cls, const std::string& field, JavaType type) override;
    JavaValue CallMethod(const JavaRef& target, const std::string& method, JavaType result,
                         const std::vector<JavaValue>& args) override;
    JavaValue CallStaticMethod(const JavaRef& cls, const std::string& method, JavaType result,
                               const std::vector<JavaValue>& args) override;

    // The name a handle of this side stands for.
    static const std::string& NameOf(const JavaRef& ref);

private:
    JavaValue Record(const JavaRef& target, const std::string& method, bool isStatic, JavaType result,
                     const std::vector<JavaValue>& args);

    std::map<std::string, JavaRef> _classes;
    std::map<std::pair<std::string, std::string>, JavaRef> _staticObjects;
    std::map<std::pair<std::string, std::string>, JavaValue> _answers;
    std::vector<Call> _calls;
};

}  // namespace engine::testing
