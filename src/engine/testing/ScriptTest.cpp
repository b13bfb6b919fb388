// The fixture of script tests.
#include "engine/testing/ScriptTest.h"

namespace engine::testing {

// Builds the world first and then installs the chosen bindings into one Lua state, in list order.
// The helpers all go through Run on that state, so globals set by one chunk stay visible to later
// ones.
ScriptTest::ScriptTest(std::initializer_list<Bindings> bindings,
                       std::initializer_list<World::TypeRegistration> types)
    : world(types) {
    for (Bindings install : bindings) {
        install(env);
    }
}

std::vector<script::LuaRef> ScriptTest::Run(std::string_view code) {
    return env.DoString(code, chunkName);
}

std::string ScriptTest::TextOf(std::string_view code) {
    auto results = Run(code);
    return results.empty() ? std::string() : results[0].As<std::string>();
}

// The prefix turns an expression into a chunk with a result: `x == 1` runs as `return x == 1`.
bool ScriptTest::Holds(std::string_view condition) {
    return Eval<bool>("return " + std::string(condition));
}

std::string ScriptTest::ErrorOf(std::string_view code) {
    try {
        Run(code);
    } catch (const script::LuaError& e) {
        return e.Message();
    }
    return "";
}

}  // namespace engine::testing
