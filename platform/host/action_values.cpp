/*
 * Builds tagged values, finds them by key and turns them into text for traces. A value's type
 * decides which of its other fields mean anything, so the makers set type and payload together and
 * the typed readers check the type before they touch the payload. Objects, lists and references
 * sit behind shared pointers, which the describe overloads follow recursively down to plain
 * values. Lookups return pointers to stored data, or null when nothing matches.
 */
#include "action_values.h"

#include "vocabulary.h"

#include <charconv>
#include <cstdio>

namespace zentavo::host {

Value Value::ofInteger(int32_t value) {
    Value v;
    v.type = typeInteger;
    v.integer = value;
    return v;
}

Value Value::ofFloat(double value) {
    Value v;
    v.type = typeFloat;
    v.number = value;
    return v;
}

Value Value::ofBoolean(bool value) {
    Value v;
    v.type = typeBoolean;
    v.boolean = value;
    return v;
}

Value Value::ofString(std::string value) {
    Value v;
    v.type = typeChar;
    v.text = std::move(value);
    return v;
}

Value Value::ofEnumerated(OSType type, OSType value) {
    Value v;
    v.type = typeEnumerated;
    v.classID = type;
    v.enumValue = value;
    return v;
}

Value Value::ofClass(OSType classID) {
    Value v;
    v.type = typeType;
    v.classID = classID;
    return v;
}

// The class stays on the Value itself, not among the descriptor's entries, so describe prints it
// ahead of the inner descriptor.
Value Value::ofObject(OSType classID, Descriptor value) {
    Value v;
    v.type = typeObject;
    v.classID = classID;
    v.object = std::make_shared<const Descriptor>(std::move(value));
    return v;
}

Value Value::ofList(List value) {
    Value v;
    v.type = typeValueList;
    v.list = std::make_shared<const List>(std::move(value));
    return v;
}

Value Value::ofReference(Reference value) {
    Value v;
    v.type = typeObjectSpecifier;
    v.reference = std::make_shared<const Reference>(std::move(value));
    return v;
}

// The path goes into the same field as a string's text; only the type tells the two apart, so
// stringOf answers nothing for an alias.
Value Value::ofAlias(std::string path) {
    Value v;
    v.type = typeAlias;
    v.text = std::move(path);
    return v;
}

// A linear search. The result points into entries, so a later put that adds a key may move the
// storage and leave the pointer dangling.
const Value* Descriptor::find(DescriptorKeyID key) const {
    for (const auto& [entryKey, value] : entries)
        if (entryKey == key)
            return &value;
    return nullptr;
}

const Value* Descriptor::find(DescriptorKeyID key, DescriptorTypeID type) const {
    const Value* value = find(key);
    return value && value->type == type ? value : nullptr;
}

// Keeps keys unique: putting A, B and then A again leaves the order A, B, with A holding the new
// value, which may be of another type.
void Descriptor::put(DescriptorKeyID key, Value value) {
    for (auto& [entryKey, entry] : entries)
        if (entryKey == key) {
            entry = std::move(value);
            return;
        }
    entries.emplace_back(key, std::move(value));
}

// The optional keeps a stored false apart from a missing key. A null descriptor reads like one
// without the key.
std::optional<bool> booleanOf(const Descriptor* descriptor, DescriptorKeyID key) {
    const Value* value = descriptor ? descriptor->find(key, typeBoolean) : nullptr;
    return value ? std::optional<bool>(value->boolean) : std::nullopt;
}

std::optional<int32_t> integerOf(const Descriptor* descriptor, DescriptorKeyID key) {
    const Value* value = descriptor ? descriptor->find(key, typeInteger) : nullptr;
    return value ? std::optional<int32_t>(value->integer) : std::nullopt;
}

std::optional<double> floatOf(const Descriptor* descriptor, DescriptorKeyID key) {
    const Value* value = descriptor ? descriptor->find(key) : nullptr;
    if (value && value->type == typeFloat)
        return value->number;
    // Integers are accepted too, so a stored 72 reads as 72.0; every int32_t fits a double
    // exactly. This is why the lookup above is the untyped find, as the typed one would turn the
    // integer away.
    if (value && value->type == typeInteger)
        return value->integer;
    return std::nullopt;
}

std::optional<std::string> stringOf(const Descriptor* descriptor, DescriptorKeyID key) {
    const Value* value = descriptor ? descriptor->find(key, typeChar) : nullptr;
    return value ? std::optional<std::string>(value->text) : std::nullopt;
}

// The reference is borrowed from the value's shared pointer, so it must not be used after the last
// value holding it is gone.
const Reference* referenceOf(const Descriptor* descriptor, DescriptorKeyID key) {
    const Value* value = descriptor ? descriptor->find(key, typeObjectSpecifier) : nullptr;
    return value ? value->reference.get() : nullptr;
}

const Reference* targetOf(const Descriptor* descriptor) {
    if (const Reference* reference = referenceOf(descriptor, fourCC("null")))
        return reference;
    // Only the first item counts: a list that starts with another type gives null even if a
    // reference follows. The empty check has to come before the item is read.
    const Value* list = descriptor ? descriptor->find(fourCC("null"), typeValueList) : nullptr;
    if (list && !list->list->items.empty() && list->list->items[0].type == typeObjectSpecifier)
        return list->list->items[0].reference.get();
    return nullptr;
}

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // The backslash is escaped along with the quote so that the end of the text stays
        // recognizable: a"b becomes "a\"b".
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string floatText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // to_chars writes the shortest text that reads back as the same double, so 2.0 arrives as "2"
    // and gains ".0" to set it apart from an integer. Texts such as 1e+30, inf and nan contain an
    // e or an n and stay as they are.
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

std::string describeElement(const ReferenceElement& element) {
    const std::string desired = describeId(element.desiredClass);
    switch (element.form) {
    case formEnumerated:
        return "enum(" + desired + ", " + describeId(element.key) + ", " +
               describeId(element.enumValue) + ")";
    case formProperty:
        return "prop(" + desired + ", " + describeId(element.key) + ")";
    case formIndex:
        return "index(" + desired + ", " + std::to_string(element.index) + ")";
    case formOffset:
        return "offset(" + desired + ", " + std::to_string(element.offset) + ")";
    case formName:
        return "name(" + desired + ", " + quoted(element.name) + ")";
    // formClass has no case of its own and lands here, as does any form not listed above.
    default:
        return "class(" + desired + ")";
    }
}

} // namespace

std::string describeId(OSType id) {
    if (isPrintableCode(id)) {
        std::string code = "'";
        // Takes the highest byte first, so 0x6E756C6C reads 'null'.
        for (int shift = 24; shift >= 0; shift -= 8)
            code += char((id >> shift) & 0xFF);
        return code + "'";
    }
    if (const auto word = stringIdOf(id))
        return quoted(*word);
    char buffer[16];
    // Padded to eight digits, so 5 prints as 0x00000005; those ten characters and the terminator
    // fit the buffer.
    std::snprintf(buffer, sizeof buffer, "0x%08X", unsigned(id));
    return buffer;
}

std::string describe(const Reference& reference) {
    std::string text = "ref(";
    for (size_t i = 0; i < reference.elements.size(); ++i)
        text += (i ? " / " : "") + describeElement(reference.elements[i]);
    return text + ")";
}

// Follows the pointer that the type promises without testing it, so object, list and reference
// values must come from their makers, which set it.
std::string describe(const Value& value) {
    switch (value.type) {
    case typeInteger:
        return std::to_string(value.integer);
    case typeFloat:
        return floatText(value.number);
    case typeBoolean:
        return value.boolean ? "true" : "false";
    case typeChar:
        return quoted(value.text);
    case typeEnumerated:
        return "enum(" + describeId(value.classID) + ", " + describeId(value.enumValue) + ")";
    case typeType:
        return "class(" + describeId(value.classID) + ")";
    case typeObject:
        return "obj(" + describeId(value.classID) + " " + describe(*value.object) + ")";
    case typeValueList: {
        std::string text = "[";
        for (size_t i = 0; i < value.list->items.size(); ++i)
            text += (i ? ", " : "") + describe(value.list->items[i]);
        return text + "]";
    }
    case typeObjectSpecifier:
        return describe(*value.reference);
    case typeAlias:
        return "alias(" + quoted(value.text) + ")";
    default:
        return "?";
    }
}

// Entries print in stored order, so equal keys put in a different order give different text.
std::string describe(const Descriptor& descriptor) {
    std::string text = "{";
    for (size_t i = 0; i < descriptor.entries.size(); ++i)
        text += (i ? ", " : "") + describeId(descriptor.entries[i].first) + ": " +
                describe(descriptor.entries[i].second);
    return text + "}";
}

} // namespace zentavo::host
