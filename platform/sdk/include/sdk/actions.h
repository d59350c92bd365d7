// Action scripting: descriptors, references and lists, the action-control
// suite that plays events and reads properties of the host's objects, and
// the handle, alias and string suites that go with them.
//
// Descriptors, references and lists are host objects behind opaque handles;
// a plug-in makes them with Make, fills them with Put calls, and frees what
// it made and every result the host handed it with Free. A Get of a key
// that is not there answers kActionNoSuchProperty, of a value of another
// type kActionBadDescriptor, and leaves its out value untouched.
#pragma once

#include "sdk/automation.h"
#include "sdk/suites.h"
#include "sdk/types.h"

#include <cstdint>

using DescriptorEventID = OSType;
using DescriptorClassID = OSType;
using DescriptorKeyID = OSType;
using DescriptorTypeID = OSType;
using DescriptorEnumTypeID = OSType;
using DescriptorEnumID = OSType;
using DescriptorFormID = OSType;
using PIDialogPlayOptions = int32_t;
using PIDialogRecordOptions = int32_t;

struct ActionDescriptorOpaque;
struct ActionReferenceOpaque;
struct ActionListOpaque;
struct HandleOpaque;
struct ASZStringOpaque;
using PIActionDescriptor = ActionDescriptorOpaque*;
using PIActionReference = ActionReferenceOpaque*;
using PIActionList = ActionListOpaque*;
using Handle = HandleOpaque*;
using ASZString = ASZStringOpaque*;

// Play options.
inline constexpr PIDialogPlayOptions plugInDialogDontDisplay = 0;
inline constexpr PIDialogPlayOptions plugInDialogDisplay = 1; // show the command's dialog
inline constexpr PIDialogPlayOptions plugInDialogSilent = 2;  // never a dialog

// Value types of descriptor and list entries.
inline constexpr DescriptorTypeID typeInteger = fourCC("long");
inline constexpr DescriptorTypeID typeFloat = fourCC("doub");
inline constexpr DescriptorTypeID typeBoolean = fourCC("bool");
inline constexpr DescriptorTypeID typeChar = fourCC("TEXT");
inline constexpr DescriptorTypeID typeEnumerated = fourCC("enum");
inline constexpr DescriptorTypeID typeObject = fourCC("Objc");
inline constexpr DescriptorTypeID typeValueList = fourCC("VlLs");
inline constexpr DescriptorTypeID typeObjectSpecifier = fourCC("obj ");
inline constexpr DescriptorTypeID typeType = fourCC("type");
inline constexpr DescriptorTypeID typeAlias = fourCC("alis");

// Forms of a reference's elements.
inline constexpr DescriptorFormID formClass = fourCC("Clss");
inline constexpr DescriptorFormID formEnumerated = fourCC("Enmr");
inline constexpr DescriptorFormID formIndex = fourCC("indx");
inline constexpr DescriptorFormID formName = fourCC("name");
inline constexpr DescriptorFormID formOffset = fourCC("rele");
inline constexpr DescriptorFormID formProperty = fourCC("prop");

// Results of plays and gets besides kSPNoError and the suite errors.
inline constexpr SPErr kActionNoSuchEvent = -1708;    // the host does not know the event
inline constexpr SPErr kActionNoSuchObject = -1728;   // the reference names nothing
inline constexpr SPErr kActionNoSuchProperty = -1715; // the object has no such property
inline constexpr SPErr kActionCannotDo = -25920;      // the event cannot act on this state
inline constexpr SPErr kActionBadDescriptor = -1701;  // a value missing or of the wrong type

struct ActionDescriptorSuite {
    SPErr (*Make)(PIActionDescriptor* descriptor);
    SPErr (*Free)(PIActionDescriptor descriptor);
    SPErr (*GetType)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorTypeID* type);
    // The key of the entry at `index` (0-based, in the order put).
    SPErr (*GetKey)(PIActionDescriptor descriptor, uint32_t index, DescriptorKeyID* key);
    SPErr (*HasKey)(PIActionDescriptor descriptor, DescriptorKeyID key, SPBoolean* hasKey);
    SPErr (*GetCount)(PIActionDescriptor descriptor, uint32_t* count);
    SPErr (*Clear)(PIActionDescriptor descriptor);

    // A Put replaces an entry of the same key, else appends.
    SPErr (*PutInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t value);
    SPErr (*PutFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, double value);
    SPErr (*PutString)(PIActionDescriptor descriptor, DescriptorKeyID key, const char* value);
    SPErr (*PutBoolean)(PIActionDescriptor descriptor, DescriptorKeyID key, SPBoolean value);
    SPErr (*PutList)(PIActionDescriptor descriptor, DescriptorKeyID key, PIActionList value);
    SPErr (*PutObject)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorClassID type,
                       PIActionDescriptor value);
    SPErr (*PutEnumerated)(PIActionDescriptor descriptor, DescriptorKeyID key,
                           DescriptorEnumTypeID type, DescriptorEnumID value);
    SPErr (*PutReference)(PIActionDescriptor descriptor, DescriptorKeyID key,
                          PIActionReference value);
    SPErr (*PutClass)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorClassID value);
    // The alias handle of the path-to-alias service; the descriptor keeps a copy.
    SPErr (*PutAlias)(PIActionDescriptor descriptor, DescriptorKeyID key, Handle value);

    SPErr (*GetInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t* value);
    SPErr (*GetFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, double* value);
    // Length without the NUL; GetString writes at most `maxLength` bytes, NUL included.
    SPErr (*GetStringLength)(PIActionDescriptor descriptor, DescriptorKeyID key,
                             uint32_t* length);
    SPErr (*GetString)(PIActionDescriptor descriptor, DescriptorKeyID key, char* value,
                       uint32_t maxLength);
    SPErr (*GetBoolean)(PIActionDescriptor descriptor, DescriptorKeyID key, SPBoolean* value);
    // The following hand out new objects the caller frees.
    SPErr (*GetList)(PIActionDescriptor descriptor, DescriptorKeyID key, PIActionList* value);
    SPErr (*GetObject)(PIActionDescriptor descriptor, DescriptorKeyID key,
                       DescriptorClassID* type, PIActionDescriptor* value);
    SPErr (*GetEnumerated)(PIActionDescriptor descriptor, DescriptorKeyID key,
                           DescriptorEnumTypeID* type, DescriptorEnumID* value);
    SPErr (*GetReference)(PIActionDescriptor descriptor, DescriptorKeyID key,
                          PIActionReference* value);
    SPErr (*GetClass)(PIActionDescriptor descriptor, DescriptorKeyID key,
                      DescriptorClassID* value);
    // A new alias handle, released through the handle suite.
    SPErr (*GetAlias)(PIActionDescriptor descriptor, DescriptorKeyID key, Handle* value);
};

// A reference is a chain of elements, the first one put naming the object
// itself and each later one its container (layer, then document).
struct ActionReferenceSuite {
    SPErr (*Make)(PIActionReference* reference);
    SPErr (*Free)(PIActionReference reference);
    SPErr (*GetForm)(PIActionReference reference, DescriptorFormID* form);
    SPErr (*GetDesiredClass)(PIActionReference reference, DescriptorClassID* desiredClass);

    SPErr (*PutName)(PIActionReference reference, DescriptorClassID desiredClass,
                     const char* name);
    SPErr (*PutIndex)(PIActionReference reference, DescriptorClassID desiredClass,
                      uint32_t index);
    SPErr (*PutOffset)(PIActionReference reference, DescriptorClassID desiredClass,
                       int32_t offset);
    SPErr (*PutEnumerated)(PIActionReference reference, DescriptorClassID desiredClass,
                           DescriptorEnumTypeID type, DescriptorEnumID value);
    SPErr (*PutProperty)(PIActionReference reference, DescriptorClassID desiredClass,
                         DescriptorKeyID key);
    SPErr (*PutClass)(PIActionReference reference, DescriptorClassID desiredClass);

    // Each reads the first element, which must have that form.
    SPErr (*GetNameLength)(PIActionReference reference, uint32_t* length);
    SPErr (*GetName)(PIActionReference reference, char* name, uint32_t maxLength);
    SPErr (*GetIndex)(PIActionReference reference, uint32_t* index);
    SPErr (*GetOffset)(PIActionReference reference, int32_t* offset);
    SPErr (*GetEnumerated)(PIActionReference reference, DescriptorEnumTypeID* type,
                           DescriptorEnumID* value);
    SPErr (*GetProperty)(PIActionReference reference, DescriptorKeyID* key);
    // A new reference of the elements after the first; kActionNoSuchObject when none.
    SPErr (*GetContainer)(PIActionReference reference, PIActionReference* container);
};

struct ActionListSuite {
    SPErr (*Make)(PIActionList* list);
    SPErr (*Free)(PIActionList list);
    SPErr (*GetType)(PIActionList list, uint32_t index, DescriptorTypeID* type);
    SPErr (*GetCount)(PIActionList list, uint32_t* count);

    SPErr (*PutInteger)(PIActionList list, int32_t value);
    SPErr (*PutFloat)(PIActionList list, double value);
    SPErr (*PutString)(PIActionList list, const char* value);
    SPErr (*PutBoolean)(PIActionList list, SPBoolean value);
    SPErr (*PutList)(PIActionList list, PIActionList value);
    SPErr (*PutObject)(PIActionList list, DescriptorClassID type, PIActionDescriptor value);
    SPErr (*PutEnumerated)(PIActionList list, DescriptorEnumTypeID type, DescriptorEnumID value);
    SPErr (*PutReference)(PIActionList list, PIActionReference value);
    SPErr (*PutClass)(PIActionList list, DescriptorClassID value);

    SPErr (*GetInteger)(PIActionList list, uint32_t index, int32_t* value);
    SPErr (*GetFloat)(PIActionList list, uint32_t index, double* value);
    SPErr (*GetStringLength)(PIActionList list, uint32_t index, uint32_t* length);
    SPErr (*GetString)(PIActionList list, uint32_t index, char* value, uint32_t maxLength);
    SPErr (*GetBoolean)(PIActionList list, uint32_t index, SPBoolean* value);
    SPErr (*GetList)(PIActionList list, uint32_t index, PIActionList* value);
    SPErr (*GetObject)(PIActionList list, uint32_t index, DescriptorClassID* type,
                       PIActionDescriptor* value);
    SPErr (*GetEnumerated)(PIActionList list, uint32_t index, DescriptorEnumTypeID* type,
                           DescriptorEnumID* value);
    SPErr (*GetReference)(PIActionList list, uint32_t index, PIActionReference* value);
    SPErr (*GetClass)(PIActionList list, uint32_t index, DescriptorClassID* value);
};

// Called for each event played while registered; event 'All ' registers for every event.
using PIActionNotifyProc = void (*)(DescriptorEventID event, PIActionDescriptor descriptor,
                                    PIDialogRecordOptions options, void* data);
// The work done while the history is suspended; its result is SuspendHistory's.
using PIActionSuspendHistoryProc = SPErr (*)(void* data);

inline constexpr DescriptorEventID eventAll = fourCC("All ");

struct ActionControlSuite {
    // Plays `event` with `descriptor` (may be null: no arguments). On success
    // `result`, when not null, receives the event's result descriptor (or
    // null), which the caller frees.
    SPErr (*Play)(PIActionDescriptor* result, DescriptorEventID event,
                  PIActionDescriptor descriptor, PIDialogPlayOptions options);
    // The object or property named by `reference` as a new descriptor: the
    // object's properties, or for a property reference that one key.
    SPErr (*Get)(PIActionDescriptor* result, PIActionReference reference);
    SPErr (*AddNotify)(PluginRef plugIn, DescriptorEventID event,
                       PIActionNotifyProc notifier, void* data);
    SPErr (*RemoveNotify)(PluginRef plugIn, DescriptorEventID event);
    // The host's string identifiers ("smartObject") and type identifiers.
    SPErr (*StringIDToTypeID)(const char* stringID, DescriptorTypeID* typeID);
    // Writes at most `length` bytes, NUL included; kActionNoSuchObject for an
    // identifier the host has no string for.
    SPErr (*TypeIDToStringID)(DescriptorTypeID typeID, char* stringID, uint32_t length);
    // Runs `proc` with the history of the referenced document suspended: all
    // it changes there becomes one history state named `historyName`.
    SPErr (*SuspendHistory)(PIActionReference document, PIActionSuspendHistoryProc proc,
                            void* data, ASZString historyName);
};

// PIUGetInfo's shape: one property `key` of the host's target object of
// class `desiredClass` ('Lyr ', 'BckL', 'Dcmn' or 'capp'), as a new
// descriptor holding that key.
struct BasicActionControlSuite {
    SPErr (*GetTargetProperty)(DescriptorClassID desiredClass, DescriptorKeyID key,
                               PIActionDescriptor* result);
};

struct HandleSuite {
    Handle (*New)(int32_t size);
    void (*Dispose)(Handle handle);
    int32_t (*GetSize)(Handle handle);
    // The handle's bytes, valid until Dispose.
    void* (*Lock)(Handle handle);
    void (*Unlock)(Handle handle);
};

// Aliases name files, also ones not written yet (in an existing folder).
struct AliasUtilitySuite {
    SPErr (*NewAliasFromPath)(const char* path, Handle* alias);
    // The alias's path, NUL-terminated, in at most `maxLength` bytes.
    SPErr (*PathFromAlias)(Handle alias, char* path, uint32_t maxLength);
};

struct ZStringSuite {
    SPErr (*MakeFromCString)(const char* text, ASZString* string);
    SPErr (*AddRef)(ASZString string);
    SPErr (*Release)(ASZString string);
    SPErr (*AsCString)(ASZString string, char* text, uint32_t maxLength);
};
