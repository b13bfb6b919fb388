// Field values of a message under construction, and their wire-format serialization.
#include "engine/script/modules/ProtobufWriter.h"

#include "engine/script/modules/ProtobufEnv.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <bit>

namespace engine::script::modules::protobuf {

namespace gp = google::protobuf;
using gp::FieldDescriptor;
using gp::internal::WireFormatLite;

namespace {

// The value as the field holds it: truncated to 32 bits (sign- or zero-extended back), or 0/1.
uint64_t NormaliseInteger(const FieldDescriptor* field, int64_t value) {
    // 4294967295 becomes -1 in an int32 field, held as 64 one bits, while -1 becomes 4294967295 in
    // a uint32 field. A bool given 256 becomes 1, since it is compared with zero rather than cut
    // to its low bits. WriteScalar and the zero test in Write rely on this form.
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
        case FieldDescriptor::CPPTYPE_ENUM:
            return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
        case FieldDescriptor::CPPTYPE_UINT32:
            return static_cast<uint32_t>(value);
        case FieldDescriptor::CPPTYPE_BOOL:
            return value != 0 ? 1 : 0;
        default:
            return static_cast<uint64_t>(value);
    }
}

WireFormatLite::WireType WireTypeOf(const FieldDescriptor* field) {
    // The descriptor's type and the wire-format library's FieldType use the same numbering, which
    // is what makes the cast valid.
    return WireFormatLite::WireTypeForFieldType(static_cast<WireFormatLite::FieldType>(field->type()));
}

// One scalar without its tag.
void WriteScalar(gp::io::CodedOutputStream& out, const FieldDescriptor* field, uint64_t value) {
    switch (field->type()) {
        case FieldDescriptor::TYPE_INT32:
        case FieldDescriptor::TYPE_INT64:
        case FieldDescriptor::TYPE_UINT64:
        case FieldDescriptor::TYPE_ENUM:
            // Negative int32 and enum values are sign-extended to ten bytes, as the format requires.
            out.WriteVarint64(value);
            break;
        case FieldDescriptor::TYPE_UINT32:
        case FieldDescriptor::TYPE_BOOL:
            // The stored value already fits in 32 bits, so the cast loses nothing.
            out.WriteVarint32(static_cast<uint32_t>(value));
            break;
        case FieldDescriptor::TYPE_SINT32:
            // ZigZag keeps small negative numbers short: -1 is written as 1 and 1 as 2, one byte
            // each, where a plain int32 of -1 takes ten.
            out.WriteVarint32(WireFormatLite::ZigZagEncode32(static_cast<int32_t>(value)));
            break;
        case FieldDescriptor::TYPE_SINT64:
            out.WriteVarint64(WireFormatLite::ZigZagEncode64(static_cast<int64_t>(value)));
            break;
        case FieldDescriptor::TYPE_FIXED32:
        case FieldDescriptor::TYPE_SFIXED32:
        case FieldDescriptor::TYPE_FLOAT:
            // Floats arrive as their bit pattern in the low half, and a negative sfixed32 loses
            // only its sign extension in the cast.
            out.WriteLittleEndian32(static_cast<uint32_t>(value));
            break;
        case FieldDescriptor::TYPE_FIXED64:
        case FieldDescriptor::TYPE_SFIXED64:
        case FieldDescriptor::TYPE_DOUBLE:
            out.WriteLittleEndian64(value);
            break;
        default:
            break;
    }
}

void WriteTag(gp::io::CodedOutputStream& out, const FieldDescriptor* field, WireFormatLite::WireType type) {
    // The tag is the field number shifted left by three bits, plus the wire type: field 1,
    // length-delimited, gives 8 + 2 = 10.
    out.WriteTag(WireFormatLite::MakeTag(field->number(), type));
}

void WriteDelimited(gp::io::CodedOutputStream& out, const FieldDescriptor* field, std::string_view bytes) {
    // The order is fixed: tag, byte count, then the bytes. A reader needs the count to find the
    // end, so the contents must be complete before this is called.
    WriteTag(out, field, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
    out.WriteVarint32(static_cast<uint32_t>(bytes.size()));
    out.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

ProtobufWriter::ProtobufWriter(const gp::Descriptor* type) : _type(type) {}

void ProtobufWriter::CheckField(const FieldDescriptor* field) const {
    // Descriptors are compared by address, so a field of an equally named type from another
    // descriptor pool is refused as well.
    if (field == nullptr || field->containing_type() != _type) {
        throw WriteError("field does not belong to message type " + _type->full_name());
    }
}

ProtobufWriter::Entry* ProtobufWriter::Find(const FieldDescriptor* field) {
    // A linear search is enough because Assign keeps at most one entry per field.
    for (Entry& entry : _entries) {
        if (entry.field == field) {
            return &entry;
        }
    }
    return nullptr;
}

ProtobufWriter::Entry& ProtobufWriter::Assign(const FieldDescriptor* field) {
    // Setting one member of a oneof drops the entries of its siblings. real_containing_oneof
    // leaves out the synthetic oneof behind a proto3 optional field. The erasure must come before
    // Find, since it moves entries and would leave a found pointer aimed at the wrong one.
    if (const gp::OneofDescriptor* oneof = field->real_containing_oneof()) {
        std::erase_if(_entries, [&](const Entry& entry) {
            return entry.field != field && entry.field->real_containing_oneof() == oneof;
        });
    }
    Entry* entry = Find(field);
    if (entry == nullptr) {
        // Adding an entry may move the others, so the returned reference is good only until
        // _entries changes again. The setters use it at once.
        entry = &_entries.emplace_back(Entry{field, {}, {}, {}});
    } else if (!field->is_repeated()) {
        // A singular field keeps just its latest value, whichever of the three lists held the old
        // one. A repeated field skips this and grows.
        entry->scalars.clear();
        entry->strings.clear();
        entry->messages.clear();
    }
    return *entry;
}

void ProtobufWriter::SetInteger(const FieldDescriptor* field, int64_t value) {
    CheckField(field);
    // The checks come before Assign, so a refused value leaves the earlier value and the other
    // oneof members untouched.
    if (!IsIntegerField(field)) {
        throw WriteError("field " + field->name() + " does not take an integer");
    }
    Assign(field).scalars.push_back(NormaliseInteger(field, value));
}

void ProtobufWriter::SetReal(const FieldDescriptor* field, double value) {
    CheckField(field);
    uint64_t bits = 0;
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE) {
        // Reals share the scalars list with integers by storing their bits. Negative zero has its
        // sign bit set, so the zero test in Write does not drop it.
        bits = std::bit_cast<uint64_t>(value);
    } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT) {
        bits = std::bit_cast<uint32_t>(static_cast<float>(value));
    } else {
        throw WriteError("field " + field->name() + " does not take a real number");
    }
    Assign(field).scalars.push_back(bits);
}

void ProtobufWriter::SetString(const FieldDescriptor* field, std::string_view value) {
    CheckField(field);
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
        // The name is resolved here, so an unknown one fails at the call and the entry holds only
        // the number.
        const gp::EnumValueDescriptor* named = field->enum_type()->FindValueByName(std::string(value));
        if (named == nullptr) {
            throw WriteError("unknown value '" + std::string(value) + "' of enum " +
                             field->enum_type()->full_name());
        }
        Assign(field).scalars.push_back(NormaliseInteger(field, named->number()));
        return;
    }
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_STRING) {
        throw WriteError("field " + field->name() + " does not take a string");
    }
    Assign(field).strings.emplace_back(value);
}

std::shared_ptr<ProtobufWriter> ProtobufWriter::AddMessage(const FieldDescriptor* field) {
    CheckField(field);
    if (!IsMessageField(field)) {
        throw WriteError("field " + field->name() + " is not a message");
    }
    if (!field->is_repeated()) {
        Entry* existing = Find(field);
        // An entry set from encoded bytes has no writer to hand back. It falls through, and Assign
        // discards those bytes in favour of a new, empty writer.
        if (existing != nullptr && !existing->messages.empty() && existing->messages.front().writer) {
            return existing->messages.front().writer;
        }
    }
    auto writer = std::make_shared<ProtobufWriter>(field->message_type());
    // The parent and the caller share this writer, so values the caller sets later still appear
    // when the parent is serialized.
    Assign(field).messages.push_back(MessageItem{writer, {}});
    return writer;
}

void ProtobufWriter::SetMessageBytes(const FieldDescriptor* field, std::string_view encoded) {
    CheckField(field);
    if (!IsMessageField(field)) {
        throw WriteError("field " + field->name() + " is not a message");
    }
    Assign(field).messages.push_back(MessageItem{nullptr, std::string(encoded)});
}

void ProtobufWriter::Write(const Entry& entry, std::string& out) const {
    const FieldDescriptor* field = entry.field;
    // Fields without presence leave out their zero value.
    const bool skipZero = !field->is_repeated() && !field->has_presence();
    // The stream appends to `out`, after the fields written before. Its buffered bytes are settled
    // when `coded` is destroyed on return, so `out` must not be read earlier.
    gp::io::StringOutputStream stream(&out);
    gp::io::CodedOutputStream coded(&stream);
    if (!entry.scalars.empty()) {
        if (field->is_packed()) {
            std::string packed;
            {
                // The inner scope ends both streams before `packed` is used; until then the string
                // may still have unused buffer space at its end.
                gp::io::StringOutputStream packedStream(&packed);
                gp::io::CodedOutputStream packedCoded(&packedStream);
                for (const uint64_t value : entry.scalars) {
                    // Packed elements carry no tags of their own, and zeros among them are kept,
                    // as dropping one would shift the rest.
                    WriteScalar(packedCoded, field, value);
                }
            }
            WriteDelimited(coded, field, packed);
        } else {
            for (const uint64_t value : entry.scalars) {
                if (skipZero && value == 0) {
                    continue;
                }
                WriteTag(coded, field, WireTypeOf(field));
                WriteScalar(coded, field, value);
            }
        }
    }
    for (const std::string& text : entry.strings) {
        if (skipZero && text.empty()) {
            continue;
        }
        WriteDelimited(coded, field, text);
    }
    for (const MessageItem& item : entry.messages) {
        // A nested writer is serialized at this moment, recursively, so its current content is
        // what goes out. An empty message is still written, with length zero.
        const std::string bytes = item.writer ? item.writer->Serialize() : item.bytes;
        // A group has no length; its start and end tags enclose the content.
        if (field->type() == FieldDescriptor::TYPE_GROUP) {
            WriteTag(coded, field, WireFormatLite::WIRETYPE_START_GROUP);
            coded.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
            WriteTag(coded, field, WireFormatLite::WIRETYPE_END_GROUP);
        } else {
            WriteDelimited(coded, field, bytes);
        }
    }
}

std::string ProtobufWriter::Serialize() const {
    std::vector<const Entry*> ordered;
    ordered.reserve(_entries.size());
    for (const Entry& entry : _entries) {
        ordered.push_back(&entry);
    }
    // Entries stand in the order they were first set. Sorting pointers gives field-number order
    // without changing the writer, and numbers are unique within a message, so ties cannot occur.
    std::sort(ordered.begin(), ordered.end(),
              [](const Entry* a, const Entry* b) { return a->field->number() < b->field->number(); });
    std::string out;
    for (const Entry* entry : ordered) {
        Write(*entry, out);
    }
    return out;
}

}  // namespace engine::script::modules::protobuf
