// Conversions between Lua values and JSON for the "rapidjson" module, shared by the module functions
// and its Document and schema classes.
//
// Reading: JSON text is parsed into a rapidjson DOM and `PushJsonValue` turns DOM values into Lua
// values (objects and arrays get the module's two shared marker metatables, null becomes
// `rapidjson.null`, integers stay Lua integers). Writing: `LuaJsonEncoder` walks a Lua value and feeds
// any rapidjson handler (a writer for text, a document for a DOM). All of them report failures by throwing
// ScriptError and never raise Lua errors themselves, so their callers stay in control of unwinding (see
// LuaSupport.h).
#pragma once

#include <lua.hpp>

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/modules/LuaSupport.h"

namespace engine::script::modules::json {

// The deepest nesting of arrays and objects any parse accepts. Parsing is iterative, so this guards
// the recursive conversions that later walk the result, not the parser's own stack.
inline constexpr int kMaxParseDepth = 1000;
// Default of the `max_depth` option of encode and dump.
inline constexpr int kDefaultMaxDepth = 128;
// Documents built from Lua values and converted back to Lua use the parse limit as well.
inline constexpr int kMaxConvertDepth = kMaxParseDepth;

// `rapidjson.null`: the value JSON null decodes to. Calling it returns itself, so scripts may write
// either `rapidjson.null` or `rapidjson.null()`.
int Null(lua_State* L);
inline void PushNull(lua_State* L) {
    lua_pushcfunction(L, Null);
}
inline bool IsNull(lua_State* L, int index) {
    return lua_tocfunction(L, index) == Null;
}

// Where the two shared marker metatables are: stack indices or upvalue pseudo-indices.
struct Marks {
    int object;
    int array;
};

// The kind a table is written as.
enum class TableKind { Object, Array };

struct EncodeOptions {
    bool pretty = false;
    bool sortKeys = false;
    bool emptyTableAsArray = false;
    int maxDepth = kDefaultMaxDepth;
};

// Reads the fields of an options table at `index` (nil or absent: defaults). May raise Lua errors, so
// call it before creating C++ objects.
EncodeOptions CheckEncodeOptions(lua_State* L, int index);

// Decodes `size` bytes of JSON text and pushes the value, or nil and "message (offset)". Returns the
// number of values pushed.
int DecodeToLua(lua_State* L, const char* text, size_t size, Marks marks);

// Parses JSON text into `document` (replaced only on success). Returns an empty string on success,
// otherwise "message (offset)".
std::string ParseDocument(rapidjson::Document& document, const char* text, size_t size);

// Walks a Lua value and reports it to a rapidjson handler (Writer, PrettyWriter or Document).
template <class Handler>
class LuaJsonEncoder {
public:
    LuaJsonEncoder(lua_State* L, Handler& handler, Marks marks, const EncodeOptions& options)
        : _L(L), _handler(handler), _marks(marks), _options(options) {}

    // Encodes the value at `index`. Throws ScriptError for values JSON cannot hold.
    void Encode(int index) { Value(lua_absindex(_L, index), 0); }

private:
    void Value(int index, int depth);
    void Table(int index, int depth);
    void Array(int index, int depth);
    void Object(int index, int depth);
    void SortedObject(int index, int depth);
    void Number(int index);
    void Text(int index, bool key);
    TableKind KindOf(int index);

    lua_State* _L;
    Handler& _handler;
    Marks _marks;
    EncodeOptions _options;
};

// Pushes a DOM value as Lua values (objects and arrays with the marker metatables). Throws ScriptError
// when the value nests deeper than kMaxConvertDepth or the Lua stack cannot grow.
void PushJsonValue(lua_State* L, const rapidjson::Value& value, Marks marks);

// Builds `document` from the Lua value at `index` (nesting limit kMaxConvertDepth). Throws ScriptError.
void LuaToDocument(lua_State* L, int index, Marks marks, rapidjson::Document& document);

// ---- LuaJsonEncoder ----

template <class Handler>
void LuaJsonEncoder<Handler>::Value(int index, int depth) {
    switch (lua_type(_L, index)) {
        case LUA_TNIL:
            _handler.Null();
            return;
        case LUA_TBOOLEAN:
            _handler.Bool(lua_toboolean(_L, index) != 0);
            return;
        case LUA_TNUMBER:
            Number(index);
            return;
        case LUA_TSTRING:
            Text(index, false);
            return;
        case LUA_TTABLE:
            if (depth >= _options.maxDepth) {
                throw ScriptError("nesting deeper than max_depth (" + std::to_string(_options.maxDepth) +
                                  ")");
            }
            Table(index, depth + 1);
            return;
        case LUA_TFUNCTION:
            if (IsNull(_L, index)) {
                _handler.Null();
                return;
            }
            break;
        default:
            break;
    }
    throw ScriptError(std::string("cannot encode a value of type ") + luaL_typename(_L, index));
}

template <class Handler>
void LuaJsonEncoder<Handler>::Number(int index) {
    if (lua_isinteger(_L, index)) {
        _handler.Int64(static_cast<int64_t>(lua_tointeger(_L, index)));
        return;
    }
    const double value = lua_tonumber(_L, index);
    if (!std::isfinite(value)) {
        throw ScriptError("cannot encode NaN or infinity");
    }
    // Integral floats are written as integers while they fit in 64 bits (2^63 is exact in a double).
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 && std::floor(value) == value) {
        _handler.Int64(static_cast<int64_t>(value));
    } else {
        _handler.Double(value);
    }
}

template <class Handler>
void LuaJsonEncoder<Handler>::Text(int index, bool key) {
    size_t length = 0;
    const char* text = lua_tolstring(_L, index, &length);
    // rapidjson counts string lengths in 32 bits.
    if (length > 0xffffffffu) {
        throw ScriptError("string too long to encode");
    }
    const auto size = static_cast<rapidjson::SizeType>(length);
    if (key) {
        _handler.Key(text, size, true);
    } else {
        _handler.String(text, size, true);
    }
}

template <class Handler>
TableKind LuaJsonEncoder<Handler>::KindOf(int index) {
    if (lua_getmetatable(_L, index)) {
        if (lua_rawequal(_L, -1, _marks.object)) {
            lua_pop(_L, 1);
            return TableKind::Object;
        }
        if (lua_rawequal(_L, -1, _marks.array)) {
            lua_pop(_L, 1);
            return TableKind::Array;
        }
        // A metatable of the script's own may carry the marker too; read it raw, running no script code.
        lua_pushliteral(_L, "__jsontype");
        lua_rawget(_L, -2);
        size_t length = 0;
        const char* mark = lua_type(_L, -1) == LUA_TSTRING ? lua_tolstring(_L, -1, &length) : nullptr;
        const bool isArray = mark != nullptr && std::string_view(mark, length) == "array";
        const bool isObject = mark != nullptr && std::string_view(mark, length) == "object";
        lua_pop(_L, 2);
        if (isArray) {
            return TableKind::Array;
        }
        if (isObject) {
            return TableKind::Object;
        }
    }
    if (lua_rawlen(_L, index) > 0) {
        return TableKind::Array;
    }
    if (_options.emptyTableAsArray) {
        lua_pushnil(_L);
        if (lua_next(_L, index) == 0) {
            return TableKind::Array;
        }
        lua_pop(_L, 2);
    }
    return TableKind::Object;
}

template <class Handler>
void LuaJsonEncoder<Handler>::Table(int index, int depth) {
    // Each level holds a key and a value, and KindOf briefly two more.
    if (!lua_checkstack(_L, 4)) {
        throw ScriptError("value nested too deeply for the script stack");
    }
    if (KindOf(index) == TableKind::Array) {
        Array(index, depth);
    } else if (_options.sortKeys) {
        SortedObject(index, depth);
    } else {
        Object(index, depth);
    }
}

template <class Handler>
void LuaJsonEncoder<Handler>::Array(int index, int depth) {
    const lua_Unsigned length = lua_rawlen(_L, index);
    if (length > 0xffffffffu) {
        throw ScriptError("array too long to encode");
    }
    _handler.StartArray();
    const int top = lua_gettop(_L);
    for (lua_Unsigned i = 1; i <= length; ++i) {
        lua_rawgeti(_L, index, static_cast<lua_Integer>(i));
        Value(top + 1, depth);
        lua_pop(_L, 1);
    }
    _handler.EndArray(static_cast<rapidjson::SizeType>(length));
}

template <class Handler>
void LuaJsonEncoder<Handler>::Object(int index, int depth) {
    _handler.StartObject();
    rapidjson::SizeType members = 0;
    const int top = lua_gettop(_L);
    lua_pushnil(_L);
    while (lua_next(_L, index) != 0) {
        // Only string keys are written; the key stays a string, so lua_next is not disturbed.
        if (lua_type(_L, top + 1) == LUA_TSTRING) {
            Text(top + 1, true);
            Value(top + 2, depth);
            ++members;
        }
        lua_pop(_L, 1);
    }
    _handler.EndObject(members);
}

template <class Handler>
void LuaJsonEncoder<Handler>::SortedObject(int index, int depth) {
    // The key strings stay alive in the table while it is being written.
    std::vector<std::string_view> keys;
    lua_pushnil(_L);
    while (lua_next(_L, index) != 0) {
        lua_pop(_L, 1);
        if (lua_type(_L, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(_L, -1, &length);
            keys.emplace_back(text, length);
        }
    }
    std::sort(keys.begin(), keys.end());
    _handler.StartObject();
    const int top = lua_gettop(_L);
    for (const std::string_view key : keys) {
        lua_pushlstring(_L, key.data(), key.size());
        Text(top + 1, true);
        lua_rawget(_L, index);
        Value(top + 1, depth);
        lua_pop(_L, 1);
    }
    _handler.EndObject(static_cast<rapidjson::SizeType>(keys.size()));
}

}  // namespace engine::script::modules::json
