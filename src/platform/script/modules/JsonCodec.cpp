// Conversions between Lua values and JSON text or DOM values for the "rapidjson" module.
#include "platform/script/modules/JsonCodec.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

namespace engine::script::modules::json {

namespace {

// Iterative parsing keeps the C stack flat however deep the input nests; the text must be valid UTF-8;
// numbers are converted exactly so that encode and decode round-trip every double.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseFullPrecisionFlag;

// An offset of 12 appends " (12)" to the message.
std::string ParseMessage(const char* message, size_t offset) {
    return std::string(message) + " (" + std::to_string(offset) + ")";
}

// A reader handler that forwards to a document and refuses nesting beyond kMaxParseDepth.
template <class Target>
class DepthLimited : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthLimited<Target>> {
public:
    explicit DepthLimited(Target& target) : _target(target) {}

    bool Null() { return _target.Null(); }
    bool Bool(bool value) { return _target.Bool(value); }
    bool Int(int value) { return _target.Int(value); }
    bool Uint(unsigned value) { return _target.Uint(value); }
    bool Int64(int64_t value) { return _target.Int64(value); }
    bool Uint64(uint64_t value) { return _target.Uint64(value); }
    bool Double(double value) { return _target.Double(value); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return _target.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return _target.Key(text, length, copy);
    }
    // Enter runs first, so at the limit the target never sees the start event. The false result
    // makes the reader stop.
    bool StartObject() { return Enter() && _target.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --_depth;
        return _target.EndObject(members);
    }
    bool StartArray() { return Enter() && _target.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --_depth;
        return _target.EndArray(elements);
    }

    // Tells a stop caused by the depth limit apart from a syntax error; the reader's own code only
    // says that the handler ended the parse.
    bool TooDeep() const { return _tooDeep; }

private:
    // The outermost container raises the depth from 0 to 1, so exactly kMaxParseDepth open levels
    // are accepted and the next one is refused. Siblings do not add up, because each end event
    // gives its level back.
    bool Enter() {
        if (_depth >= kMaxParseDepth) {
            _tooDeep = true;
            return false;
        }
        ++_depth;
        return true;
    }

    Target& _target;
    int _depth = 0;
    bool _tooDeep = false;
};

// The message for a failed parse. `trailing` marks input that parsed but has bytes after a NUL.
template <class Reader>
std::string FailureMessage(const Reader& reader, bool tooDeep, bool stackFull) {
    const size_t offset = reader.GetErrorOffset();
    // The flags come before the reader's error code, which for a stop by the handler would name
    // only the termination and not its cause.
    if (tooDeep) {
        return ParseMessage("nesting deeper than 1000 levels", offset);
    }
    if (stackFull) {
        return ParseMessage("nesting too deep for the script stack", offset);
    }
    return ParseMessage(rapidjson::GetParseError_En(reader.GetParseErrorCode()), offset);
}

// The reader stops at a NUL byte as if the text ended there; bytes after it are not JSON.
constexpr const char* kTrailingAfterNul = "The document root must not be followed by other values.";

// Leaves exactly one new value on the Lua stack, recursing into containers. The marks are stack
// positions of the metatables that tell arrays from objects; they must not be relative to the top,
// which moves with every level.
void PushValue(lua_State* L, const rapidjson::Value& value, Marks marks, int depth) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
            PushNull(L);
            return;
        case rapidjson::kFalseType:
            lua_pushboolean(L, 0);
            return;
        case rapidjson::kTrueType:
            lua_pushboolean(L, 1);
            return;
        case rapidjson::kStringType:
            lua_pushlstring(L, value.GetString(), value.GetStringLength());
            return;
        case rapidjson::kNumberType:
            // Whole numbers that fit 64 signed bits stay Lua integers, anything else becomes a
            // float: 3 gives an integer, while 3.0 and 18446744073709551615 give floats, the
            // latter rounded.
            if (value.IsInt64()) {
                lua_pushinteger(L, static_cast<lua_Integer>(value.GetInt64()));
            } else {
                lua_pushnumber(L, value.GetDouble());
            }
            return;
        case rapidjson::kObjectType:
        case rapidjson::kArrayType:
            break;
    }
    // Only containers get this far, so a scalar is still converted when it sits right at the
    // limit. The bound also caps the C recursion.
    if (depth >= kMaxConvertDepth) {
        throw ScriptError("document nested too deeply to convert");
    }
    // Each level reserves room for its table, a key and a child, because scalar children push
    // without a check of their own.
    if (!lua_checkstack(L, 4)) {
        throw ScriptError("document nested too deeply for the script stack");
    }
    if (value.IsArray()) {
        const int count = static_cast<int>(value.Size());
        lua_createtable(L, count, 0);
        lua_pushvalue(L, marks.array);
        lua_setmetatable(L, -2);
        lua_Integer i = 0;
        for (const auto& element : value.GetArray()) {
            // The recursive call leaves the element on top of the table, and rawseti pops it.
            // Incrementing first stores element 0 at Lua index 1.
            PushValue(L, element, marks, depth + 1);
            lua_rawseti(L, -2, ++i);
        }
        return;
    }
    lua_createtable(L, 0, static_cast<int>(value.MemberCount()));
    lua_pushvalue(L, marks.object);
    lua_setmetatable(L, -2);
    for (const auto& member : value.GetObject()) {
        // The explicit length keeps names with embedded NUL bytes whole. When a name occurs twice
        // the later value overwrites the earlier: {"a":1,"a":2} ends with a = 2.
        lua_pushlstring(L, member.name.GetString(), member.name.GetStringLength());
        PushValue(L, member.value, marks, depth + 1);
        lua_rawset(L, -3);
    }
}

}  // namespace

int Null(lua_State* L) {
    PushNull(L);
    return 1;
}

// A missing or nil argument gives the default options; anything else but a table raises a Lua
// error. Absent boolean fields read as nil and so count as false.
EncodeOptions CheckEncodeOptions(lua_State* L, int index) {
    EncodeOptions options;
    if (lua_isnoneornil(L, index)) {
        return options;
    }
    luaL_checktype(L, index, LUA_TTABLE);
    lua_getfield(L, index, "pretty");
    options.pretty = lua_toboolean(L, -1) != 0;
    lua_getfield(L, index, "sort_keys");
    options.sortKeys = lua_toboolean(L, -1) != 0;
    lua_getfield(L, index, "empty_table_as_array");
    options.emptyTableAsArray = lua_toboolean(L, -1) != 0;
    lua_getfield(L, index, "max_depth");
    if (!lua_isnil(L, -1)) {
        const lua_Integer depth = luaL_checkinteger(L, -1);
        if (depth < 0) {
            luaL_error(L, "max_depth must not be negative");
        }
        // The comparison happens in lua_Integer before the cast, so a value too large for int is
        // clamped instead of wrapping.
        options.maxDepth = depth > kMaxConvertDepth ? kMaxConvertDepth : static_cast<int>(depth);
    }
    // Each of the four lookups left its value on the stack; they are removed together here, so a
    // new option must raise this count.
    lua_pop(L, 4);
    return options;
}

// Returns the number of Lua results: one for the decoded value, or two for nil and a message. A
// document that parses but is too deep to convert leaves through the ScriptError of PushValue
// instead.
int DecodeToLua(lua_State* L, const char* text, size_t size, Marks marks) {
    // Parsing into a DOM first lets every table be created at its final size, which costs less than
    // growing tables while reading; the copy is parsed in place, so strings are not copied twice.
    std::string buffer(text, size);
    // In-situ parsing writes unescaped strings back into the buffer and the document points into
    // it. The buffer must therefore outlive the document and stay unmodified until PushValue has
    // copied the strings to Lua.
    rapidjson::InsituStringStream stream(buffer.data());
    rapidjson::Reader reader;
    bool tooDeep = false;
    rapidjson::ParseResult result;
    // Populate calls this and adopts the root value only on true. It reports no status itself, so
    // the result and the depth flag are passed out through captured variables.
    auto generate = [&](rapidjson::Document& target) {
        DepthLimited<rapidjson::Document> handler(target);
        result = reader.Parse<kParseFlags | rapidjson::kParseInsituFlag>(stream, handler);
        tooDeep = handler.TooDeep();
        return !result.IsError();
    };
    rapidjson::Document document;
    document.Populate(generate);
    std::string error;
    if (result.IsError()) {
        error = FailureMessage(reader, tooDeep, false);
    } else if (stream.Tell() != size) {
        // For the three bytes "1", NUL, "x" the parse succeeds but the stream stands at 1, not 3,
        // so the input is rejected at offset 1.
        error = ParseMessage(kTrailingAfterNul, stream.Tell());
    } else {
        PushValue(L, document, marks, 0);
        return 1;
    }
    lua_pushnil(L);
    lua_pushlstring(L, error.data(), error.size());
    return 2;
}

// Returns an empty string on success and the message otherwise. Unlike DecodeToLua it leaves the
// text untouched and copies the strings, so the text need not be NUL-terminated or outlive the
// document.
std::string ParseDocument(rapidjson::Document& document, const char* text, size_t size) {
    rapidjson::MemoryStream stream(text, size);
    rapidjson::Reader reader;
    bool tooDeep = false;
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document& target) {
        DepthLimited<rapidjson::Document> handler(target);
        result = reader.Parse<kParseFlags>(stream, handler);
        tooDeep = handler.TooDeep();
        return !result.IsError();
    };
    rapidjson::Document parsed;
    parsed.Populate(generate);
    if (result.IsError()) {
        return FailureMessage(reader, tooDeep, false);
    }
    if (stream.Tell() != size) {
        return ParseMessage(kTrailingAfterNul, stream.Tell());
    }
    // Parsing went into a local document, so a failure above leaves the caller's document as it
    // was.
    document.Swap(parsed);
    return {};
}

void PushJsonValue(lua_State* L, const rapidjson::Value& value, Marks marks) {
    PushValue(L, value, marks, 0);
}

void LuaToDocument(lua_State* L, int index, Marks marks, rapidjson::Document& document) {
    EncodeOptions options;
    options.maxDepth = kMaxConvertDepth;
    // The encoder works on the same stack, so an index relative to the top would point elsewhere
    // once something is pushed.
    const int absolute = lua_absindex(L, index);
    auto generate = [&](rapidjson::Document& target) {
        // A rapidjson document accepts the same events as a writer, so the encoder can build a DOM
        // directly without going through text.
        LuaJsonEncoder<rapidjson::Document> encoder(L, target, marks, options);
        encoder.Encode(absolute);
        return true;
    };
    document.Populate(generate);
}

}  // namespace engine::script::modules::json
