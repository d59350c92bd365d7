/*
 * Gives plug-ins function tables for descriptors, references, lists, event playing, handles,
 * aliases and shared strings. Each object handed out lives on the heap; its address serves as the
 * handle and sits in a registry for its type, where functions look it up before touching the
 * object. Getters of compound values hand out new objects, which the plug-in frees through the
 * matching suite. Calls that play, get, notify or suspend go on to ActionHost::current().
 * installActionSuites registers the tables, while handOut, takeBack and descriptorOf let the rest
 * of the host work with descriptor handles.
 */
#include "action_suites.h"

#include "action_host.h"
#include "host_suites.h"
#include "sdk/result_codes.h"
#include "vocabulary.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace zentavo::host {

namespace {

// Plug-ins get a raw pointer to these bytes from handleLock, so the vector must not be resized
// once its handle has been given out.
struct HandleBlock {
    std::vector<uint8_t> bytes;
};

// The count starts at 1 for the plug-in that made the string; zRelease deletes the object when it
// reaches 0.
struct ZString {
    std::string text;
    int references = 1;
};

// Owns the objects of one type that plug-ins hold. An object must come from `new`, because free()
// deletes it.
template <typename T> struct Registry {
    std::set<T*> live;

    T* add(T* object) {
        live.insert(object);
        return object;
    }
    // Compares addresses without dereferencing the handle, so null, or an address that isn't in
    // the set, gives null instead of a bad read.
    T* find(void* handle) const {
        const auto found = live.find(static_cast<T*>(handle));
        return found == live.end() ? nullptr : *found;
    }
    bool free(void* handle) {
        T* object = find(handle);
        if (!object)
            return false;
        // Erased before the delete, so a second free of the same handle finds nothing and returns
        // false.
        live.erase(object);
        delete object;
        return true;
    }
};

// One registry per type keeps a handle of one kind from being accepted as another: a list handle
// passed where a descriptor is expected isn't found in `descriptors`.
Registry<Descriptor> descriptors;
Registry<Reference> references;
Registry<List> lists;
Registry<HandleBlock> handles;
Registry<ZString> zstrings;

// These short lookups return null for an unknown handle, and their callers have to test for it
// before using the object.
Descriptor* D(PIActionDescriptor d) { return descriptors.find(d); }
Reference* R(PIActionReference r) { return references.find(r); }
List* L(PIActionList l) { return lists.find(l); }
HandleBlock* H(Handle h) { return handles.find(h); }

// Takes the reference by value, so passing an existing one copies it and the new handle is
// independent of the source. It stays registered until referenceFree.
PIActionReference handOutReference(Reference reference) {
    return reinterpret_cast<PIActionReference>(references.add(new Reference(std::move(reference))));
}
PIActionList handOutList(List list) {
    return reinterpret_cast<PIActionList>(lists.add(new List(std::move(list))));
}
// Adds a terminating zero byte before the handle goes out, so the text "abc" makes a block of 4
// bytes and handleGetSize reports 4.
Handle handOutHandle(const std::string& text) {
    auto* block = new HandleBlock{std::vector<uint8_t>(text.begin(), text.end())};
    block->bytes.push_back(0);
    return reinterpret_cast<Handle>(handles.add(block));
}
// Stops at the first zero byte or at the end of the block, because a plug-in can write to the
// bytes and may have overwritten the terminator.
std::string textOf(const HandleBlock& block) {
    return std::string(reinterpret_cast<const char*>(block.bytes.data()),
                       strnlen(reinterpret_cast<const char*>(block.bytes.data()), block.bytes.size()));
}

// Cuts text that is too long and still reports success: "Layer 12" with maxLength 6 becomes
// "Layer" and a zero byte. Callers that need the whole text ask for its length first. A maxLength
// of 0 is refused, since not even the terminator would fit.
SPErr copyString(const std::string& text, char* out, uint32_t maxLength) {
    if (!out || maxLength == 0)
        return kSPBadParameterError;
    const size_t length = std::min<size_t>(text.size(), maxLength - 1);
    std::memcpy(out, text.data(), length);
    out[length] = 0;
    return kSPNoError;
}

// --- values out of descriptors and lists ----------------------------------

SPErr typed(const Value* value, DescriptorTypeID type, const Value*& out) {
    // Tells a missing value from one of another type, and converts nothing: asking for a float
    // where an integer is stored gives kActionBadDescriptor. `out` is set on success alone and
    // points into the container, so it's good just until that container is changed or freed.
    if (!value)
        return kActionNoSuchProperty;
    if (value->type != type)
        return kActionBadDescriptor;
    out = value;
    return kSPNoError;
}

// An unknown handle is reported as a bad parameter, a known descriptor without the key as
// kActionNoSuchProperty.
SPErr entry(PIActionDescriptor d, DescriptorKeyID key, DescriptorTypeID type, const Value*& out) {
    const Descriptor* descriptor = D(d);
    return descriptor ? typed(descriptor->find(key), type, out) : kSPBadParameterError;
}

SPErr item(PIActionList l, uint32_t index, DescriptorTypeID type, const Value*& out) {
    const List* list = L(l);
    if (!list)
        return kSPBadParameterError;
    // An index past the end becomes a null value and so kActionNoSuchProperty, the same answer a
    // descriptor gives for a missing key.
    return typed(index < list->items.size() ? &list->items[index] : nullptr, type, out);
}

// The common path of the descriptor setters: the handle is checked here, so they only have to
// build the value and check their own arguments.
SPErr put(PIActionDescriptor d, DescriptorKeyID key, Value value) {
    Descriptor* descriptor = D(d);
    if (!descriptor)
        return kSPBadParameterError;
    descriptor->put(key, std::move(value));
    return kSPNoError;
}

// Lists grow at the end alone; the suite has no way to replace or insert an item.
SPErr append(PIActionList l, Value value) {
    List* list = L(l);
    if (!list)
        return kSPBadParameterError;
    list->items.push_back(std::move(value));
    return kSPNoError;
}

// Readers shared by descriptors (found by key) and lists (by index).
struct Out {
    // The comma expression stores the value and then yields 0, the success status; a null `out`
    // gives kSPBadParameterError. `v` isn't tested, because fromEntry and fromItem call a reader
    // only after the lookup succeeded.
    static SPErr integer(const Value* v, int32_t* out) { return out ? (*out = v->integer, 0) : kSPBadParameterError; }
    static SPErr number(const Value* v, double* out) { return out ? (*out = v->number, 0) : kSPBadParameterError; }
    static SPErr boolean(const Value* v, SPBoolean* out) { return out ? (*out = v->boolean, 0) : kSPBadParameterError; }
    // Counts bytes without the terminator, so "Layer" gives 5 and getString needs a buffer of 6 to
    // return it whole.
    static SPErr length(const Value* v, uint32_t* out) { return out ? (*out = uint32_t(v->text.size()), 0) : kSPBadParameterError; }
    // Hands out a copy: edits to it don't reach the list inside the descriptor until the plug-in
    // puts it back, and the plug-in has to free it.
    static SPErr list(const Value* v, PIActionList* out) { return out ? (*out = handOutList(*v->list), 0) : kSPBadParameterError; }
    // The class is optional and skipped when `type` is null, but `out` is required. The descriptor
    // handed out is a copy that the plug-in frees.
    static SPErr object(const Value* v, DescriptorClassID* type, PIActionDescriptor* out) {
        if (!out)
            return kSPBadParameterError;
        if (type)
            *type = v->classID;
        *out = handOut(*v->object);
        return kSPNoError;
    }
    // The enumeration's type is read from classID, the same field that holds an object's class;
    // enumValue holds the chosen value.
    static SPErr enumerated(const Value* v, DescriptorEnumTypeID* type, DescriptorEnumID* out) {
        if (!out)
            return kSPBadParameterError;
        if (type)
            *type = v->classID;
        *out = v->enumValue;
        return kSPNoError;
    }
    static SPErr reference(const Value* v, PIActionReference* out) { return out ? (*out = handOutReference(*v->reference), 0) : kSPBadParameterError; }
    static SPErr classID(const Value* v, DescriptorClassID* out) { return out ? (*out = v->classID, 0) : kSPBadParameterError; }
};

// Looks the value up by key, then lets `read` store it through one or more output pointers. The
// type and the reader have to be paired by hand, as typeInteger with Out::integer: the compiler
// can't tell when a reader takes a field that doesn't belong to the type.
template <typename Read, typename... Outs>
SPErr fromEntry(PIActionDescriptor d, DescriptorKeyID key, DescriptorTypeID type, Read read, Outs... outs) {
    const Value* value = nullptr;
    const SPErr status = entry(d, key, type, value);
    return status ? status : read(value, outs...);
}

// The same for lists, by index. Since the lookup comes first, a missing item is reported even when
// the output pointer is null.
template <typename Read, typename... Outs>
SPErr fromItem(PIActionList l, uint32_t index, DescriptorTypeID type, Read read, Outs... outs) {
    const Value* value = nullptr;
    const SPErr status = item(l, index, type, value);
    return status ? status : read(value, outs...);
}

// --- the descriptor suite ---------------------------------------------------

SPErr descriptorMake(PIActionDescriptor* d) {
    if (!d)
        return kSPBadParameterError;
    *d = handOut(Descriptor{});
    return kSPNoError;
}
SPErr descriptorFree(PIActionDescriptor d) { return descriptors.free(d) ? 0 : kSPBadParameterError; }
SPErr descriptorGetType(PIActionDescriptor d, DescriptorKeyID key, DescriptorTypeID* type) {
    const Descriptor* descriptor = D(d);
    if (!descriptor || !type)
        return kSPBadParameterError;
    const Value* value = descriptor->find(key);
    if (!value)
        return kActionNoSuchProperty;
    *type = value->type;
    return kSPNoError;
}
// Numbers the keys by their position in `entries`. To walk a descriptor, go from 0 to the count
// less one, and leave the entries alone meanwhile, because positions may shift.
SPErr descriptorGetKey(PIActionDescriptor d, uint32_t index, DescriptorKeyID* key) {
    const Descriptor* descriptor = D(d);
    if (!descriptor || !key || index >= descriptor->entries.size())
        return kSPBadParameterError;
    *key = descriptor->entries[index].first;
    return kSPNoError;
}
// A missing key is an answer here, not an error: the call succeeds with `has` false, where the
// getters return kActionNoSuchProperty.
SPErr descriptorHasKey(PIActionDescriptor d, DescriptorKeyID key, SPBoolean* has) {
    const Descriptor* descriptor = D(d);
    if (!descriptor || !has)
        return kSPBadParameterError;
    *has = descriptor->find(key) != nullptr;
    return kSPNoError;
}
SPErr descriptorGetCount(PIActionDescriptor d, uint32_t* count) {
    const Descriptor* descriptor = D(d);
    if (!descriptor || !count)
        return kSPBadParameterError;
    *count = uint32_t(descriptor->entries.size());
    return kSPNoError;
}
// Empties the descriptor but keeps it registered, so the same handle can be filled again and still
// has to be freed.
SPErr descriptorClear(PIActionDescriptor d) {
    Descriptor* descriptor = D(d);
    if (!descriptor)
        return kSPBadParameterError;
    descriptor->entries.clear();
    return kSPNoError;
}
SPErr putInteger(PIActionDescriptor d, DescriptorKeyID key, int32_t v) { return put(d, key, Value::ofInteger(v)); }
SPErr putFloat(PIActionDescriptor d, DescriptorKeyID key, double v) { return put(d, key, Value::ofFloat(v)); }
SPErr putString(PIActionDescriptor d, DescriptorKeyID key, const char* v) {
    return v ? put(d, key, Value::ofString(v)) : kSPBadParameterError;
}
// Comparing with 0 turns any non-zero SPBoolean, such as 2, into true.
SPErr putBoolean(PIActionDescriptor d, DescriptorKeyID key, SPBoolean v) { return put(d, key, Value::ofBoolean(v != 0)); }
// The list handle stays registered after the call, so the plug-in still has to free it. The object
// and reference setters leave their handles registered too.
SPErr putList(PIActionDescriptor d, DescriptorKeyID key, PIActionList v) {
    const List* list = L(v);
    return list ? put(d, key, Value::ofList(*list)) : kSPBadParameterError;
}
SPErr putObject(PIActionDescriptor d, DescriptorKeyID key, DescriptorClassID type, PIActionDescriptor v) {
    const Descriptor* object = D(v);
    return object ? put(d, key, Value::ofObject(type, *object)) : kSPBadParameterError;
}
SPErr putEnumerated(PIActionDescriptor d, DescriptorKeyID key, DescriptorEnumTypeID type, DescriptorEnumID v) {
    return put(d, key, Value::ofEnumerated(type, v));
}
SPErr putReference(PIActionDescriptor d, DescriptorKeyID key, PIActionReference v) {
    const Reference* reference = R(v);
    return reference ? put(d, key, Value::ofReference(*reference)) : kSPBadParameterError;
}
SPErr putClass(PIActionDescriptor d, DescriptorKeyID key, DescriptorClassID v) { return put(d, key, Value::ofClass(v)); }
// Stores the text up to the first zero byte, not the handle. getAlias later builds a new handle
// from that text, so the two never share a block.
SPErr putAlias(PIActionDescriptor d, DescriptorKeyID key, Handle v) {
    const HandleBlock* block = H(v);
    return block ? put(d, key, Value::ofAlias(textOf(*block))) : kSPBadParameterError;
}
SPErr getInteger(PIActionDescriptor d, DescriptorKeyID key, int32_t* v) { return fromEntry(d, key, typeInteger, Out::integer, v); }
SPErr getFloat(PIActionDescriptor d, DescriptorKeyID key, double* v) { return fromEntry(d, key, typeFloat, Out::number, v); }
SPErr getStringLength(PIActionDescriptor d, DescriptorKeyID key, uint32_t* v) { return fromEntry(d, key, typeChar, Out::length, v); }
// Does its own lookup because copyString needs the buffer size besides the pointer. A missing key
// is therefore reported before a bad buffer, and long text is cut.
SPErr getString(PIActionDescriptor d, DescriptorKeyID key, char* v, uint32_t maxLength) {
    const Value* value = nullptr;
    const SPErr status = entry(d, key, typeChar, value);
    return status ? status : copyString(value->text, v, maxLength);
}
SPErr getBoolean(PIActionDescriptor d, DescriptorKeyID key, SPBoolean* v) { return fromEntry(d, key, typeBoolean, Out::boolean, v); }
SPErr getList(PIActionDescriptor d, DescriptorKeyID key, PIActionList* v) { return fromEntry(d, key, typeValueList, Out::list, v); }
SPErr getObject(PIActionDescriptor d, DescriptorKeyID key, DescriptorClassID* type, PIActionDescriptor* v) {
    return fromEntry(d, key, typeObject, Out::object, type, v);
}
SPErr getEnumerated(PIActionDescriptor d, DescriptorKeyID key, DescriptorEnumTypeID* type, DescriptorEnumID* v) {
    return fromEntry(d, key, typeEnumerated, Out::enumerated, type, v);
}
SPErr getReference(PIActionDescriptor d, DescriptorKeyID key, PIActionReference* v) {
    return fromEntry(d, key, typeObjectSpecifier, Out::reference, v);
}
SPErr getClass(PIActionDescriptor d, DescriptorKeyID key, DescriptorClassID* v) { return fromEntry(d, key, typeType, Out::classID, v); }
SPErr getAlias(PIActionDescriptor d, DescriptorKeyID key, Handle* v) {
    const Value* value = nullptr;
    const SPErr status = entry(d, key, typeAlias, value);
    if (status)
        return status;
    // Checked before the handle is made; otherwise the new block would stay registered with nobody
    // able to free it.
    if (!v)
        return kSPBadParameterError;
    *v = handOutHandle(value->text);
    return kSPNoError;
}

// Filled by position, so the order has to follow the members of the suite struct. descriptorFree
// and descriptorClear have the same signature: swapping them would compile, and a plug-in that
// wanted to clear a descriptor would free it.
ActionDescriptorSuite descriptorSuite{
    descriptorMake, descriptorFree, descriptorGetType, descriptorGetKey, descriptorHasKey,
    descriptorGetCount, descriptorClear, putInteger, putFloat, putString, putBoolean, putList,
    putObject, putEnumerated, putReference, putClass, putAlias, getInteger, getFloat,
    getStringLength, getString, getBoolean, getList, getObject, getEnumerated, getReference,
    getClass, getAlias};

// --- the reference suite ----------------------------------------------------

SPErr referenceMake(PIActionReference* r) {
    if (!r)
        return kSPBadParameterError;
    *r = handOutReference(Reference{});
    return kSPNoError;
}
SPErr referenceFree(PIActionReference r) { return references.free(r) ? 0 : kSPBadParameterError; }
// Order carries meaning: element 0 is the object or property itself, and each later element is the
// container of the one before. Plug-ins therefore put the innermost element first.
SPErr putElement(PIActionReference r, ReferenceElement element) {
    Reference* reference = R(r);
    if (!reference)
        return kSPBadParameterError;
    reference->elements.push_back(std::move(element));
    return kSPNoError;
}
ReferenceElement element(DescriptorFormID form, DescriptorClassID desiredClass) {
    ReferenceElement e;
    e.form = form;
    e.desiredClass = desiredClass;
    return e;
}
// Looks at element 0 alone and insists on the expected form, so that a getter doesn't return a
// field its form never set. Asking for the name of an element made by index ends as
// kSPBadParameterError.
const ReferenceElement* first(PIActionReference r, DescriptorFormID form) {
    const Reference* reference = R(r);
    if (!reference || reference->elements.empty() || reference->elements[0].form != form)
        return nullptr;
    return &reference->elements[0];
}
SPErr getForm(PIActionReference r, DescriptorFormID* form) {
    const Reference* reference = R(r);
    if (!reference || reference->elements.empty() || !form)
        return kSPBadParameterError;
    *form = reference->elements[0].form;
    return kSPNoError;
}
SPErr getDesiredClass(PIActionReference r, DescriptorClassID* desired) {
    const Reference* reference = R(r);
    if (!reference || reference->elements.empty() || !desired)
        return kSPBadParameterError;
    *desired = reference->elements[0].desiredClass;
    return kSPNoError;
}
SPErr refPutName(PIActionReference r, DescriptorClassID c, const char* name) {
    if (!name)
        return kSPBadParameterError;
    ReferenceElement e = element(formName, c);
    e.name = name;
    return putElement(r, e);
}
SPErr refPutIndex(PIActionReference r, DescriptorClassID c, uint32_t index) {
    ReferenceElement e = element(formIndex, c);
    e.index = index;
    return putElement(r, e);
}
SPErr refPutOffset(PIActionReference r, DescriptorClassID c, int32_t offset) {
    ReferenceElement e = element(formOffset, c);
    e.offset = offset;
    return putElement(r, e);
}
// The enumeration's type goes into `key`, the field that holds the property's key in the property
// form. Which of the two it means depends on `form`, so check that before reading it.
SPErr refPutEnumerated(PIActionReference r, DescriptorClassID c, DescriptorEnumTypeID type, DescriptorEnumID value) {
    ReferenceElement e = element(formEnumerated, c);
    e.key = type;
    e.enumValue = value;
    return putElement(r, e);
}
SPErr refPutProperty(PIActionReference r, DescriptorClassID c, DescriptorKeyID key) {
    ReferenceElement e = element(formProperty, c);
    e.key = key;
    return putElement(r, e);
}
SPErr refPutClass(PIActionReference r, DescriptorClassID c) { return putElement(r, element(formClass, c)); }
SPErr refGetNameLength(PIActionReference r, uint32_t* length) {
    const ReferenceElement* e = first(r, formName);
    return e && length ? (*length = uint32_t(e->name.size()), 0) : kSPBadParameterError;
}
SPErr refGetName(PIActionReference r, char* name, uint32_t maxLength) {
    const ReferenceElement* e = first(r, formName);
    return e ? copyString(e->name, name, maxLength) : kSPBadParameterError;
}
SPErr refGetIndex(PIActionReference r, uint32_t* index) {
    const ReferenceElement* e = first(r, formIndex);
    return e && index ? (*index = e->index, 0) : kSPBadParameterError;
}
SPErr refGetOffset(PIActionReference r, int32_t* offset) {
    const ReferenceElement* e = first(r, formOffset);
    return e && offset ? (*offset = e->offset, 0) : kSPBadParameterError;
}
SPErr refGetEnumerated(PIActionReference r, DescriptorEnumTypeID* type, DescriptorEnumID* value) {
    const ReferenceElement* e = first(r, formEnumerated);
    if (!e || !value)
        return kSPBadParameterError;
    if (type)
        *type = e->key;
    *value = e->enumValue;
    return kSPNoError;
}
SPErr refGetProperty(PIActionReference r, DescriptorKeyID* key) {
    const ReferenceElement* e = first(r, formProperty);
    return e && key ? (*key = e->key, 0) : kSPBadParameterError;
}
// Returns a new reference without element 0, which is how a plug-in climbs outwards: property /
// layer / document gives layer / document, then document, and the next call gives
// kActionNoSuchObject. Each result needs its own referenceFree, and the original stays as it was.
SPErr refGetContainer(PIActionReference r, PIActionReference* container) {
    const Reference* reference = R(r);
    if (!reference || !container)
        return kSPBadParameterError;
    if (reference->elements.size() < 2)
        return kActionNoSuchObject;
    Reference rest;
    rest.elements.assign(reference->elements.begin() + 1, reference->elements.end());
    *container = handOutReference(std::move(rest));
    return kSPNoError;
}

// Filled by position like the descriptor table, so a new function goes at the place its member has
// in the struct.
ActionReferenceSuite referenceSuite{
    referenceMake, referenceFree, getForm, getDesiredClass, refPutName, refPutIndex,
    refPutOffset, refPutEnumerated, refPutProperty, refPutClass, refGetNameLength, refGetName,
    refGetIndex, refGetOffset, refGetEnumerated, refGetProperty, refGetContainer};

// --- the list suite ---------------------------------------------------------

SPErr listMake(PIActionList* l) {
    if (!l)
        return kSPBadParameterError;
    *l = handOutList(List{});
    return kSPNoError;
}
SPErr listFree(PIActionList l) { return lists.free(l) ? 0 : kSPBadParameterError; }
// An index past the end is a bad parameter here, while the typed getters go through item() and
// report kActionNoSuchProperty for it.
SPErr listGetType(PIActionList l, uint32_t index, DescriptorTypeID* type) {
    const List* list = L(l);
    if (!list || !type || index >= list->items.size())
        return kSPBadParameterError;
    *type = list->items[index].type;
    return kSPNoError;
}
SPErr listGetCount(PIActionList l, uint32_t* count) {
    const List* list = L(l);
    return list && count ? (*count = uint32_t(list->items.size()), 0) : kSPBadParameterError;
}
SPErr listPutInteger(PIActionList l, int32_t v) { return append(l, Value::ofInteger(v)); }
SPErr listPutFloat(PIActionList l, double v) { return append(l, Value::ofFloat(v)); }
SPErr listPutString(PIActionList l, const char* v) { return v ? append(l, Value::ofString(v)) : kSPBadParameterError; }
SPErr listPutBoolean(PIActionList l, SPBoolean v) { return append(l, Value::ofBoolean(v != 0)); }
// Both handles have to be live; if `v` is unknown, nothing is appended to `l`.
SPErr listPutList(PIActionList l, PIActionList v) {
    const List* list = L(v);
    return list ? append(l, Value::ofList(*list)) : kSPBadParameterError;
}
SPErr listPutObject(PIActionList l, DescriptorClassID type, PIActionDescriptor v) {
    const Descriptor* object = D(v);
    return object ? append(l, Value::ofObject(type, *object)) : kSPBadParameterError;
}
SPErr listPutEnumerated(PIActionList l, DescriptorEnumTypeID type, DescriptorEnumID v) {
    return append(l, Value::ofEnumerated(type, v));
}
SPErr listPutReference(PIActionList l, PIActionReference v) {
    const Reference* reference = R(v);
    return reference ? append(l, Value::ofReference(*reference)) : kSPBadParameterError;
}
SPErr listPutClass(PIActionList l, DescriptorClassID v) { return append(l, Value::ofClass(v)); }
SPErr listGetInteger(PIActionList l, uint32_t i, int32_t* v) { return fromItem(l, i, typeInteger, Out::integer, v); }
SPErr listGetFloat(PIActionList l, uint32_t i, double* v) { return fromItem(l, i, typeFloat, Out::number, v); }
SPErr listGetStringLength(PIActionList l, uint32_t i, uint32_t* v) { return fromItem(l, i, typeChar, Out::length, v); }
// Cuts long text like getString, so listGetStringLength tells how large the buffer has to be: its
// result plus 1.
SPErr listGetString(PIActionList l, uint32_t i, char* v, uint32_t maxLength) {
    const Value* value = nullptr;
    const SPErr status = item(l, i, typeChar, value);
    return status ? status : copyString(value->text, v, maxLength);
}
SPErr listGetBoolean(PIActionList l, uint32_t i, SPBoolean* v) { return fromItem(l, i, typeBoolean, Out::boolean, v); }
SPErr listGetList(PIActionList l, uint32_t i, PIActionList* v) { return fromItem(l, i, typeValueList, Out::list, v); }
SPErr listGetObject(PIActionList l, uint32_t i, DescriptorClassID* type, PIActionDescriptor* v) {
    return fromItem(l, i, typeObject, Out::object, type, v);
}
SPErr listGetEnumerated(PIActionList l, uint32_t i, DescriptorEnumTypeID* type, DescriptorEnumID* v) {
    return fromItem(l, i, typeEnumerated, Out::enumerated, type, v);
}
SPErr listGetReference(PIActionList l, uint32_t i, PIActionReference* v) {
    return fromItem(l, i, typeObjectSpecifier, Out::reference, v);
}
SPErr listGetClass(PIActionList l, uint32_t i, DescriptorClassID* v) { return fromItem(l, i, typeType, Out::classID, v); }

// Filled by position as well; the order has to match the members of ActionListSuite.
ActionListSuite listSuite{
    listMake, listFree, listGetType, listGetCount, listPutInteger, listPutFloat, listPutString,
    listPutBoolean, listPutList, listPutObject, listPutEnumerated, listPutReference,
    listPutClass, listGetInteger, listGetFloat, listGetStringLength, listGetString,
    listGetBoolean, listGetList, listGetObject, listGetEnumerated, listGetReference,
    listGetClass};

// --- action control ---------------------------------------------------------

SPErr play(PIActionDescriptor* result, DescriptorEventID event, PIActionDescriptor d,
           PIDialogPlayOptions options) {
    ActionHost* host = ActionHost::current();
    // A null `d` means the event is played without a descriptor, which is allowed. A non-null one
    // that isn't registered is an error, and the test below keeps the two cases apart.
    const Descriptor* arguments = d ? D(d) : nullptr;
    if (!host || (d && !arguments))
        return kSPBadParameterError;
    // Cleared before playing, so the plug-in sees null when the event fails or succeeds without an
    // answer.
    if (result)
        *result = nullptr;
    std::optional<Descriptor> answer;
    const SPErr status = host->play(event, arguments, options, answer);
    // Without a `result` pointer the answer is dropped. Handing it out anyway would register a
    // descriptor that nobody could free.
    if (status == kSPNoError && answer && result)
        *result = handOut(std::move(*answer));
    return status;
}
SPErr getObjectOf(PIActionDescriptor* result, PIActionReference r) {
    ActionHost* host = ActionHost::current();
    const Reference* reference = R(r);
    // Unlike play, a get without somewhere to put the answer is refused. On a failed get `result`
    // keeps its earlier value, so the status has to be checked first.
    if (!host || !reference || !result)
        return kSPBadParameterError;
    Descriptor found;
    const SPErr status = host->get(*reference, found);
    if (status == kSPNoError)
        *result = handOut(std::move(found));
    return status;
}
SPErr addNotify(PluginRef plugIn, DescriptorEventID event, PIActionNotifyProc proc, void* data) {
    ActionHost* host = ActionHost::current();
    return host ? host->addNotifier(plugIn, event, proc, data) : kSPBadParameterError;
}
SPErr removeNotify(PluginRef plugIn, DescriptorEventID event) {
    ActionHost* host = ActionHost::current();
    return host ? host->removeNotifier(plugIn, event) : kSPBadParameterError;
}
SPErr stringToType(const char* stringID, DescriptorTypeID* type) {
    if (!stringID || !type || !*stringID)
        return kSPBadParameterError;
    *type = typeIdOf(stringID);
    return kSPNoError;
}
SPErr typeToString(DescriptorTypeID type, char* stringID, uint32_t length) {
    // Identifiers without a string form give kActionNoSuchObject, and the buffer stays untouched.
    // A word that is too long for the buffer is cut.
    const auto word = stringIdOf(type);
    if (!word)
        return kActionNoSuchObject;
    return copyString(*word, stringID, length);
}
SPErr suspendHistory(PIActionReference r, PIActionSuspendHistoryProc proc, void* data, ASZString name) {
    ActionHost* host = ActionHost::current();
    const Reference* reference = R(r);
    const ZString* historyName = zstrings.find(name);
    if (!host || !reference || !historyName)
        return kSPBadParameterError;
    // The name is passed by reference and read again after `proc` returns, so the string has to
    // keep at least one reference until this call ends.
    return host->suspendHistory(*reference, proc, data, historyName->text);
}

ActionControlSuite controlSuite{play, getObjectOf, addNotify, removeNotify,
                                stringToType, typeToString, suspendHistory};

SPErr getTargetProperty(DescriptorClassID desiredClass, DescriptorKeyID key, PIActionDescriptor* result) {
    ActionHost* host = ActionHost::current();
    if (!host || !result)
        return kSPBadParameterError;
    // Builds the reference a plug-in would otherwise put together itself, innermost element first.
    // For class 'Lyr ' and key 'Bckg' it is prop('Prpr', 'Bckg') / enum('Lyr ', 'Ordn', 'Trgt'),
    // the background property of the target layer.
    Reference reference;
    reference.elements.push_back(element(formProperty, fourCC("Prpr")));
    reference.elements.back().key = key;
    reference.elements.push_back(element(formEnumerated, desiredClass));
    reference.elements.back().key = fourCC("Ordn");
    reference.elements.back().enumValue = fourCC("Trgt");
    Descriptor found;
    const SPErr status = host->get(reference, found);
    if (status == kSPNoError)
        *result = handOut(std::move(found));
    return status;
}

BasicActionControlSuite basicControlSuite{getTargetProperty};

// --- handles, aliases, strings ----------------------------------------------

Handle handleNew(int32_t size) {
    // A negative size would turn into a huge unsigned one, so it's refused with null. Size 0 gives
    // a real handle to an empty block, and the bytes of a new block start as zeros.
    if (size < 0)
        return nullptr;
    return reinterpret_cast<Handle>(handles.add(new HandleBlock{std::vector<uint8_t>(size_t(size), 0)}));
}
void handleDispose(Handle h) { handles.free(h); }
// Returns 0 for an unknown handle as well as for an empty block, so 0 alone doesn't prove that the
// handle is live.
int32_t handleGetSize(Handle h) {
    const HandleBlock* block = H(h);
    return block ? int32_t(block->bytes.size()) : 0;
}
// The pointer goes straight to the block's bytes and stays good until handleDispose, because
// nothing here resizes or moves them. No lock is counted, which is why unlocking has nothing to
// do.
void* handleLock(Handle h) {
    HandleBlock* block = H(h);
    return block ? block->bytes.data() : nullptr;
}
void handleUnlock(Handle) {}

// Filled by position: handleDispose and handleUnlock share a signature, so swapping them would
// compile and make each unlock delete the block.
HandleSuite handleSuite{handleNew, handleDispose, handleGetSize, handleLock, handleUnlock};

SPErr newAliasFromPath(const char* path, Handle* alias) {
    if (!path || !alias || !*path)
        return kSPBadParameterError;
    std::error_code error;
    // A relative path is resolved against the working directory, so the alias keeps meaning the
    // same file if that directory changes later. The file itself needn't exist.
    const fs::path file = fs::absolute(path, error);
    if (error || !fs::is_directory(file.parent_path(), error))
        return kActionNoSuchObject; // an alias needs at least the file's folder
    *alias = handOutHandle(file.lexically_normal().string());
    return kSPNoError;
}
SPErr pathFromAlias(Handle alias, char* path, uint32_t maxLength) {
    const HandleBlock* block = H(alias);
    if (!block)
        return kSPBadParameterError;
    const std::string text = textOf(*block);
    // Refuses instead of cutting as copyString would, because a shortened path could name another
    // file. The path "/a/b.dng" has 8 characters and needs a maxLength of at least 9.
    if (text.size() + 1 > maxLength)
        return kSPBadParameterError;
    return copyString(text, path, maxLength);
}

AliasUtilitySuite aliasSuite{newAliasFromPath, pathFromAlias};

SPErr zMake(const char* text, ASZString* string) {
    if (!text || !string)
        return kSPBadParameterError;
    *string = reinterpret_cast<ASZString>(zstrings.add(new ZString{text}));
    return kSPNoError;
}
// Each reference added needs its own zRelease. The handle stays the same, so all holders share one
// object and one text.
SPErr zAddRef(ASZString s) {
    ZString* string = zstrings.find(s);
    return string ? (++string->references, 0) : kSPBadParameterError;
}
SPErr zRelease(ASZString s) {
    ZString* string = zstrings.find(s);
    if (!string)
        return kSPBadParameterError;
    // Make, add, release, release takes the count through 1, 2, 1, 0. The last step deletes the
    // string, and after it the handle is no longer found.
    if (--string->references == 0)
        zstrings.free(s);
    return kSPNoError;
}
SPErr zAsCString(ASZString s, char* text, uint32_t maxLength) {
    const ZString* string = zstrings.find(s);
    return string ? copyString(string->text, text, maxLength) : kSPBadParameterError;
}

// Filled by position: zAddRef and zRelease share a signature, so swapping them would compile and
// turn the counting round.
ZStringSuite zstringSuite{zMake, zAddRef, zRelease, zAsCString};

} // namespace

// Lends the registered object without giving up ownership: don't delete it, and don't keep the
// pointer past the handle's free. An unknown handle gives null.
const Descriptor* descriptorOf(PIActionDescriptor descriptor) {
    return D(descriptor);
}

// Moves the descriptor into a new registered object. Whoever receives the handle has to end it, a
// plug-in with descriptorFree or the host with takeBack.
PIActionDescriptor handOut(Descriptor descriptor) {
    return reinterpret_cast<PIActionDescriptor>(descriptors.add(new Descriptor(std::move(descriptor))));
}

// Ignores whether the handle was still registered, so the host may call it even if a notifier has
// already freed the descriptor it was lent.
void takeBack(PIActionDescriptor descriptor) {
    descriptors.free(descriptor);
}

// Counts objects not yet freed over the five registries; a string with several references counts
// once. Comparing the number before and after a plug-in call shows what the call left behind.
int liveActionObjects() {
    return int(descriptors.live.size() + references.live.size() + lists.live.size() +
               handles.live.size() + zstrings.live.size());
}

// Registers the addresses of the tables, which have static storage and so stay valid until the
// program ends. A table added above stays out of plug-ins' reach until it gets a line here.
void installActionSuites() {
    addSuite(kActionDescriptorSuite, kActionDescriptorSuiteVersion, &descriptorSuite);
    addSuite(kActionReferenceSuite, kActionReferenceSuiteVersion, &referenceSuite);
    addSuite(kActionListSuite, kActionListSuiteVersion, &listSuite);
    addSuite(kActionControlSuite, kActionControlSuiteVersion, &controlSuite);
    addSuite(kBasicActionControlSuite, kBasicActionControlSuiteVersion, &basicControlSuite);
    addSuite(kHandleSuite, kHandleSuiteVersion, &handleSuite);
    addSuite(kAliasUtilitySuite, kAliasUtilitySuiteVersion, &aliasSuite);
    addSuite(kZStringSuite, kZStringSuiteVersion, &zstringSuite);
}

} // namespace zentavo::host
