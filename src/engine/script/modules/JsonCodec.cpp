// Conversions between Lua values and JSON text or DOM values for the "rapidjson" module.
#include "engine/script/modules/JsonCodec.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>

namespace engine::script::modules::json {

namespace {

// Iterative parsing keeps the C stack flat however deep the input nests, and the text must be valid
// UTF-8. Numbers reach the handler as their text and are converted by ExactNumber: the reader's own
// full-precision conversion returns wrong values near the smallest doubles, and its fast one can be a
// unit off, which would break the round trip of encoded doubles.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;

std::string ParseMessage(const char* message, size_t offset) {
    return std::string(message) + " (" + std::to_string(offset) + ")";
}

// Whether JSON number text that does not fit a double is too large, rather than too small to be told
// from zero: the sign of its decimal magnitude decides.
bool BeyondLargestDouble(std::string_view text) {
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    long magnitude = 0;
    bool significant = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        significant = significant || text[i] != '0';
        magnitude += significant ? 1 : 0;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            if (!significant && text[i] == '0') {
                --magnitude;
            }
            significant = significant || text[i] != '0';
        }
    }
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        i += i < text.size() && (text[i] == '-' || text[i] == '+') ? 1 : 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            exponent = std::min(exponent * 10 + (text[i] - '0'), 100000000L);
        }
        exponent = negative ? -exponent : exponent;
    }
    return magnitude + exponent > 0;
}

// Whether decoded text holds a UTF-16 surrogate (bytes ED A0..BF). The reader validates the input
// bytes, but it turns a \u escape of a lone low surrogate into such bytes, which are not UTF-8.
bool HasSurrogate(const char* text, size_t length) {
    const char* end = text + length;
    for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, 0xED, end - p))) != nullptr;
         ++p) {
        if (p + 1 < end && (static_cast<unsigned char>(p[1]) & 0xE0) == 0xA0) {
            return true;
        }
    }
    return false;
}

// Forwards reader events to a document, refusing nesting beyond kMaxParseDepth and strings with a lone
// surrogate escape, and converting number text exactly: integers that fit stay 64-bit integers,
// everything else becomes the nearest double (zero below the smallest one); a number beyond the
// largest double is refused.
template <class Target>
class ParseEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ParseEvents<Target>> {
public:
    enum class Failure { None, TooDeep, NumberTooBig, Surrogate };

    explicit ParseEvents(Target& target) : _target(target) {}

    bool Null() { return _target.Null(); }
    bool Bool(bool value) { return _target.Bool(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view number(text, length);
        if (number.find_first_of(".eE") == std::string_view::npos) {
            int64_t integer = 0;
            const auto [end, error] = std::from_chars(text, text + length, integer);
            if (error == std::errc() && end == text + length) {
                return _target.Int64(integer);
            }
        }
        double real = 0.0;
        const auto [end, error] = std::from_chars(text, text + length, real);
        if (error == std::errc::result_out_of_range) {
            if (BeyondLargestDouble(number)) {
                _failure = Failure::NumberTooBig;
                return false;
            }
            real = number.front() == '-' ? -0.0 : 0.0;
        } else if (error != std::errc() || end != text + length) {
            _failure = Failure::NumberTooBig;
            return false;
        }
        return _target.Double(real);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return Valid(text, length) && _target.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return Valid(text, length) && _target.Key(text, length, copy);
    }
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

    Failure GetFailure() const { return _failure; }

private:
    bool Valid(const char* text, size_t length) {
        if (HasSurrogate(text, length)) {
            _failure = Failure::Surrogate;
            return false;
        }
        return true;
    }
    bool Enter() {
        if (_depth >= kMaxParseDepth) {
            _failure = Failure::TooDeep;
            return false;
        }
        ++_depth;
        return true;
    }

    Target& _target;
    int _depth = 0;
    Failure _failure = Failure::None;
};

// The reader stops at a NUL byte as if the text ended there; bytes after it are not JSON.
constexpr const char* kTrailingAfterNul = "The document root must not be followed by other values.";

// Parses `size` bytes of text from `stream` into `document`. Returns "" or "message (offset)".
template <unsigned kFlags, class Stream>
std::string Parse(Stream& stream, size_t size, rapidjson::Document& document) {
    rapidjson::Reader reader;
    rapidjson::ParseResult result;
    using Events = ParseEvents<rapidjson::Document>;
    auto failure = Events::Failure::None;
    auto generate = [&](rapidjson::Document& target) {
        Events events(target);
        result = reader.Parse<kFlags>(stream, events);
        failure = events.GetFailure();
        return !result.IsError();
    };
    document.Populate(generate);
    if (result.IsError()) {
        const size_t offset = reader.GetErrorOffset();
        switch (failure) {
            case Events::Failure::TooDeep:
                return ParseMessage(
                    ("nesting deeper than " + std::to_string(kMaxParseDepth) + " levels").c_str(), offset);
            case Events::Failure::NumberTooBig:
                return ParseMessage(rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig), offset);
            case Events::Failure::Surrogate:
                return ParseMessage(
                    rapidjson::GetParseError_En(rapidjson::kParseErrorStringUnicodeSurrogateInvalid), offset);
            case Events::Failure::None:
                break;
        }
        return ParseMessage(rapidjson::GetParseError_En(reader.GetParseErrorCode()), offset);
    }
    if (stream.Tell() != size) {
        return ParseMessage(kTrailingAfterNul, stream.Tell());
    }
    return {};
}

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
    if (depth >= kMaxConvertDepth) {
        throw ScriptError("document nested too deeply to convert");
    }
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
            PushValue(L, element, marks, depth + 1);
            lua_rawseti(L, -2, ++i);
        }
        return;
    }
    lua_createtable(L, 0, static_cast<int>(value.MemberCount()));
    lua_pushvalue(L, marks.object);
    lua_setmetatable(L, -2);
    for (const auto& member : value.GetObject()) {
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
        options.maxDepth = depth > kMaxConvertDepth ? kMaxConvertDepth : static_cast<int>(depth);
    }
    lua_pop(L, 4);
    return options;
}

int DecodeToLua(lua_State* L, const char* text, size_t size, Marks marks) {
    // Parsing into a DOM first lets every table be created at its final size, which costs less than
    // growing tables while reading; the copy is parsed in place, so strings are not copied twice.
    //
    // The in-place stream ends at the first NUL, but the reader's UTF-8 check takes all continuation
    // bytes a lead byte announces without looking for the end: three more NULs after the terminator keep
    // a truncated sequence at the very end from reading past the buffer.
    std::string buffer;
    buffer.reserve(size + 3);
    buffer.assign(text, size);
    buffer.append(3, '\0');
    rapidjson::InsituStringStream stream(buffer.data());
    rapidjson::Document document;
    const std::string error = Parse<kParseFlags | rapidjson::kParseInsituFlag>(stream, size, document);
    if (error.empty()) {
        PushValue(L, document, marks, 0);
        return 1;
    }
    lua_pushnil(L);
    lua_pushlstring(L, error.data(), error.size());
    return 2;
}

std::string ParseDocument(rapidjson::Document& document, const char* text, size_t size) {
    rapidjson::MemoryStream stream(text, size);
    rapidjson::Document parsed;
    std::string error = Parse<kParseFlags>(stream, size, parsed);
    if (error.empty()) {
        document.Swap(parsed);
    }
    return error;
}

void PushJsonValue(lua_State* L, const rapidjson::Value& value, Marks marks) {
    PushValue(L, value, marks, 0);
}

void LuaToDocument(lua_State* L, int index, Marks marks, rapidjson::Document& document) {
    EncodeOptions options;
    options.maxDepth = kMaxConvertDepth;
    const int absolute = lua_absindex(L, index);
    auto generate = [&](rapidjson::Document& target) {
        LuaJsonEncoder<rapidjson::Document> encoder(L, target, marks, options);
        encoder.Encode(absolute);
        return true;
    };
    document.Populate(generate);
}

}  // namespace engine::script::modules::json
