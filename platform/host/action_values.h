// The host's action values: descriptors (keyed values in the order put),
// references (chains of elements, object first, containers after) and lists.
// Inner values are shared and never changed once made, so copying a
// descriptor is cheap and a plug-in's later Put never reaches a copy.
#pragma once

#include "sdk/actions.h"
#include "sdk/result_codes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zentavo::host {

struct Descriptor;
struct Reference;
struct List;

struct Value {
    DescriptorTypeID type = typeInteger;
    int32_t integer = 0;
    double number = 0;
    bool boolean = false;
    std::string text;            // string; alias: the path
    OSType classID = 0;          // object and class: the class; enumerated: the type
    OSType enumValue = 0;        // enumerated: the value
    std::shared_ptr<const Descriptor> object;
    std::shared_ptr<const List> list;
    std::shared_ptr<const Reference> reference;

    static Value ofInteger(int32_t value);
    static Value ofFloat(double value);
    static Value ofBoolean(bool value);
    static Value ofString(std::string value);
    static Value ofEnumerated(OSType type, OSType value);
    static Value ofClass(OSType classID);
    static Value ofObject(OSType classID, Descriptor value);
    static Value ofList(List value);
    static Value ofReference(Reference value);
    static Value ofAlias(std::string path);
};

struct Descriptor {
    std::vector<std::pair<DescriptorKeyID, Value>> entries;

    const Value* find(DescriptorKeyID key) const;
    const Value* find(DescriptorKeyID key, DescriptorTypeID type) const;
    void put(DescriptorKeyID key, Value value);
};

struct List {
    std::vector<Value> items;
};

struct ReferenceElement {
    DescriptorFormID form = formClass;
    DescriptorClassID desiredClass = 0;
    OSType key = 0;       // property: the key; enumerated: the type
    OSType enumValue = 0; // enumerated: the value
    uint32_t index = 0;
    int32_t offset = 0;
    std::string name;
};

struct Reference {
    std::vector<ReferenceElement> elements; // the object first, then its containers
};

// Readers that answer nothing when the key is missing or of another type.
std::optional<bool> booleanOf(const Descriptor* descriptor, DescriptorKeyID key);
std::optional<int32_t> integerOf(const Descriptor* descriptor, DescriptorKeyID key);
std::optional<double> floatOf(const Descriptor* descriptor, DescriptorKeyID key);
std::optional<std::string> stringOf(const Descriptor* descriptor, DescriptorKeyID key);
const Reference* referenceOf(const Descriptor* descriptor, DescriptorKeyID key);
// The 'null' argument as a reference: a reference, or the first of a list of references.
const Reference* targetOf(const Descriptor* descriptor);

// Text of a descriptor for traces, in the notation
//   {'null': ref(enum('Lyr ', 'Ordn', 'Trgt')), 'Nm  ': "Layer 1", "smartObject": true}
// (codes in single quotes, string identifiers in double quotes).
std::string describeId(OSType id);
std::string describe(const Descriptor& descriptor);
std::string describe(const Value& value);
std::string describe(const Reference& reference);

} // namespace zentavo::host
