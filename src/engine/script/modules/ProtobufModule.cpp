// The "protobuf.c" script module: the low-level protocol-buffers interface that a pure-Lua protobuf
// wrapper builds on (the script API reference, engine-script-modules.md, lists every function with its
// arguments and results).
//
// Handles (environments, readers, writers, patterns, collector objects) are full userdata with a
// metatable per kind, so a handle of the wrong kind or a deleted one is refused with a Lua error, and
// Lua's collector frees what a script forgets to delete. Explicit deletion and collection both only
// release the handle's references; what the handle pointed into (a parsed message, a descriptor
// pool) lives while any other handle still uses it. Data arguments are a Lua string, or a buffer
// pointer from `_wmessage_buffer` followed by a length; any other pointer is refused, so a script
// can never make the module read memory it does not own.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cctype>
#include <climits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/script/modules/BuiltinModules.h"
#include "engine/script/modules/ClosingGuard.h"
#include "engine/script/modules/LuaSupport.h"
#include "engine/script/modules/ProtobufEnv.h"
#include "engine/script/modules/ProtobufPattern.h"
#include "engine/script/modules/ProtobufWriter.h"

namespace engine::script::modules::protobuf {

namespace {

namespace gp = google::protobuf;
using gp::FieldDescriptor;
using gp::Message;
using gp::Reflection;

constexpr const char* kStateType = "protobuf.c.state";
constexpr const char* kEnvType = "protobuf.c.env";
constexpr const char* kReaderType = "protobuf.c.rmessage";
constexpr const char* kWriterType = "protobuf.c.wmessage";
constexpr const char* kPatternType = "protobuf.c.pattern";
constexpr const char* kGcType = "protobuf.c.gc";

// The buffers `_wmessage_buffer` has handed out and not yet withdrawn, by address, with their sizes.
struct BufferRegistry {
    std::unordered_map<const void*, size_t> sizes;
};

// The userdata payloads. Release() empties a payload; a released handle reads as deleted. Boxes are
// released, never destroyed, so a handle reached again from another finalizer stays valid memory.
struct StateBox : ModuleHandle {
    std::shared_ptr<BufferRegistry> buffers;
    void Release() {
        ClosingGuard::Untrack(*this);
        buffers.reset();
    }
};

struct EnvBox : ModuleHandle {
    std::shared_ptr<ProtobufEnv> env;
    void Release() {
        ClosingGuard::Untrack(*this);
        env.reset();
    }
};

// A parsed message and the environment its type belongs to (declared first: destroyed last).
struct ReadRoot {
    std::shared_ptr<ProtobufEnv> env;
    std::unique_ptr<Message> message;
};

// A reader: the whole parsed message, or a message nested in it (kept alive by `root`).
struct ReaderBox : ModuleHandle {
    std::shared_ptr<ReadRoot> root;
    const Message* message = nullptr;
    void Release() {
        ClosingGuard::Untrack(*this);
        message = nullptr;
        root.reset();
    }
};

struct WriterBox : ModuleHandle {
    std::shared_ptr<ProtobufEnv> env;
    std::shared_ptr<BufferRegistry> buffers;
    std::shared_ptr<ProtobufWriter> writer;
    // The bytes last handed out by _wmessage_buffer; valid until the next call or deletion.
    std::string buffer;
    bool bufferHandedOut = false;

    void WithdrawBuffer() {
        if (bufferHandedOut && buffers) {
            buffers->sizes.erase(buffer.data());
        }
        bufferHandedOut = false;
    }
    void Release() {
        ClosingGuard::Untrack(*this);
        WithdrawBuffer();
        std::string().swap(buffer);
        writer.reset();
        buffers.reset();
        env.reset();
    }
};

struct PatternBox : ModuleHandle {
    std::shared_ptr<ProtobufEnv> env;
    std::unique_ptr<ProtobufPattern> pattern;
    void Release() {
        ClosingGuard::Untrack(*this);
        pattern.reset();
        env.reset();
    }
};

// A new handle of kind `type` on the stack. Throws ScriptError while the state closes.
template <class Box>
Box* NewBox(lua_State* L, const char* type) {
    HandleList* closingList = ClosingGuard::Admit(L, type);
    void* memory = lua_newuserdatauv(L, sizeof(Box), 0);
    auto* box = new (memory) Box();
    luaL_setmetatable(L, type);
    ClosingGuard::Track(closingList, *box, [](ModuleHandle* h) { static_cast<Box*>(h)->Release(); });
    return box;
}

template <class Box>
int ReleaseBox(lua_State* L, const char* type) {
    static_cast<Box*>(luaL_checkudata(L, 1, type))->Release();
    return 0;
}

// ---- argument checks (before any C++ object exists: they raise Lua errors) ----

BufferRegistry& Buffers(lua_State* L) {
    return *static_cast<StateBox*>(lua_touserdata(L, lua_upvalueindex(1)))->buffers;
}

EnvBox& CheckEnv(lua_State* L, int index) {
    auto* box = static_cast<EnvBox*>(luaL_checkudata(L, index, kEnvType));
    if (!box->env) {
        luaL_error(L, "the protobuf environment has been deleted");
    }
    return *box;
}

ReaderBox& CheckReader(lua_State* L, int index) {
    auto* box = static_cast<ReaderBox*>(luaL_checkudata(L, index, kReaderType));
    if (box->message == nullptr) {
        luaL_error(L, "the message reader has been deleted");
    }
    return *box;
}

WriterBox& CheckWriter(lua_State* L, int index) {
    auto* box = static_cast<WriterBox*>(luaL_checkudata(L, index, kWriterType));
    if (!box->writer) {
        luaL_error(L, "the message writer has been deleted");
    }
    return *box;
}

PatternBox& CheckPattern(lua_State* L, int index) {
    auto* box = static_cast<PatternBox*>(luaL_checkudata(L, index, kPatternType));
    if (!box->pattern) {
        luaL_error(L, "the pattern has been deleted");
    }
    return *box;
}

std::string_view CheckText(lua_State* L, int index) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, index, &size);
    return {text, size};
}

// A data argument at `index`: a string, or a buffer pointer and its length at index + 1.
std::string_view CheckData(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) {
        return CheckText(L, index);
    }
    if (lua_type(L, index) != LUA_TLIGHTUSERDATA) {
        luaL_typeerror(L, index, "string or buffer pointer");
    }
    const void* pointer = lua_touserdata(L, index);
    const lua_Integer length = luaL_checkinteger(L, index + 1);
    const BufferRegistry& buffers = Buffers(L);
    const auto found = buffers.sizes.find(pointer);
    if (found == buffers.sizes.end()) {
        luaL_error(L, "the buffer pointer does not come from _wmessage_buffer or is no longer valid");
    }
    if (length < 0 || static_cast<size_t>(length) > found->second) {
        luaL_error(L, "the buffer length is out of range");
    }
    return {static_cast<const char*>(pointer), static_cast<size_t>(length)};
}

const FieldDescriptor* FindField(const gp::Descriptor* type, std::string_view name) {
    return type->FindFieldByName(std::string(name));
}

const FieldDescriptor* CheckField(lua_State* L, const gp::Descriptor* type, int index) {
    const std::string_view name = CheckText(L, index);
    const FieldDescriptor* field = FindField(type, name);
    if (field == nullptr) {
        luaL_error(L, "unknown field '%s' of message %s", lua_tostring(L, index), type->full_name().c_str());
    }
    return field;
}

void CheckKind(lua_State* L, const FieldDescriptor* field, bool suits, const char* kind) {
    if (!suits) {
        luaL_error(L, "field '%s' of message %s is not %s", field->name().c_str(),
                   field->containing_type()->full_name().c_str(), kind);
    }
}

// ---- reading fields ----

// How a field value is pushed: bools as booleans or 0/1, enums by name or by number.
struct Style {
    bool boolAsBoolean;
    bool enumByName;
};
constexpr Style kTableStyle{true, true};

// Pushes the enum value `number` of `field`: its name, or the number itself when the schema does not
// name it (an open enum may carry numbers it does not declare).
void PushEnum(lua_State* L, const FieldDescriptor* field, int number, bool byName) {
    if (byName) {
        if (const gp::EnumValueDescriptor* value = field->enum_type()->FindValueByNumber(number)) {
            lua_pushlstring(L, value->name().data(), value->name().size());
            return;
        }
    }
    lua_pushinteger(L, number);
}

// Pushes the value of a scalar field (index < 0: the singular value, its default when unset).
void PushScalar(lua_State* L, const Message& message, const FieldDescriptor* field, int index, Style style) {
    const Reflection* reflection = message.GetReflection();
    const bool repeated = index >= 0;
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            lua_pushinteger(L, repeated ? reflection->GetRepeatedInt32(message, field, index)
                                        : reflection->GetInt32(message, field));
            return;
        case FieldDescriptor::CPPTYPE_INT64:
            lua_pushinteger(L, repeated ? reflection->GetRepeatedInt64(message, field, index)
                                        : reflection->GetInt64(message, field));
            return;
        case FieldDescriptor::CPPTYPE_UINT32:
            lua_pushinteger(L, repeated ? reflection->GetRepeatedUInt32(message, field, index)
                                        : reflection->GetUInt32(message, field));
            return;
        case FieldDescriptor::CPPTYPE_UINT64:
            // Values above the Lua integer range arrive as their two's-complement (negative) integer.
            lua_pushinteger(
                L, static_cast<lua_Integer>(repeated ? reflection->GetRepeatedUInt64(message, field, index)
                                                     : reflection->GetUInt64(message, field)));
            return;
        case FieldDescriptor::CPPTYPE_BOOL: {
            const bool value = repeated ? reflection->GetRepeatedBool(message, field, index)
                                        : reflection->GetBool(message, field);
            if (style.boolAsBoolean) {
                lua_pushboolean(L, value);
            } else {
                lua_pushinteger(L, value ? 1 : 0);
            }
            return;
        }
        case FieldDescriptor::CPPTYPE_DOUBLE:
            lua_pushnumber(L, repeated ? reflection->GetRepeatedDouble(message, field, index)
                                       : reflection->GetDouble(message, field));
            return;
        case FieldDescriptor::CPPTYPE_FLOAT:
            lua_pushnumber(L, repeated ? reflection->GetRepeatedFloat(message, field, index)
                                       : reflection->GetFloat(message, field));
            return;
        case FieldDescriptor::CPPTYPE_ENUM:
            PushEnum(L, field,
                     repeated ? reflection->GetRepeatedEnumValue(message, field, index)
                              : reflection->GetEnumValue(message, field),
                     style.enumByName);
            return;
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string scratch;
            const std::string& value =
                repeated ? reflection->GetRepeatedStringReference(message, field, index, &scratch)
                         : reflection->GetStringReference(message, field, &scratch);
            lua_pushlstring(L, value.data(), value.size());
            return;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            break;
    }
}

const Message& SubMessage(const Message& message, const FieldDescriptor* field, int index) {
    const Reflection* reflection = message.GetReflection();
    return index >= 0 ? reflection->GetRepeatedMessage(message, field, index)
                      : reflection->GetMessage(message, field);
}

// Pushes the wire bytes of a message field's value.
void PushMessageBytes(lua_State* L, const Message& message, const FieldDescriptor* field, int index) {
    const std::string bytes = SubMessage(message, field, index).SerializePartialAsString();
    lua_pushlstring(L, bytes.data(), bytes.size());
}

// Parses `data` as a message of `type`; nullptr (and the environment's last error set) when it is
// not one.
std::unique_ptr<Message> Parse(ProtobufEnv& env, const gp::Descriptor* type, std::string_view data) {
    std::unique_ptr<Message> message(env.Prototype(type)->New());
    if (data.size() > static_cast<size_t>(INT_MAX) ||
        !message->ParsePartialFromArray(data.data(), static_cast<int>(data.size()))) {
        env.SetLastError("malformed message of type " + type->full_name());
        return nullptr;
    }
    return message;
}

const gp::Descriptor* FindType(ProtobufEnv& env, std::string_view name) {
    const gp::Descriptor* type = env.FindMessage(name);
    if (type == nullptr) {
        env.SetLastError("unknown message type " + std::string(name));
    }
    return type;
}

// The index argument of a reader (0 by default), and whether the element exists.
struct Element {
    int index;  // -1 for a singular field
    bool exists;
};

Element CheckElement(lua_State* L, const Message& message, const FieldDescriptor* field, int argument) {
    const lua_Integer index = luaL_optinteger(L, argument, 0);
    if (!field->is_repeated()) {
        return {-1, true};
    }
    const int size = message.GetReflection()->FieldSize(message, field);
    if (index < 0 || index >= size) {
        return {0, false};
    }
    return {static_cast<int>(index), true};
}

// ---- environment ----

// _env_new(): a new, empty environment.
int EnvNew(lua_State* L) {
    return Protected(L, [&] {
        NewBox<EnvBox>(L, kEnvType)->env = std::make_shared<ProtobufEnv>();
        return 1;
    });
}

// _env_register(env, data): registers a descriptor set; raises "register fail" when it does not build
// (the reason is left in _last_error).
int EnvRegister(lua_State* L) {
    EnvBox& box = CheckEnv(L, 1);
    const std::string_view data = CheckData(L, 2);
    if (!box.env->Register(data.data(), data.size())) {
        return luaL_error(L, "register fail");
    }
    return 0;
}

// _env_type(env, type): whether the message type is registered.
// _env_type(env, type, field): the field's type code (0 when type or field is unknown), and for
// message and enum fields the full name of their type.
int EnvType(lua_State* L) {
    EnvBox& box = CheckEnv(L, 1);
    const std::string_view typeName = CheckText(L, 2);
    const bool askField = !lua_isnoneornil(L, 3);
    const std::string_view fieldName = askField ? CheckText(L, 3) : std::string_view();
    return Protected(L, [&] {
        const gp::Descriptor* type = box.env->FindMessage(typeName);
        if (!askField) {
            lua_pushboolean(L, type != nullptr);
            return 1;
        }
        const FieldDescriptor* field = type != nullptr ? FindField(type, fieldName) : nullptr;
        if (field == nullptr) {
            lua_pushinteger(L, 0);
            return 1;
        }
        lua_pushinteger(L, ProtobufEnv::TypeCodeOf(field));
        const std::string* name = IsMessageField(field) ? &field->message_type()->full_name()
                                  : IsEnumField(field)  ? &field->enum_type()->full_name()
                                                        : nullptr;
        if (name == nullptr) {
            return 1;
        }
        lua_pushlstring(L, name->data(), name->size());
        return 2;
    });
}

// _env_enum_id(env, enum type, value name): the value's number, or nil.
int EnvEnumId(lua_State* L) {
    EnvBox& box = CheckEnv(L, 1);
    const std::string_view enumName = CheckText(L, 2);
    const std::string_view valueName = CheckText(L, 3);
    return Protected(L, [&] {
        const gp::EnumDescriptor* type = box.env->FindEnum(enumName);
        const gp::EnumValueDescriptor* value =
            type != nullptr ? type->FindValueByName(std::string(valueName)) : nullptr;
        if (value == nullptr) {
            lua_pushnil(L);
        } else {
            lua_pushinteger(L, value->number());
        }
        return 1;
    });
}

// _last_error(env): the last failure recorded in the environment ("" when none).
int LastError(lua_State* L) {
    EnvBox& box = CheckEnv(L, 1);
    const std::string& error = box.env->LastError();
    lua_pushlstring(L, error.data(), error.size());
    return 1;
}

// ---- readers ----

// _rmessage_new(env, type, data): a reader of the parsed message, or nil (see _last_error).
int ReaderNew(lua_State* L) {
    EnvBox& box = CheckEnv(L, 1);
    const std::string_view typeName = CheckText(L, 2);
    const std::string_view data = CheckData(L, 3);
    return Protected(L, [&] {
        ProtobufEnv& env = *box.env;
        const gp::Descriptor* type = FindType(env, typeName);
        std::unique_ptr<Message> message = type != nullptr ? Parse(env, type, data) : nullptr;
        if (!message) {
            lua_pushnil(L);
            return 1;
        }
        auto root = std::make_shared<ReadRoot>();
        root->env = box.env;
        root->message = std::move(message);
        ReaderBox* reader = NewBox<ReaderBox>(L, kReaderType);
        reader->message = root->message.get();
        reader->root = std::move(root);
        return 1;
    });
}

// _rmessage_int(reader, field [, index]): an integer, bool (0/1) or enum (number) field; nil past the
// end of a repeated field.
int ReaderInt(lua_State* L) {
    ReaderBox& reader = CheckReader(L, 1);
    const FieldDescriptor* field = CheckField(L, reader.message->GetDescriptor(), 2);
    CheckKind(L, field, IsIntegerField(field), "an integer, bool or enum field");
    const Element element = CheckElement(L, *reader.message, field, 3);
    if (!element.exists) {
        lua_pushnil(L);
        return 1;
    }
    PushScalar(L, *reader.message, field, element.index, Style{false, false});
    return 1;
}

// _rmessage_real(reader, field [, index]): a double or float field.
int ReaderReal(lua_State* L) {
    ReaderBox& reader = CheckReader(L, 1);
    const FieldDescriptor* field = CheckField(L, reader.message->GetDescriptor(), 2);
    CheckKind(L, field, IsRealField(field), "a real field");
    const Element element = CheckElement(L, *reader.message, field, 3);
    if (!element.exists) {
        lua_pushnil(L);
        return 1;
    }
    PushScalar(L, *reader.message, field, element.index, kTableStyle);
    return 1;
}

// _rmessage_string(reader, field [, index]): a string or bytes field, or an enum field by value name.
int ReaderString(lua_State* L) {
    ReaderBox& reader = CheckReader(L, 1);
    const FieldDescriptor* field = CheckField(L, reader.message->GetDescriptor(), 2);
    CheckKind(L, field, IsStringField(field) || IsEnumField(field), "a string, bytes or enum field");
    const Element element = CheckElement(L, *reader.message, field, 3);
    return Protected(L, [&] {
        if (!element.exists) {
            lua_pushnil(L);
        } else {
            PushScalar(L, *reader.message, field, element.index, kTableStyle);
        }
        return 1;
    });
}

// _rmessage_message(reader, field [, index]): a reader of a nested message (an unset singular field
// reads as its empty message), or nil past the end of a repeated field.
int ReaderMessage(lua_State* L) {
    ReaderBox& reader = CheckReader(L, 1);
    const FieldDescriptor* field = CheckField(L, reader.message->GetDescriptor(), 2);
    CheckKind(L, field, IsMessageField(field), "a message field");
    const Element element = CheckElement(L, *reader.message, field, 3);
    if (!element.exists) {
        lua_pushnil(L);
        return 1;
    }
    return Protected(L, [&] {
        const Message& nested = SubMessage(*reader.message, field, element.index);
        ReaderBox* child = NewBox<ReaderBox>(L, kReaderType);
        child->root = reader.root;
        child->message = &nested;
        return 1;
    });
}

// _rmessage_size(reader, field): the element count of a repeated field; 1 or 0 for a singular field
// (whether it is set).
int ReaderSize(lua_State* L) {
    ReaderBox& reader = CheckReader(L, 1);
    const FieldDescriptor* field = CheckField(L, reader.message->GetDescriptor(), 2);
    const Reflection* reflection = reader.message->GetReflection();
    lua_pushinteger(L, field->is_repeated() ? reflection->FieldSize(*reader.message, field)
                                            : (reflection->HasField(*reader.message, field) ? 1 : 0));
    return 1;
}

int ReaderDelete(lua_State* L) {
    return ReleaseBox<ReaderBox>(L, kReaderType);
}

// ---- writers ----

WriterBox* NewWriter(lua_State* L, const std::shared_ptr<ProtobufEnv>& env,
                     std::shared_ptr<ProtobufWriter> writer) {
    WriterBox* box = NewBox<WriterBox>(L, kWriterType);
    box->env = env;
    box->buffers = static_cast<StateBox*>(lua_touserdata(L, lua_upvalueindex(1)))->buffers;
    box->writer = std::move(writer);
    return box;
}

// _wmessage_new(env, type): a writer of a new message, or nil (see _last_error).
int WriterNew(lua_State* L) {
    EnvBox& box = CheckEnv(L, 1);
    const std::string_view typeName = CheckText(L, 2);
    return Protected(L, [&] {
        const gp::Descriptor* type = FindType(*box.env, typeName);
        if (type == nullptr) {
            lua_pushnil(L);
            return 1;
        }
        NewWriter(L, box.env, std::make_shared<ProtobufWriter>(type));
        return 1;
    });
}

// _wmessage_int(writer, field, integer): sets (or appends to) an integer, bool or enum field. A
// boolean is taken as 1 or 0.
int WriterInt(lua_State* L) {
    WriterBox& writer = CheckWriter(L, 1);
    const FieldDescriptor* field = CheckField(L, writer.writer->Type(), 2);
    const lua_Integer value = lua_isboolean(L, 3) ? lua_toboolean(L, 3) : luaL_checkinteger(L, 3);
    return Protected(L, [&] {
        writer.writer->SetInteger(field, value);
        return 0;
    });
}

// _wmessage_real(writer, field, number): sets (or appends to) a double or float field.
int WriterReal(lua_State* L) {
    WriterBox& writer = CheckWriter(L, 1);
    const FieldDescriptor* field = CheckField(L, writer.writer->Type(), 2);
    const lua_Number value = luaL_checknumber(L, 3);
    return Protected(L, [&] {
        writer.writer->SetReal(field, value);
        return 0;
    });
}

// _wmessage_string(writer, field, string): sets (or appends to) a string or bytes field, or an enum
// field by value name.
int WriterString(lua_State* L) {
    WriterBox& writer = CheckWriter(L, 1);
    const FieldDescriptor* field = CheckField(L, writer.writer->Type(), 2);
    const std::string_view value = CheckText(L, 3);
    return Protected(L, [&] {
        writer.writer->SetString(field, value);
        return 0;
    });
}

// _wmessage_message(writer, field): the writer of a nested message (singular: the same one each time;
// repeated: a new element).
int WriterMessage(lua_State* L) {
    WriterBox& writer = CheckWriter(L, 1);
    const FieldDescriptor* field = CheckField(L, writer.writer->Type(), 2);
    CheckKind(L, field, IsMessageField(field), "a message field");
    return Protected(L, [&] {
        NewWriter(L, writer.env, writer.writer->AddMessage(field));
        return 1;
    });
}

// _wmessage_buffer(writer): a pointer to the encoded message and its length. The pointer is valid as
// a data argument until the next _wmessage_buffer on this writer or its deletion.
int WriterBuffer(lua_State* L) {
    WriterBox& writer = CheckWriter(L, 1);
    return Protected(L, [&] {
        writer.WithdrawBuffer();
        writer.buffer = writer.writer->Serialize();
        writer.buffers->sizes[writer.buffer.data()] = writer.buffer.size();
        writer.bufferHandedOut = true;
        lua_pushlightuserdata(L, writer.buffer.data());
        lua_pushinteger(L, static_cast<lua_Integer>(writer.buffer.size()));
        return 2;
    });
}

// _wmessage_buffer_string(writer): the encoded message as a string.
int WriterBufferString(lua_State* L) {
    WriterBox& writer = CheckWriter(L, 1);
    return Protected(L, [&] {
        const std::string bytes = writer.writer->Serialize();
        lua_pushlstring(L, bytes.data(), bytes.size());
        return 1;
    });
}

int WriterDelete(lua_State* L) {
    return ReleaseBox<WriterBox>(L, kWriterType);
}

// ---- patterns ----

// _pattern_new(env, type, fields): a pattern (see ProtobufPattern.h), or nil (see _last_error).
int PatternNew(lua_State* L) {
    EnvBox& box = CheckEnv(L, 1);
    const std::string_view typeName = CheckText(L, 2);
    const std::string_view fields = CheckText(L, 3);
    return Protected(L, [&] {
        ProtobufEnv& env = *box.env;
        const gp::Descriptor* type = FindType(env, typeName);
        std::unique_ptr<ProtobufPattern> pattern;
        if (type != nullptr) {
            try {
                pattern = std::make_unique<ProtobufPattern>(type, fields);
            } catch (const PatternError& e) {
                env.SetLastError(e.what());
            }
        }
        if (!pattern) {
            lua_pushnil(L);
            return 1;
        }
        PatternBox* created = NewBox<PatternBox>(L, kPatternType);
        created->env = box.env;
        created->pattern = std::move(pattern);
        return 1;
    });
}

// _pattern_size(format): the record size of a value format.
int PatternSize(lua_State* L) {
    const std::string_view format = CheckText(L, 1);
    return Protected(L, [&] {
        lua_pushinteger(L, static_cast<lua_Integer>(ProtobufPattern::FormatSize(format)));
        return 1;
    });
}

void CheckPatternCall(const ProtobufPattern& pattern, std::string_view format, lua_Integer size) {
    pattern.CheckFormat(format);
    if (size < 0 || static_cast<size_t>(size) != ProtobufPattern::FormatSize(format)) {
        throw ScriptError("the pattern size does not match its format");
    }
}

[[noreturn]] void WrongValue(const FieldDescriptor* field, const char* expected, lua_State* L, int index) {
    throw ScriptError("field " + field->name() + " expects " + expected + ", got " + luaL_typename(L, index));
}

// Adds the Lua value at `index` to `field` of `writer`, as value format character `kind` says.
void PackValue(lua_State* L, ProtobufWriter& writer, const FieldDescriptor* field, char kind, int index) {
    switch (kind) {
        case 'i':
        case 'd':
        case 'b':
            if (lua_isboolean(L, index)) {
                writer.SetInteger(field, lua_toboolean(L, index));
            } else if (lua_isinteger(L, index)) {
                writer.SetInteger(field, lua_tointeger(L, index));
            } else {
                int isInteger = 0;
                const lua_Integer value = lua_tointegerx(L, index, &isInteger);
                if (!isInteger) {
                    WrongValue(field, "an integer", L, index);
                }
                writer.SetInteger(field, value);
            }
            return;
        case 'r':
            if (!lua_isnumber(L, index)) {
                WrongValue(field, "a number", L, index);
            }
            writer.SetReal(field, lua_tonumber(L, index));
            return;
        case 's':
        case 'm': {
            if (lua_type(L, index) != LUA_TSTRING) {
                WrongValue(field, "a string", L, index);
            }
            size_t size = 0;
            const char* text = lua_tolstring(L, index, &size);
            if (kind == 'm') {
                writer.SetMessageBytes(field, {text, size});
            } else {
                writer.SetString(field, {text, size});
            }
            return;
        }
        default:
            break;
    }
}

// _pattern_pack(pattern, format, size, values...): the encoded message; a nil value leaves its field
// unset, a repeated field takes an array table.
int PatternPack(lua_State* L) {
    PatternBox& box = CheckPattern(L, 1);
    const std::string_view format = CheckText(L, 2);
    const lua_Integer size = luaL_checkinteger(L, 3);
    const int top = lua_gettop(L);
    return Protected(L, [&] {
        const ProtobufPattern& pattern = *box.pattern;
        CheckPatternCall(pattern, format, size);
        ProtobufWriter writer(pattern.Type());
        for (size_t i = 0; i < pattern.Fields().size(); ++i) {
            const int index = 4 + static_cast<int>(i);
            if (index > top || lua_isnil(L, index)) {
                continue;
            }
            const FieldDescriptor* field = pattern.Fields()[i];
            const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
            if (!field->is_repeated()) {
                PackValue(L, writer, field, kind, index);
                continue;
            }
            if (!lua_istable(L, index)) {
                WrongValue(field, "an array table", L, index);
            }
            if (!lua_checkstack(L, 2)) {
                throw ScriptError("script stack full");
            }
            const lua_Unsigned length = lua_rawlen(L, index);
            for (lua_Unsigned element = 1; element <= length; ++element) {
                lua_rawgeti(L, index, static_cast<lua_Integer>(element));
                PackValue(L, writer, field, kind, lua_gettop(L));
                lua_pop(L, 1);
            }
        }
        const std::string bytes = writer.Serialize();
        lua_pushlstring(L, bytes.data(), bytes.size());
        return 1;
    });
}

// Pushes one value of `field` as value format character `kind` says.
void UnpackValue(lua_State* L, const Message& message, const FieldDescriptor* field, char kind, int index) {
    if (kind == 'm') {
        PushMessageBytes(L, message, field, index);
        return;
    }
    // 'i' and 'd' read enums by number and bools as 0/1; 's' reads enums by name; 'b' gives a boolean.
    PushScalar(L, message, field, index, Style{kind == 'b', kind == 's'});
}

// _pattern_unpack(pattern, format, size, data): the values of the pattern's fields in order (unset
// fields give their defaults, repeated fields an array table), or nil for malformed data.
int PatternUnpack(lua_State* L) {
    PatternBox& box = CheckPattern(L, 1);
    const std::string_view format = CheckText(L, 2);
    const lua_Integer size = luaL_checkinteger(L, 3);
    const std::string_view data = CheckData(L, 4);
    return Protected(L, [&] {
        const ProtobufPattern& pattern = *box.pattern;
        CheckPatternCall(pattern, format, size);
        const std::unique_ptr<Message> message = Parse(*box.env, pattern.Type(), data);
        if (!message) {
            lua_pushnil(L);
            return 1;
        }
        const int count = static_cast<int>(pattern.Fields().size());
        if (!lua_checkstack(L, count + 2)) {
            throw ScriptError("script stack full");
        }
        for (int i = 0; i < count; ++i) {
            const FieldDescriptor* field = pattern.Fields()[static_cast<size_t>(i)];
            const char kind =
                static_cast<char>(std::tolower(static_cast<unsigned char>(format[static_cast<size_t>(i)])));
            if (!field->is_repeated()) {
                UnpackValue(L, *message, field, kind, -1);
                continue;
            }
            const int elements = message->GetReflection()->FieldSize(*message, field);
            lua_createtable(L, elements, 0);
            for (int element = 0; element < elements; ++element) {
                UnpackValue(L, *message, field, kind, element);
                lua_rawseti(L, -2, element + 1);
            }
        }
        return count;
    });
}

int PatternDelete(lua_State* L) {
    return ReleaseBox<PatternBox>(L, kPatternType);
}

// ---- decoding into a table ----

// Pushes one value of `field` for _decode: nested messages become whatever the callback returns for
// (type name, encoded bytes).
void PushDecoded(lua_State* L, const Message& message, const FieldDescriptor* field, int index,
                 int callback) {
    if (!IsMessageField(field)) {
        PushScalar(L, message, field, index, kTableStyle);
        return;
    }
    const std::string& typeName = field->message_type()->full_name();
    const std::string bytes = SubMessage(message, field, index).SerializePartialAsString();
    lua_pushvalue(L, callback);
    lua_pushlstring(L, typeName.data(), typeName.size());
    lua_pushlstring(L, bytes.data(), bytes.size());
    // A failing callback must not jump over this frame; its error is raised once everything unwound.
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
        throw PendingLuaError{};
    }
}

// _decode(env, callback, table, type, data): stores every field present in the data into the table
// (repeated fields as arrays, enums by name, bools as booleans, nested messages as callback results);
// true, or false for an unknown type or malformed data (see _last_error).
int DecodeMessage(lua_State* L) {
    EnvBox& box = CheckEnv(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    luaL_checktype(L, 3, LUA_TTABLE);
    const std::string_view typeName = CheckText(L, 4);
    const std::string_view data = CheckData(L, 5);
    return Protected(L, [&] {
        ProtobufEnv& env = *box.env;
        const gp::Descriptor* type = FindType(env, typeName);
        const std::unique_ptr<Message> message = type != nullptr ? Parse(env, type, data) : nullptr;
        if (!message) {
            lua_pushboolean(L, 0);
            return 1;
        }
        const Reflection* reflection = message->GetReflection();
        std::vector<const FieldDescriptor*> fields;
        reflection->ListFields(*message, &fields);
        if (!lua_checkstack(L, 8)) {
            throw ScriptError("script stack full");
        }
        for (const FieldDescriptor* field : fields) {
            lua_pushlstring(L, field->name().data(), field->name().size());
            if (field->is_repeated()) {
                const int count = reflection->FieldSize(*message, field);
                lua_createtable(L, count, 0);
                for (int i = 0; i < count; ++i) {
                    PushDecoded(L, *message, field, i, 2);
                    lua_rawseti(L, -2, i + 1);
                }
            } else {
                PushDecoded(L, *message, field, -1, 2);
            }
            lua_rawset(L, 3);
        }
        lua_pushboolean(L, 1);
        return 1;
    });
}

// ---- lifetime helpers ----

// _gc([env]): an object that deletes the environment, and every pattern and reader added to it, when
// it is collected.
int GcNew(lua_State* L) {
    const bool hasEnv = !lua_isnoneornil(L, 1);
    if (hasEnv) {
        luaL_checkudata(L, 1, kEnvType);
    }
    // A collector object has no payload of its own (its user value lists what to delete), so Lua frees
    // all of it even when it is never finalized.
    lua_newuserdatauv(L, 0, 1);
    luaL_setmetatable(L, kGcType);
    lua_createtable(L, 4, 0);
    if (hasEnv) {
        lua_pushvalue(L, 1);
        lua_rawseti(L, -2, 1);
    }
    lua_setiuservalue(L, -2, 1);
    return 1;
}

int GcAdd(lua_State* L, const char* type) {
    luaL_checkudata(L, 1, kGcType);
    luaL_checkudata(L, 2, type);
    lua_getiuservalue(L, 1, 1);
    lua_pushvalue(L, 2);
    lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
    return 0;
}

// _add_pattern(gc, pattern) / _add_rmessage(gc, reader): deletes the handle when gc is collected.
int GcAddPattern(lua_State* L) {
    return GcAdd(L, kPatternType);
}
int GcAddReader(lua_State* L) {
    return GcAdd(L, kReaderType);
}

int GcCollect(lua_State* L) {
    if (lua_getiuservalue(L, 1, 1) != LUA_TTABLE) {
        return 0;
    }
    const lua_Unsigned count = lua_rawlen(L, -1);
    for (lua_Unsigned i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, static_cast<lua_Integer>(i));
        if (auto* env = static_cast<EnvBox*>(luaL_testudata(L, -1, kEnvType))) {
            env->Release();
        } else if (auto* pattern = static_cast<PatternBox*>(luaL_testudata(L, -1, kPatternType))) {
            pattern->Release();
        } else if (auto* reader = static_cast<ReaderBox*>(luaL_testudata(L, -1, kReaderType))) {
            reader->Release();
        }
        lua_pop(L, 1);
    }
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"_env_new", EnvNew},
    {"_env_register", EnvRegister},
    {"_env_type", EnvType},
    {"_env_enum_id", EnvEnumId},
    {"_last_error", LastError},
    {"_rmessage_new", ReaderNew},
    {"_rmessage_delete", ReaderDelete},
    {"_rmessage_int", ReaderInt},
    {"_rmessage_real", ReaderReal},
    {"_rmessage_string", ReaderString},
    {"_rmessage_message", ReaderMessage},
    {"_rmessage_size", ReaderSize},
    {"_wmessage_new", WriterNew},
    {"_wmessage_delete", WriterDelete},
    {"_wmessage_int", WriterInt},
    {"_wmessage_real", WriterReal},
    {"_wmessage_string", WriterString},
    {"_wmessage_message", WriterMessage},
    {"_wmessage_buffer", WriterBuffer},
    {"_wmessage_buffer_string", WriterBufferString},
    {"_pattern_new", PatternNew},
    {"_pattern_delete", PatternDelete},
    {"_pattern_size", PatternSize},
    {"_pattern_pack", PatternPack},
    {"_pattern_unpack", PatternUnpack},
    {"_decode", DecodeMessage},
    {"_gc", GcNew},
    {"_add_pattern", GcAddPattern},
    {"_add_rmessage", GcAddReader},
    {nullptr, nullptr},
};

void DefineHandle(lua_State* L, const char* type, lua_CFunction gc) {
    luaL_newmetatable(L, type);
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    // Handles are opaque: scripts cannot read or replace their metatable.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

}  // namespace

}  // namespace engine::script::modules::protobuf

extern "C" int luaopen_protobuf_c(lua_State* L) {
    using namespace engine::script::modules::protobuf;
    return engine::script::modules::Protected(L, [&] {
        engine::script::modules::ClosingGuard::Install(L);
        DefineHandle(L, kStateType, [](lua_State* S) { return ReleaseBox<StateBox>(S, kStateType); });
        DefineHandle(L, kEnvType, [](lua_State* S) { return ReleaseBox<EnvBox>(S, kEnvType); });
        DefineHandle(L, kReaderType, ReaderDelete);
        DefineHandle(L, kWriterType, WriterDelete);
        DefineHandle(L, kPatternType, PatternDelete);
        DefineHandle(L, kGcType, GcCollect);
        lua_createtable(L, 0, 32);
        NewBox<StateBox>(L, kStateType)->buffers = std::make_shared<BufferRegistry>();
        luaL_setfuncs(L, kFunctions, 1);
        return 1;
    });
}
