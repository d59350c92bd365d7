// The automation plug-in's side of the host's action scripting: the suites
// (acquired on first use; a suite the host does not have throws
// MissingSuite, caught at the entry), owned descriptors, references, lists
// and aliases that free themselves, and the two ways of asking the host:
// playing an event and reading a property of its target object.
#pragma once

#include "sdk/actions.h"
#include "sdk/result_codes.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace zentavo::automation {

struct MissingSuite : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const ActionDescriptorSuite& descriptorSuite();
const ActionReferenceSuite& referenceSuite();
const ActionListSuite& listSuite();
const ActionControlSuite& controlSuite();
const BasicActionControlSuite& basicControlSuite();
const HandleSuite& handleSuite();
const AliasUtilitySuite& aliasSuite();
const ZStringSuite& zstringSuite();

// A host object the plug-in made or was handed, freed on destruction.
template <typename Handle, SPErr (*Free)(Handle)> class Owned {
  public:
    Owned() = default;
    explicit Owned(Handle handle) : handle_(handle) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : handle_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    ~Owned() { reset(); }
    Handle get() const { return handle_; }
    Handle* out() {
        reset();
        return &handle_;
    }
    Handle release() { return std::exchange(handle_, nullptr); }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() {
        if (handle_)
            Free(handle_);
        handle_ = nullptr;
    }

  private:
    Handle handle_ = nullptr;
};

SPErr freeDescriptor(PIActionDescriptor descriptor);
SPErr freeReference(PIActionReference reference);
SPErr freeList(PIActionList list);
SPErr freeAlias(Handle alias);

using Descriptor = Owned<PIActionDescriptor, freeDescriptor>;
using Reference = Owned<PIActionReference, freeReference>;
using List = Owned<PIActionList, freeList>;
using Alias = Owned<Handle, freeAlias>;

// New, empty objects.
Descriptor makeDescriptor();
Reference makeReference();
List makeList();
// The host's alias of `path`; empty when the host cannot make one.
Alias makeAlias(const char* path);
// Reference forms.
Reference enumeratedReference(DescriptorClassID desiredClass, DescriptorEnumTypeID type,
                              DescriptorEnumID value);
Reference propertyReference(DescriptorClassID desiredClass, DescriptorKeyID key);
Reference nameReference(DescriptorClassID desiredClass, const char* name);
Reference indexReference(DescriptorClassID desiredClass, uint32_t index);
Reference offsetReference(DescriptorClassID desiredClass, int32_t offset);
// The target layer, the target document.
Reference targetLayer();
Reference targetDocument();

// The host's identifier of a string identifier ("smartObject").
DescriptorTypeID typeId(const char* stringId);

// Plays `event` with `descriptor` (may be null) and `option`; the result
// descriptor goes to `result` when given, else it is freed.
SPErr play(DescriptorEventID event, PIActionDescriptor descriptor, int32_t option,
           Descriptor* result = nullptr);

// Property `key` of the host's target object of `desiredClass`, as a
// descriptor holding that key; empty when it cannot be read.
Descriptor targetInfo(DescriptorClassID desiredClass, DescriptorKeyID key);
// A Get of what `reference` names; empty when it fails.
Descriptor getObject(PIActionReference reference);

// Typed reads of one key of a descriptor, false when it is not there.
bool readBoolean(const Descriptor& descriptor, DescriptorKeyID key, bool& value);
bool readInteger(const Descriptor& descriptor, DescriptorKeyID key, int32_t& value);
bool readString(const Descriptor& descriptor, DescriptorKeyID key, char* text, uint32_t size);

} // namespace zentavo::automation
