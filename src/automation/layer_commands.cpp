// Commands on layers: visibility, rasterizing, merging, the user mask,
// duplicating into another document, deleting and renaming.
#include "automation/document_operations.h"
#include "automation/host_actions.h"
#include "shared/host_identity.h"

namespace zentavo::automation {

namespace {

// The key under which an event finds the object it acts on.
constexpr DescriptorKeyID kNull = fourCC("null");
constexpr DescriptorClassID kLayer = fourCC("Lyr ");

} // namespace

// This event gets its targets as a list, so the single target layer is wrapped twice: the
// reference goes into the list, the list into the descriptor. The three owners live until play has
// returned.
int32_t hideLayers(bool hide) {
    const Descriptor descriptor = makeDescriptor();
    const List layers = makeList();
    const Reference layer = targetLayer();
    listSuite().PutReference(layers.get(), layer.get());
    descriptorSuite().PutList(descriptor.get(), kNull, layers.get());
    return play(hide ? fourCC("Hd  ") : fourCC("Shw "), descriptor.get(), plugInDialogSilent);
}

int32_t rasterizeSmartObject() {
    const Descriptor descriptor = makeDescriptor();
    const Reference layer = targetLayer();
    descriptorSuite().PutReference(descriptor.get(), kNull, layer.get());
    // These identifiers, like the event's own, are strings that the host turns into numbers at run
    // time through typeId.
    descriptorSuite().PutEnumerated(descriptor.get(), fourCC("What"), typeId("rasterizeItem"),
                                    typeId("placed"));
    return play(typeId("rasterizeLayer"), descriptor.get(), plugInDialogSilent);
}

int32_t mergeLayers() {
    // No target is put in, so the host merges according to its own current layer selection.
    const Descriptor descriptor = makeDescriptor();
    return play(fourCC("Mrg2"), descriptor.get(), plugInDialogSilent);
}

void mergeDown() {
    // Photoshop 8 and Elements 4 get 'MrgL', Photoshop 9 and Elements 5 'Mrg2'; so does a host for
    // which neither flag is set.
    const bool oldHost = (isPhotoshop && hostVersion < 9) || (isElements && hostVersion < 5);
    play(oldHost ? fourCC("MrgL") : fourCC("Mrg2"), nullptr, plugInDialogSilent);
}

bool selectMask(bool makeVisible) {
    return playRefEnumeratedBoolean(fourCC("Chnl"), fourCC("Ordn"), fourCC("Msk "), fourCC("MkVs"),
                                    makeVisible, fourCC("slct"), plugInDialogSilent) == kSPNoError;
}

void deleteLayerMask() {
    // Must come first: the delete event names just the target channel, and this call makes the
    // mask that target.
    selectMask(false);
    playRefEnumerated(fourCC("Chnl"), fourCC("Ordn"), fourCC("Trgt"), fourCC("Dlt "),
                      plugInDialogSilent);
}

int32_t copyLayerToDocument(const char* title) {
    const Descriptor descriptor = makeDescriptor();
    const Reference layer = targetLayer();
    // The destination is looked up by its title; the source is the target layer.
    const Reference document = nameReference(fourCC("Dcmn"), title);
    descriptorSuite().PutReference(descriptor.get(), kNull, layer.get());
    descriptorSuite().PutReference(descriptor.get(), fourCC("T   "), document.get());
    descriptorSuite().PutInteger(descriptor.get(), fourCC("Vrsn"), 2);
    return play(fourCC("Dplc"), descriptor.get(), plugInDialogSilent);
}

int32_t deleteLayerByIndex(int32_t index) {
    const Descriptor descriptor = makeDescriptor();
    // Addressed by index, so the layer need not be the target one.
    const Reference layer = indexReference(kLayer, uint32_t(index));
    descriptorSuite().PutReference(descriptor.get(), kNull, layer.get());
    return play(fourCC("Dlt "), descriptor.get(), plugInDialogSilent);
}

void renameLayer(const char* name) {
    // The background layer keeps its name, and the caller is not told.
    if (isBackgroundSelected())
        return;
    const Descriptor descriptor = makeDescriptor();
    // 'setd' takes two parts: the reference says which object to change, and this second
    // descriptor holds the new values. Only the name is in it, so the event asks for no other
    // change.
    const Descriptor properties = makeDescriptor();
    const Reference layer = targetLayer();
    descriptorSuite().PutReference(descriptor.get(), kNull, layer.get());
    descriptorSuite().PutString(properties.get(), fourCC("Nm  "), name);
    descriptorSuite().PutObject(descriptor.get(), fourCC("T   "), kLayer, properties.get());
    play(fourCC("setd"), descriptor.get(), plugInDialogSilent);
}

} // namespace zentavo::automation
