// engine::Value across the bridge: every kind goes to Lua as the matching Lua value and comes back the
// same, Lua values become the matching kinds, and Lua values that a Value cannot hold are refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Value.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/script/Stack.h"
#include "engine/testing/ScriptTest.h"

namespace {

using engine::Value;
using engine::ValueKind;
using engine::ValueList;
using engine::script::LuaEnv;

// Deep equality of two values (Value itself has no ==, since a list holds Values).
bool Same(const Value& a, const Value& b) {
    // Kinds are compared before contents, so an integer 1 and a float 1.0 count as different: the
    // round trip has to keep the kind, not just the number. It also means that each As below asks
    // both values for the kind they really hold.
    if (a.Kind() != b.Kind()) {
        return false;
    }
    switch (a.Kind()) {
        case ValueKind::Nil:
            return true;
        case ValueKind::Bool:
            return a.As<bool>() == b.As<bool>();
        case ValueKind::Int:
            return a.As<int64_t>() == b.As<int64_t>();
        case ValueKind::Float:
            return a.As<double>() == b.As<double>();
        case ValueKind::String:
            return a.As<std::string>() == b.As<std::string>();
        case ValueKind::Vector2:
            return a.As<engine::Vector2>() == b.As<engine::Vector2>();
        case ValueKind::Vector3:
            return a.As<engine::Vector3>() == b.As<engine::Vector3>();
        case ValueKind::Vector4:
            return a.As<engine::Vector4>() == b.As<engine::Vector4>();
        case ValueKind::Quaternion:
            return a.As<engine::Quaternion>() == b.As<engine::Quaternion>();
        case ValueKind::Color:
            return a.As<engine::Color>() == b.As<engine::Color>();
        case ValueKind::Rect:
            return a.As<engine::Rect>() == b.As<engine::Rect>();
        case ValueKind::Object:
            return a.As<engine::ObjectRef>() == b.As<engine::ObjectRef>();
        // Lists are the same when they have equal lengths and their items match pairwise in order,
        // each pair compared by a recursive call. The size check comes first because the loop runs
        // to x.size() and would otherwise read past the end of a shorter y.
        case ValueKind::List: {
            const ValueList& x = a.As<ValueList>();
            const ValueList& y = b.As<ValueList>();
            if (x.size() != y.size()) {
                return false;
            }
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!Same(x[i], y[i])) {
                    return false;
                }
            }
            return true;
        }
    }
    // Reached only for a kind without a case above, so a new ValueKind fails the comparison until
    // it gets one.
    return false;
}

class ValueStackTest : public engine::testing::ScriptTest {
protected:
    ValueStackTest()
        : ScriptTest({engine::script::bindings::engine_core, engine::script::bindings::engine_script}) {}
};

// Each value passes through two Lua functions. The description shows which Lua type arrived, and
// the echo shows what returns; the echo alone would miss a wrong Lua type that happens to convert
// back correctly.
TEST_F(ValueStackTest, EveryKindReachesLuaAsItselfAndComesBackTheSame) {
    auto door = engine::SceneObject::Create("Door");
    // EventWithParam-style callbacks written in Lua: one hands back what it got, one describes it.
    auto results = env.DoString(R"(
        local function echo(v) return v end
        local function describe(v)
            local kind = type(v)
            if kind == "userdata" then kind = tostring(v) end
            if kind == "table" then kind = "table#" .. #v end
            if math.type(v) then kind = math.type(v) end
            return kind
        end
        return echo, describe)",
                                "values");
    // Stops the test here if a function is missing, since the next two lines index the results.
    ASSERT_EQ(results.size(), 2u);
    auto echo = results[0].As<std::function<Value(const Value&)>>();
    auto describe = results[1].As<std::function<std::string(const Value&)>>();

    struct Case {
        Value value;
        std::string seen;
    };
    // 4611686018427387905 is 2^62 + 1, which a double cannot hold, so a detour through a float
    // would lose the last 1. The string is built with its length, 3, to keep the zero byte inside
    // it. The Quaternion constructor takes first the component that the text prints last.
    const std::vector<Case> cases = {
        {Value(), "nil"},
        {Value(true), "boolean"},
        {Value(int64_t{4611686018427387905}), "integer"},
        {Value(2.5), "float"},
        {Value(std::string("a\0b", 3)), "string"},
        {Value(engine::Vector2(1, 2)), "(1.00, 2.00)"},
        {Value(engine::Vector3(1, 2, 3)), "(1.00, 2.00, 3.00)"},
        {Value(engine::Vector4(1, 2, 3, 4)), "(1.00, 2.00, 3.00, 4.00)"},
        {Value(engine::Quaternion(1, 0, 0, 0)), "(0.00, 0.00, 0.00, 1.00)"},
        {Value(engine::Color(1, 0, 0, 1)), "RGBA(1.00, 0.00, 0.00, 1.00)"},
        {Value(engine::Rect(1, 2, 3, 4)), "(1.00, 2.00, 3.00, 4.00)"},
        {Value(std::static_pointer_cast<engine::Object>(door)), "SceneObject \"Door\""},
        {Value(ValueList{Value(1), Value("x"), Value(ValueList{Value(false)})}), "table#3"},
        {Value(ValueList{}), "table#0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.value), c.seen);
        EXPECT_TRUE(Same(echo(c.value), c.value)) << c.seen;
    }
    // An engine object comes back as the same object, not a copy.
    Value back = echo(Value(std::static_pointer_cast<engine::Object>(door)));
    EXPECT_EQ(back.As<engine::ObjectRef>(), door);
}

// The chunks themselves run without error; the refusal comes from As<Value>, which has to throw a
// ScriptError that names the reason.
TEST_F(ValueStackTest, LuaValuesThatAValueCannotHoldAreRefused) {
    struct Case {
        std::string lua;
        std::string reason;
    };
    // A table has to be a plain sequence, so one extra key or a hole refuses the whole of it. The
    // table that contains itself would never end without a depth limit, and {{print}} shows that
    // items of inner tables are checked too.
    const std::vector<Case> cases = {
        {"{a = 1}", "keys other than 1..n"},
        {"{1, 2, x = 3}", "keys other than 1..n"},
        {"{1, nil, 3}", "cannot be a value"},
        {"function() end", "a function cannot be a value"},
        {"Bounds()", "a Bounds cannot be a value"},
        {"(function() local t = {} t[1] = t return t end)()", "nested too deeply"},
        {"{{print}}", "a function cannot be a value"},
    };
    for (const Case& c : cases) {
        auto results = env.DoString("return " + c.lua, "refused");
        ASSERT_EQ(results.size(), 1u) << c.lua;
        try {
            results[0].As<Value>();
            // A non-fatal failure, so that the remaining cases are still tried.
            ADD_FAILURE() << c.lua << " was taken";
        } catch (const engine::script::ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.lua << ": " << e.what();
        }
    }
}

}  // namespace
