// The fixture of script tests: a World, then a Lua state with the bindings the test chooses, and helpers
// that run Lua code and read its results or its error.
//
//   class RenderScriptTest : public engine::testing::ScriptTest {
//   protected:
//       RenderScriptTest() : ScriptTest({engine::script::InstallAllBindings}) {}
//   };
//   TEST_F(RenderScriptTest, X) { EXPECT_EQ(Eval<int>("return 1 + 1"), 2); }
//
// An engine layer's tests choose the binding functions of their layer and those below it (and link only
// those), system tests InstallAllBindings.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/LuaEnv.h"
#include "engine/testing/World.h"

namespace engine::testing {

class ScriptTest : public ::testing::Test {
protected:
    using Bindings = void (*)(script::LuaEnv&);

    // The state gets `bindings` in order; the world registers `types`.
    explicit ScriptTest(std::initializer_list<Bindings> bindings = {},
                        std::initializer_list<World::TypeRegistration> types = {});

    // Runs `code` as the chunk `chunkName` (messages show "chunkName:line:"); its results.
    std::vector<script::LuaRef> Run(std::string_view code);
    // The first result of `code` as T.
    template <class T>
    T Eval(std::string_view code) {
        auto results = Run(code);
        EXPECT_FALSE(results.empty()) << code;
        return results.empty() ? T{} : results[0].As<T>();
    }
    // The first result of `code` as text, "" when it returns nothing.
    std::string TextOf(std::string_view code);
    // Whether the Lua expression `condition` is true.
    bool Holds(std::string_view condition);
    // The message of the Lua error that `code` raises, "" when it raises none.
    std::string ErrorOf(std::string_view code);

    World world;
    script::LuaEnv env;
    std::string chunkName = "test";
};

}  // namespace engine::testing
