// Document, SchemaDocument and SchemaValidator of the "rapidjson" module.
//
//   local doc = rapidjson.Document({a = {1, 2}})   -- or Document() and doc:parse(text)
//   doc:get("/a/1")  --> 2          doc:set("/b", "x")          doc:stringify({pretty = true})
//   local schema = rapidjson.SchemaDocument('{"type": "object"}')
//   local ok, message = rapidjson.SchemaValidator(schema):validate(doc)
#include "engine/script/modules/JsonDocument.h"

#include <rapidjson/pointer.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>

#include "engine/script/modules/ClosingGuard.h"

namespace engine::script::modules::json {

namespace {

constexpr const char* kDocumentType = "rapidjson.Document";
constexpr const char* kSchemaType = "rapidjson.SchemaDocument";
constexpr const char* kValidatorType = "rapidjson.SchemaValidator";

// The userdata payloads. Release() (from __gc, or from the closing guard) empties the optionals, so a
// finalized object reads as released.
struct DocumentBox : ModuleHandle {
    std::optional<rapidjson::Document> document;
    void Release() {
        ClosingGuard::Untrack(*this);
        document.reset();
    }
};
struct SchemaBox : ModuleHandle {
    // The schema is compiled from `source`, which is kept beside it for the schema's lifetime.
    std::optional<rapidjson::Document> source;
    std::optional<rapidjson::SchemaDocument> schema;
    void Release() {
        ClosingGuard::Untrack(*this);
        schema.reset();
        source.reset();
    }
};
struct ValidatorBox : ModuleHandle {
    std::optional<rapidjson::SchemaValidator> validator;
    void Release() {
        ClosingGuard::Untrack(*this);
        validator.reset();
    }
};

Marks UpvalueMarks() {
    return Marks{lua_upvalueindex(1), lua_upvalueindex(2)};
}

// A new handle of kind `type` on the stack. Throws ScriptError while the state closes.
template <class Box>
Box* NewBox(lua_State* L, const char* type, int userValues) {
    HandleList* closingList = ClosingGuard::Admit(L, type);
    void* memory = lua_newuserdatauv(L, sizeof(Box), userValues);
    auto* box = new (memory) Box();
    luaL_setmetatable(L, type);
    ClosingGuard::Track(closingList, *box, [](ModuleHandle* h) { static_cast<Box*>(h)->Release(); });
    return box;
}

rapidjson::Document& CheckDocument(lua_State* L, int index) {
    auto* box = static_cast<DocumentBox*>(luaL_checkudata(L, index, kDocumentType));
    if (!box->document) {
        luaL_error(L, "the document has been released");
    }
    return *box->document;
}

// The document at `index` when it is a live Document, otherwise nullptr.
rapidjson::Document* TestDocument(lua_State* L, int index) {
    auto* box = static_cast<DocumentBox*>(luaL_testudata(L, index, kDocumentType));
    return box != nullptr && box->document ? &*box->document : nullptr;
}

bool ReadFile(const char* filename, std::string& text) {
    std::ifstream in(filename, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void Stringify(const rapidjson::Value& value, bool pretty, rapidjson::StringBuffer& buffer) {
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
    }
}

rapidjson::Pointer CheckedPointer(const char* text, size_t size) {
    rapidjson::Pointer pointer(text, size);
    if (!pointer.IsValid()) {
        throw ScriptError("invalid JSON pointer '" + std::string(text, size) + "'");
    }
    return pointer;
}

// Setting through a pointer pads arrays with nulls up to the index it names; refuse any index past
// the end of an array (one past the end appends), so a stray index cannot allocate without bound.
void CheckSetIndices(const rapidjson::Pointer& pointer, const rapidjson::Value& root) {
    const rapidjson::Value* value = &root;
    for (size_t i = 0; i < pointer.GetTokenCount(); ++i) {
        const rapidjson::Pointer::Token& token = pointer.GetTokens()[i];
        const bool numeric = token.index != rapidjson::kPointerInvalidIndex;
        if (value != nullptr && value->IsArray()) {
            if (numeric && token.index > value->Size()) {
                throw ScriptError("array index beyond the end in JSON pointer");
            }
            value = numeric && token.index < value->Size() ? &(*value)[token.index] : nullptr;
        } else if (value != nullptr && value->IsObject()) {
            const auto member =
                value->FindMember(rapidjson::Value(rapidjson::StringRef(token.name, token.length)));
            value = member != value->MemberEnd() ? &member->value : nullptr;
        } else {
            // A missing or scalar value becomes a new array for a numeric token.
            if (numeric && token.index > 0) {
                throw ScriptError("array index beyond the end in JSON pointer");
            }
            value = nullptr;
        }
    }
}

// ---- Document ----

// Document([value]): a new document holding value (JSON null when absent).
int NewDocument(lua_State* L) {
    const bool hasValue = !lua_isnoneornil(L, 1);
    lua_settop(L, 1);
    return Protected(L, [&] {
        auto* box = NewBox<DocumentBox>(L, kDocumentType, 0);
        box->document.emplace();
        if (hasValue) {
            LuaToDocument(L, 1, UpvalueMarks(), *box->document);
        }
        return 1;
    });
}

int DocumentGc(lua_State* L) {
    static_cast<DocumentBox*>(luaL_checkudata(L, 1, kDocumentType))->Release();
    return 0;
}

// doc:parse(text): true, or false and "message (offset)"; the document is unchanged on failure.
int DocumentParse(lua_State* L) {
    rapidjson::Document& document = CheckDocument(L, 1);
    size_t size = 0;
    const char* text = luaL_checklstring(L, 2, &size);
    return Protected(L, [&] {
        const std::string error = ParseDocument(document, text, size);
        lua_pushboolean(L, error.empty());
        if (error.empty()) {
            return 1;
        }
        lua_pushstring(L, error.c_str());
        return 2;
    });
}

// doc:parseFile(filename): as parse, for the content of a file.
int DocumentParseFile(lua_State* L) {
    rapidjson::Document& document = CheckDocument(L, 1);
    const char* filename = luaL_checkstring(L, 2);
    return Protected(L, [&] {
        std::string text;
        std::string error = ReadFile(filename, text) ? ParseDocument(document, text.data(), text.size())
                                                     : std::string("cannot read ") + filename;
        lua_pushboolean(L, error.empty());
        if (error.empty()) {
            return 1;
        }
        lua_pushstring(L, error.c_str());
        return 2;
    });
}

// doc:get(pointer [, default]): the value at a JSON pointer as Lua values, or default (nil).
int DocumentGet(lua_State* L) {
    rapidjson::Document& document = CheckDocument(L, 1);
    size_t size = 0;
    const char* text = luaL_checklstring(L, 2, &size);
    lua_settop(L, 3);
    return Protected(L, [&] {
        const rapidjson::Value* value = CheckedPointer(text, size).Get(document);
        if (value == nullptr) {
            lua_pushvalue(L, 3);
        } else {
            PushJsonValue(L, *value, UpvalueMarks());
        }
        return 1;
    });
}

// doc:set(pointer, value): stores a Lua value at a JSON pointer, creating the objects on the way.
int DocumentSet(lua_State* L) {
    rapidjson::Document& document = CheckDocument(L, 1);
    size_t size = 0;
    const char* text = luaL_checklstring(L, 2, &size);
    luaL_checkany(L, 3);
    return Protected(L, [&] {
        const rapidjson::Pointer pointer = CheckedPointer(text, size);
        CheckSetIndices(pointer, document);
        rapidjson::Document value(&document.GetAllocator());
        LuaToDocument(L, 3, UpvalueMarks(), value);
        pointer.Set(document, value);
        return 0;
    });
}

// doc:stringify([options]): JSON text (option `pretty`).
int DocumentStringify(lua_State* L) {
    rapidjson::Document& document = CheckDocument(L, 1);
    const EncodeOptions options = CheckEncodeOptions(L, 2);
    return Protected(L, [&] {
        rapidjson::StringBuffer buffer;
        Stringify(document, options.pretty, buffer);
        lua_pushlstring(L, buffer.GetString(), buffer.GetSize());
        return 1;
    });
}

// doc:save(filename [, options]): true, or nil and a message.
int DocumentSave(lua_State* L) {
    rapidjson::Document& document = CheckDocument(L, 1);
    const char* filename = luaL_checkstring(L, 2);
    const EncodeOptions options = CheckEncodeOptions(L, 3);
    return Protected(L, [&] {
        rapidjson::StringBuffer buffer;
        Stringify(document, options.pretty, buffer);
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

// ---- SchemaDocument ----

// SchemaDocument(schema): schema is JSON text, a Document or a Lua table.
int NewSchemaDocument(lua_State* L) {
    luaL_checkany(L, 1);
    rapidjson::Document* given = TestDocument(L, 1);
    if (given == nullptr && luaL_testudata(L, 1, kDocumentType) != nullptr) {
        return luaL_error(L, "the document has been released");
    }
    size_t size = 0;
    const char* text = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &size) : nullptr;
    lua_settop(L, 1);
    return Protected(L, [&] {
        auto* box = NewBox<SchemaBox>(L, kSchemaType, 0);
        box->source.emplace();
        if (given != nullptr) {
            box->source->CopyFrom(*given, box->source->GetAllocator());
        } else if (text != nullptr) {
            const std::string error = ParseDocument(*box->source, text, size);
            if (!error.empty()) {
                throw ScriptError("invalid schema: " + error);
            }
        } else {
            LuaToDocument(L, 1, UpvalueMarks(), *box->source);
        }
        box->schema.emplace(*box->source);
        return 1;
    });
}

int SchemaGc(lua_State* L) {
    static_cast<SchemaBox*>(luaL_checkudata(L, 1, kSchemaType))->Release();
    return 0;
}

// ---- SchemaValidator ----

// SchemaValidator(schemaDocument): a validator; it keeps the schema alive.
int NewSchemaValidator(lua_State* L) {
    auto* schema = static_cast<SchemaBox*>(luaL_checkudata(L, 1, kSchemaType));
    if (!schema->schema) {
        return luaL_error(L, "the schema has been released");
    }
    lua_settop(L, 1);
    return Protected(L, [&] {
        auto* box = NewBox<ValidatorBox>(L, kValidatorType, 1);
        lua_pushvalue(L, 1);
        lua_setiuservalue(L, -2, 1);
        box->validator.emplace(*schema->schema);
        return 1;
    });
}

int ValidatorGc(lua_State* L) {
    static_cast<ValidatorBox*>(luaL_checkudata(L, 1, kValidatorType))->Release();
    return 0;
}

// validator:validate(document or value): true, or false and a message naming the failing keyword and
// where in the document and the schema it failed.
int ValidatorValidate(lua_State* L) {
    auto* box = static_cast<ValidatorBox*>(luaL_checkudata(L, 1, kValidatorType));
    if (!box->validator) {
        return luaL_error(L, "the validator has been released");
    }
    luaL_checkany(L, 2);
    rapidjson::Document* given = TestDocument(L, 2);
    if (given == nullptr && luaL_testudata(L, 2, kDocumentType) != nullptr) {
        return luaL_error(L, "the document has been released");
    }
    return Protected(L, [&] {
        rapidjson::SchemaValidator& validator = *box->validator;
        validator.Reset();
        rapidjson::Document converted;
        if (given == nullptr) {
            LuaToDocument(L, 2, UpvalueMarks(), converted);
        }
        const rapidjson::Value& target = given != nullptr ? *given : converted;
        target.Accept(validator);
        if (validator.IsValid()) {
            lua_pushboolean(L, 1);
            return 1;
        }
        rapidjson::StringBuffer documentAt;
        rapidjson::StringBuffer schemaAt;
        validator.GetInvalidDocumentPointer().StringifyUriFragment(documentAt);
        validator.GetInvalidSchemaPointer().StringifyUriFragment(schemaAt);
        const char* keyword = validator.GetInvalidSchemaKeyword();
        const std::string message = std::string("invalid \"") + (keyword != nullptr ? keyword : "") +
                                    "\" in document at pointer \"" + documentAt.GetString() +
                                    "\" (schema \"" + schemaAt.GetString() + "\")";
        lua_pushboolean(L, 0);
        lua_pushstring(L, message.c_str());
        return 2;
    });
}

const luaL_Reg kDocumentMethods[] = {
    {"parse", DocumentParse}, {"parseFile", DocumentParseFile}, {"get", DocumentGet},
    {"set", DocumentSet},     {"stringify", DocumentStringify}, {"save", DocumentSave},
    {nullptr, nullptr},
};
const luaL_Reg kValidatorMethods[] = {
    {"validate", ValidatorValidate},
    {nullptr, nullptr},
};

// Creates the metatable `type` with __gc and an __index table of `methods`, all sharing the markers.
void DefineClass(lua_State* L, const char* type, lua_CFunction gc, const luaL_Reg* methods, Marks marks) {
    luaL_newmetatable(L, type);
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    lua_pushstring(L, type);
    lua_setfield(L, -2, "__name");
    if (methods != nullptr) {
        lua_newtable(L);
        lua_pushvalue(L, marks.object);
        lua_pushvalue(L, marks.array);
        luaL_setfuncs(L, methods, 2);
        lua_setfield(L, -2, "__index");
    }
    lua_pop(L, 1);
}

void AddConstructor(lua_State* L, int module, const char* name, lua_CFunction constructor, Marks marks) {
    lua_pushvalue(L, marks.object);
    lua_pushvalue(L, marks.array);
    lua_pushcclosure(L, constructor, 2);
    lua_setfield(L, module, name);
}

}  // namespace

void RegisterDocumentClasses(lua_State* L, int module, Marks marks) {
    DefineClass(L, kDocumentType, DocumentGc, kDocumentMethods, marks);
    DefineClass(L, kSchemaType, SchemaGc, nullptr, marks);
    DefineClass(L, kValidatorType, ValidatorGc, kValidatorMethods, marks);
    AddConstructor(L, module, "Document", NewDocument, marks);
    AddConstructor(L, module, "SchemaDocument", NewSchemaDocument, marks);
    AddConstructor(L, module, "SchemaValidator", NewSchemaValidator, marks);
}

}  // namespace engine::script::modules::json
