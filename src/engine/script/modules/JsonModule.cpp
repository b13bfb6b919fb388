// The "rapidjson" script module: JSON text to Lua values and back, files, the object/array markers and
// null, and the Document and schema classes (JsonDocument.cpp).
//
// Every function of the module shares two upvalues, the marker metatables of decoded objects and
// arrays ({__jsontype = "object"} and {__jsontype = "array"}), so that a decoded value keeps its kind
// when it is encoded again and scripts can mark their own tables the same way.
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/script/modules/BuiltinModules.h"
#include "engine/script/modules/ClosingGuard.h"
#include "engine/script/modules/JsonCodec.h"
#include "engine/script/modules/JsonDocument.h"

namespace engine::script::modules::json {

namespace {

Marks UpvalueMarks() {
    return Marks{lua_upvalueindex(1), lua_upvalueindex(2)};
}

// Encodes the value at `index` as JSON text into `buffer`. Throws ScriptError.
void EncodeInto(lua_State* L, int index, const EncodeOptions& options, rapidjson::StringBuffer& buffer) {
    if (options.pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        LuaJsonEncoder<decltype(writer)> encoder(L, writer, UpvalueMarks(), options);
        encoder.Encode(index);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        LuaJsonEncoder<decltype(writer)> encoder(L, writer, UpvalueMarks(), options);
        encoder.Encode(index);
    }
}

// decode(text): the value, or nil and "message (offset)".
int Decode(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    return Protected(L, [&] { return DecodeToLua(L, text, size, UpvalueMarks()); });
}

// encode(value [, options]): JSON text. Raises an error for values JSON cannot hold.
int Encode(lua_State* L) {
    luaL_checkany(L, 1);
    const EncodeOptions options = CheckEncodeOptions(L, 2);
    return Protected(L, [&] {
        rapidjson::StringBuffer buffer;
        EncodeInto(L, 1, options, buffer);
        lua_pushlstring(L, buffer.GetString(), buffer.GetSize());
        return 1;
    });
}

// load(filename): the decoded content of a file, or nil and a message.
int Load(lua_State* L) {
    const char* filename = luaL_checkstring(L, 1);
    return Protected(L, [&] {
        std::ifstream in(filename, std::ios::binary);
        std::string text;
        if (in) {
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (!in && !in.eof()) {
            lua_pushnil(L);
            lua_pushstring(L, (std::string("cannot read ") + filename).c_str());
            return 2;
        }
        return DecodeToLua(L, text.data(), text.size(), UpvalueMarks());
    });
}

// dump(value, filename [, options]): true, or nil and a message when the file cannot be written.
int Dump(lua_State* L) {
    luaL_checkany(L, 1);
    const char* filename = luaL_checkstring(L, 2);
    const EncodeOptions options = CheckEncodeOptions(L, 3);
    return Protected(L, [&] {
        rapidjson::StringBuffer buffer;
        EncodeInto(L, 1, options, buffer);
        std::ofstream out(filename, std::ios::binary | std::ios::trunc);
        out.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
        out.close();
        if (!out) {
            lua_pushnil(L);
            lua_pushstring(L, (std::string("cannot write ") + filename).c_str());
            return 2;
        }
        lua_pushboolean(L, 1);
        return 1;
    });
}

// object([t]) / array([t]): marks t (or a new table) so that it is written as that kind; returns it.
int Mark(lua_State* L, int marker) {
    if (lua_isnoneornil(L, 1)) {
        lua_settop(L, 0);
        lua_newtable(L);
    } else {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_settop(L, 1);
    }
    lua_pushvalue(L, marker);
    lua_setmetatable(L, 1);
    return 1;
}
int Object(lua_State* L) {
    return Mark(L, lua_upvalueindex(1));
}
int Array(lua_State* L) {
    return Mark(L, lua_upvalueindex(2));
}

const luaL_Reg kFunctions[] = {
    {"decode", Decode}, {"encode", Encode}, {"load", Load},     {"dump", Dump},
    {"object", Object}, {"array", Array},   {nullptr, nullptr},
};

void PushMarker(lua_State* L, const char* kind) {
    lua_createtable(L, 0, 1);
    lua_pushstring(L, kind);
    lua_setfield(L, -2, "__jsontype");
}

}  // namespace

}  // namespace engine::script::modules::json

extern "C" int luaopen_rapidjson(lua_State* L) {
    using namespace engine::script::modules::json;
    engine::script::modules::Protected(L, [&] {
        engine::script::modules::ClosingGuard::Install(L);
        return 0;
    });
    lua_createtable(L, 0, 12);
    const int module = lua_gettop(L);
    PushMarker(L, "object");
    PushMarker(L, "array");
    const Marks marks{module + 1, module + 2};
    lua_pushvalue(L, module);
    lua_pushvalue(L, marks.object);
    lua_pushvalue(L, marks.array);
    luaL_setfuncs(L, kFunctions, 2);
    lua_pop(L, 1);
    RegisterDocumentClasses(L, module, marks);
    PushNull(L);
    lua_setfield(L, module, "null");
    lua_pushliteral(L, "rapidjson");
    lua_setfield(L, module, "_NAME");
    lua_pushliteral(L, RAPIDJSON_VERSION_STRING);
    lua_setfield(L, module, "_VERSION");
    lua_settop(L, module);
    return 1;
}
