// Field lists and value formats of "protobuf.c" patterns.
#include "engine/script/modules/ProtobufPattern.h"

#include <cctype>
#include <string>

#include "engine/script/modules/ProtobufEnv.h"

namespace engine::script::modules::protobuf {

namespace gp = google::protobuf;

namespace {

// Exactly these four characters separate words, whatever the locale; other control characters
// become part of a word.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next whitespace-separated word of `text`, removed from it.
std::string_view NextWord(std::string_view& text) {
    // Skips leading blanks, then takes everything up to the next blank. From "  id %d" it returns
    // "id" and leaves " %d". An empty result means that only blanks, or nothing, remained. The
    // result points into the caller's buffer and copies nothing.
    size_t start = 0;
    while (start < text.size() && IsSpace(text[start])) {
        ++start;
    }
    size_t end = start;
    while (end < text.size() && !IsSpace(text[end])) {
        ++end;
    }
    const std::string_view word = text.substr(start, end - start);
    text.remove_prefix(end);
    return word;
}

// Repeated fields pair with 'a' alone, and that is settled before the kind of value is looked at,
// so %d on a repeated integer field is refused. Widths are not compared: 'd' and 'D' pass the same
// test.
bool SlotSuits(char slot, const gp::FieldDescriptor* field) {
    if (slot == 'a') {
        return field->is_repeated();
    }
    if (field->is_repeated()) {
        return false;
    }
    switch (slot) {
        case 'd':
        case 'D':
            return IsIntegerField(field);
        case 'F':
        case 'f':
            return IsRealField(field);
        case 's':
            return IsStringField(field) || IsMessageField(field) || IsEnumField(field);
        default:
            return false;
    }
}

// Expects a lower-case letter; CheckFormat folds the case and compares repetition itself. Unlike
// the %s slot, 's' here does not cover message fields, which need 'm'.
bool ValueSuits(char value, const gp::FieldDescriptor* field) {
    switch (value) {
        case 'i':
        case 'd':
        case 'b':
            return IsIntegerField(field);
        case 'r':
            return IsRealField(field);
        case 's':
            return IsStringField(field) || IsEnumField(field);
        case 'm':
            return IsMessageField(field);
        default:
            return false;
    }
}

}  // namespace

// Reads name and slot pairs until no name is left, so "id %d tags %a" stores id, then tags. The
// slot letter is only checked, not kept. The descriptors are held as plain pointers, so their
// owner must outlive the pattern.
ProtobufPattern::ProtobufPattern(const gp::Descriptor* type, std::string_view fields) : _type(type) {
    while (!fields.empty() && IsSpace(fields.front())) {
        fields.remove_prefix(1);
    }
    if (!fields.empty() && fields.front() == '@') {
        fields.remove_prefix(1);
    }
    for (;;) {
        const std::string_view name = NextWord(fields);
        // Running out of words is the normal end; an empty list gives a pattern without fields.
        if (name.empty()) {
            break;
        }
        const std::string_view slot = NextWord(fields);
        // A name at the very end of the list gets an empty slot word and is refused here too.
        if (slot.size() != 2 || slot[0] != '%') {
            throw PatternError("pattern of " + type->full_name() + ": expected %x after " +
                               std::string(name));
        }
        const gp::FieldDescriptor* field = type->FindFieldByName(std::string(name));
        if (field == nullptr) {
            throw PatternError("pattern of " + type->full_name() + ": unknown field " + std::string(name));
        }
        if (!SlotSuits(slot[1], field)) {
            throw PatternError("pattern of " + type->full_name() + ": " + std::string(slot) +
                               " does not suit field " + std::string(name));
        }
        _fields.push_back(field);
    }
}

void ProtobufPattern::CheckFormat(std::string_view format) const {
    // Comparing the lengths first keeps every _fields[i] below in range.
    if (format.size() != _fields.size()) {
        throw PatternError("pattern format '" + std::string(format) +
                           "' does not have one character per field");
    }
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // The case of the letter must agree with the field: 'I' passes for a repeated integer
        // field, 'i' does not. The cast is needed because std::isupper is undefined for negative
        // char values.
        const bool repeated = std::isupper(static_cast<unsigned char>(c)) != 0;
        const char value = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (repeated != _fields[i]->is_repeated() || !ValueSuits(value, _fields[i])) {
            throw PatternError("pattern format character '" + std::string(1, c) + "' does not suit field " +
                               _fields[i]->name());
        }
    }
}

size_t ProtobufPattern::FormatSize(std::string_view format) {
    // Sizes are summed without padding: "idS" gives 4 + 8 + 16 = 28.
    size_t size = 0;
    for (const char c : format) {
        switch (c) {
            case 'i':
            case 'b':
                size += 4;
                break;
            case 'd':
            case 'r':
                size += 8;
                break;
            case 's':
            case 'm':
            case 'I':
            case 'B':
            case 'D':
            case 'R':
            case 'S':
            case 'M':
                size += 16;
                break;
            default:
                throw PatternError("invalid pattern format character '" + std::string(1, c) + "'");
        }
    }
    return size;
}

}  // namespace engine::script::modules::protobuf
