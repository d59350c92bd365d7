/*
 * Wraps the host's suites so that the commands can build references and descriptors, play events
 * and read answers. The accessors fetch a suite through required, which throws when it is missing;
 * the make functions let the host fill an owner through out(), and the builders, play and the
 * reads pass raw handles taken from such owners. Freeing goes through acquiredOrNull instead,
 * because it runs in Owned's destructor, where an exception would end the program.
 */
#include "automation/host_actions.h"

#include "shared/host_suites.h"

#include <string>

namespace zentavo::automation {

namespace {

template <typename Suite> const Suite& required(const char* name, int32_t version) {
    // Nothing is kept here: each accessor call asks acquireSuite again.
    const void* suite = acquireSuite(name, version);
    if (!suite)
        throw MissingSuite(std::string("the host has no suite \"") + name + "\"");
    return *static_cast<const Suite*>(suite);
}

// For freeing only: a suite that was never acquired freed nothing yet.
template <typename Suite> const Suite* acquiredOrNull(const char* name, int32_t version) {
    return static_cast<const Suite*>(acquireSuite(name, version));
}

} // namespace

const ActionDescriptorSuite& descriptorSuite() {
    return required<ActionDescriptorSuite>(kActionDescriptorSuite, kActionDescriptorSuiteVersion);
}
const ActionReferenceSuite& referenceSuite() {
    return required<ActionReferenceSuite>(kActionReferenceSuite, kActionReferenceSuiteVersion);
}
const ActionListSuite& listSuite() {
    return required<ActionListSuite>(kActionListSuite, kActionListSuiteVersion);
}
const ActionControlSuite& controlSuite() {
    return required<ActionControlSuite>(kActionControlSuite, kActionControlSuiteVersion);
}
const BasicActionControlSuite& basicControlSuite() {
    return required<BasicActionControlSuite>(kBasicActionControlSuite,
                                             kBasicActionControlSuiteVersion);
}
const HandleSuite& handleSuite() {
    return required<HandleSuite>(kHandleSuite, kHandleSuiteVersion);
}
const AliasUtilitySuite& aliasSuite() {
    return required<AliasUtilitySuite>(kAliasUtilitySuite, kAliasUtilitySuiteVersion);
}
const ZStringSuite& zstringSuite() {
    return required<ZStringSuite>(kZStringSuite, kZStringSuiteVersion);
}

SPErr freeDescriptor(PIActionDescriptor descriptor) {
    const auto* suite =
        acquiredOrNull<ActionDescriptorSuite>(kActionDescriptorSuite, kActionDescriptorSuiteVersion);
    return suite ? suite->Free(descriptor) : kSPNoError;
}
SPErr freeReference(PIActionReference reference) {
    const auto* suite =
        acquiredOrNull<ActionReferenceSuite>(kActionReferenceSuite, kActionReferenceSuiteVersion);
    return suite ? suite->Free(reference) : kSPNoError;
}
SPErr freeList(PIActionList list) {
    const auto* suite = acquiredOrNull<ActionListSuite>(kActionListSuite, kActionListSuiteVersion);
    return suite ? suite->Free(list) : kSPNoError;
}
// An alias is a Handle, so it goes back through the handle suite and not through the alias suite
// that made it.
SPErr freeAlias(Handle alias) {
    if (const auto* suite = acquiredOrNull<HandleSuite>(kHandleSuite, kHandleSuiteVersion))
        suite->Dispose(alias);
    return kSPNoError;
}

Descriptor makeDescriptor() {
    Descriptor descriptor;
    // If Make leaves the slot untouched, the returned owner is empty and tests false.
    descriptorSuite().Make(descriptor.out());
    return descriptor;
}

Reference makeReference() {
    Reference reference;
    referenceSuite().Make(reference.out());
    return reference;
}

List makeList() {
    List list;
    listSuite().Make(list.out());
    return list;
}

Alias makeAlias(const char* path) {
    Alias alias;
    // Called for its exception: a missing handle suite stops here, before there is an alias that
    // nothing could dispose of.
    handleSuite(); // the alias is released through it
    if (aliasSuite().NewAliasFromPath(path, alias.out()) != kSPNoError)
        alias.reset();
    return alias;
}

// This and the next four builders follow one pattern: a new reference gets a single Put call and
// is moved out to the caller, who owns it.
Reference enumeratedReference(DescriptorClassID desiredClass, DescriptorEnumTypeID type,
                              DescriptorEnumID value) {
    Reference reference = makeReference();
    referenceSuite().PutEnumerated(reference.get(), desiredClass, type, value);
    return reference;
}

Reference propertyReference(DescriptorClassID desiredClass, DescriptorKeyID key) {
    Reference reference = makeReference();
    referenceSuite().PutProperty(reference.get(), desiredClass, key);
    return reference;
}

Reference nameReference(DescriptorClassID desiredClass, const char* name) {
    Reference reference = makeReference();
    referenceSuite().PutName(reference.get(), desiredClass, name);
    return reference;
}

Reference indexReference(DescriptorClassID desiredClass, uint32_t index) {
    Reference reference = makeReference();
    referenceSuite().PutIndex(reference.get(), desiredClass, index);
    return reference;
}

Reference offsetReference(DescriptorClassID desiredClass, int32_t offset) {
    Reference reference = makeReference();
    referenceSuite().PutOffset(reference.get(), desiredClass, offset);
    return reference;
}

Reference targetLayer() {
    // 'Ordn' with 'Trgt' stands for the current target, so no index or name is needed.
    return enumeratedReference(fourCC("Lyr "), fourCC("Ordn"), fourCC("Trgt"));
}

Reference targetDocument() {
    return enumeratedReference(fourCC("Dcmn"), fourCC("Ordn"), fourCC("Trgt"));
}

DescriptorTypeID typeId(const char* stringId) {
    // Stays 0 if the host does not fill it in.
    DescriptorTypeID id = 0;
    controlSuite().StringIDToTypeID(stringId, &id);
    return id;
}

SPErr play(DescriptorEventID event, PIActionDescriptor descriptor, int32_t option,
           Descriptor* result) {
    // Owned from the start, so the answer is freed on return when the caller did not ask for it.
    Descriptor answer;
    const SPErr status = controlSuite().Play(answer.out(), event, descriptor, option);
    // out() first frees what the caller's owner still held; release() then empties the local one,
    // so the descriptor has a single owner and is not freed twice. This happens on failure too, so
    // success is told by the status and not by the result.
    if (result)
        *result->out() = answer.release();
    return status;
}

// A failed call empties the result, which can go straight to the read functions: they treat an
// empty descriptor like a missing key.
Descriptor targetInfo(DescriptorClassID desiredClass, DescriptorKeyID key) {
    Descriptor result;
    if (basicControlSuite().GetTargetProperty(desiredClass, key, result.out()) != kSPNoError)
        result.reset();
    return result;
}

// The reference is only borrowed; the caller still owns it.
Descriptor getObject(PIActionReference reference) {
    Descriptor result;
    if (controlSuite().Get(result.out(), reference) != kSPNoError)
        result.reset();
    return result;
}

bool readBoolean(const Descriptor& descriptor, DescriptorKeyID key, bool& value) {
    // The local flag keeps value unchanged on failure, and any nonzero answer becomes true.
    SPBoolean flag = 0;
    if (!descriptor || descriptorSuite().GetBoolean(descriptor.get(), key, &flag) != kSPNoError)
        return false;
    value = flag != 0;
    return true;
}

bool readInteger(const Descriptor& descriptor, DescriptorKeyID key, int32_t& value) {
    // The test for an empty descriptor comes first, so no null handle reaches the suite. Unlike in
    // readBoolean, the host writes into value directly.
    return descriptor && descriptorSuite().GetInteger(descriptor.get(), key, &value) == kSPNoError;
}

bool readString(const Descriptor& descriptor, DescriptorKeyID key, char* text, uint32_t size) {
    return descriptor && descriptorSuite().GetString(descriptor.get(), key, text, size) == kSPNoError;
}

} // namespace zentavo::automation
