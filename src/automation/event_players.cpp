// The generic players the commands are built on.
#include "automation/document_operations.h"
#include "automation/host_actions.h"

namespace zentavo::automation {

// For events that take no parameters. The host's result is dropped and 0 returned, so callers
// cannot detect a failure here.
int32_t playEvent(uint32_t event, int32_t option) {
    play(event, nullptr, option);
    return 0;
}

// Differs from playEvent in passing an empty descriptor instead of null; the result is dropped in
// the same way.
int32_t playEventDesc(uint32_t event, int32_t option) {
    const Descriptor descriptor = makeDescriptor();
    play(event, descriptor.get(), option);
    return 0;
}

// The enumerated reference becomes the event's target, and the host's result is passed on.
int32_t playRefEnumerated(uint32_t desiredClass, uint32_t type, uint32_t value, uint32_t event,
                          int32_t option) {
    const Descriptor descriptor = makeDescriptor();
    const Reference reference = enumeratedReference(desiredClass, type, value);
    descriptorSuite().PutReference(descriptor.get(), fourCC("null"), reference.get());
    return play(event, descriptor.get(), option);
}

// As playRefEnumerated, with flag added under key beside the target, for events that need one
// switch.
int32_t playRefEnumeratedBoolean(uint32_t desiredClass, uint32_t type, uint32_t value,
                                 uint32_t key, bool flag, uint32_t event, int32_t option) {
    const Descriptor descriptor = makeDescriptor();
    const Reference reference = enumeratedReference(desiredClass, type, value);
    descriptorSuite().PutReference(descriptor.get(), fourCC("null"), reference.get());
    descriptorSuite().PutBoolean(descriptor.get(), key, flag);
    return play(event, descriptor.get(), option);
}

} // namespace zentavo::automation
