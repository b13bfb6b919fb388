// A bare Lua state for the module tests: the standard libraries, the two built-in modules in
// `package.preload` (as the script bridge registers them), and this test folder on `package.path`
// for the tests' own Lua wrapper.
#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>

namespace engine::script::modules::testing {

class LuaTestState {
public:
    LuaTestState();
    ~LuaTestState();
    LuaTestState(const LuaTestState&) = delete;
    LuaTestState& operator=(const LuaTestState&) = delete;

    lua_State* L() const { return _L; }

    // Runs a chunk. Returns "" when it succeeds, otherwise the error message and a traceback.
    std::string Run(std::string_view code);

    // Global strings (any bytes) passed between the test and its scripts.
    void SetGlobal(const char* name, std::string_view bytes);
    std::string GetGlobal(const char* name);

private:
    lua_State* _L;
};

// The bytes of a file, for the descriptor sets the build writes.
std::string ReadFileBytes(const std::string& path);

}  // namespace engine::script::modules::testing

// Runs Lua code in a LuaTestState and fails the test with the script's error.
#define EXPECT_LUA(state, code) EXPECT_EQ("", (state).Run(code))
#define ASSERT_LUA(state, code) ASSERT_EQ("", (state).Run(code))
