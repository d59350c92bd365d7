// Commands on the selection, the saved channels and the clipboard.
#include "automation/document_operations.h"
#include "automation/host_actions.h"

namespace zentavo::automation {

namespace {

constexpr DescriptorKeyID kNull = fourCC("null");
constexpr DescriptorKeyID kTo = fourCC("T   ");
constexpr DescriptorClassID kChannel = fourCC("Chnl");

// The selection is addressed as a property of the channel class, which lets the events below use
// it like a channel, as source, target or operand.
Reference selectionReference() {
    return propertyReference(kChannel, fourCC("fsel"));
}

// 'setd' of the selection to `to` (a reference, or an enumerated value).
int32_t setSelection(const Reference* to, DescriptorEnumID ordinal) {
    const Descriptor descriptor = makeDescriptor();
    const Reference selection = selectionReference();
    descriptorSuite().PutReference(descriptor.get(), kNull, selection.get());
    // A given reference wins and ordinal is ignored, so callers then pass 0. With null, ordinal is
    // a value of the 'Ordn' enumeration, such as 'Al  ' or 'None'.
    if (to)
        descriptorSuite().PutReference(descriptor.get(), kTo, to->get());
    else
        descriptorSuite().PutEnumerated(descriptor.get(), kTo, fourCC("Ordn"), ordinal);
    return play(fourCC("setd"), descriptor.get(), plugInDialogSilent);
}

int32_t paste(DescriptorEventID event) {
    // Both paste commands come through here and differ in the event alone; anti-aliasing is
    // switched off for either.
    const Descriptor descriptor = makeDescriptor();
    descriptorSuite().PutEnumerated(descriptor.get(), fourCC("AntA"), fourCC("Annt"),
                                    fourCC("Anno"));
    return play(event, descriptor.get(), plugInDialogSilent);
}

} // namespace

int32_t selectAll() {
    return setSelection(nullptr, fourCC("Al  "));
}

int32_t unselectAll() {
    return setSelection(nullptr, fourCC("None"));
}

int32_t copyClipboard() {
    return play(fourCC("copy"), nullptr, plugInDialogSilent);
}

int32_t pasteInto() {
    // The host's answer is not passed on here, while pasteClipboard returns it.
    paste(fourCC("PstI"));
    return 0;
}

int32_t pasteClipboard() {
    return paste(fourCC("past"));
}

int32_t clearClipboard() {
    const Descriptor descriptor = makeDescriptor();
    // Limits the purge to the clipboard.
    descriptorSuite().PutEnumerated(descriptor.get(), kNull, fourCC("PrgI"), fourCC("Clpb"));
    return play(fourCC("Prge"), descriptor.get(), plugInDialogSilent);
}

int32_t saveSelectionToChannel(const char* name, int32_t option) {
    const Descriptor descriptor = makeDescriptor();
    // Duplicating the selection property is what creates the channel.
    const Reference selection = selectionReference();
    descriptorSuite().PutReference(descriptor.get(), kNull, selection.get());
    // Without a name the key is left out and the naming is up to the host.
    if (name)
        descriptorSuite().PutString(descriptor.get(), fourCC("Nm  "), name);
    // The caller picks the dialog option here, where the other commands in these files fix it to
    // silent.
    return play(fourCC("Dplc"), descriptor.get(), option);
}

int32_t selectionFromChannel(const char* name) {
    // A null name means the channel that is the target at the moment.
    const Reference channel = name ? nameReference(kChannel, name)
                                   : enumeratedReference(kChannel, fourCC("Ordn"), fourCC("Trgt"));
    return setSelection(&channel, 0);
}

int32_t deleteChannel(const char* name) {
    const Descriptor descriptor = makeDescriptor();
    // No fallback to the target channel here, unlike in selectionFromChannel: the name has to be
    // given.
    const Reference channel = nameReference(kChannel, name);
    descriptorSuite().PutReference(descriptor.get(), kNull, channel.get());
    return play(fourCC("Dlt "), descriptor.get(), plugInDialogSilent);
}

int32_t selectionFromMask() {
    // Everything is selected first, so that intersecting with the mask leaves the mask itself.
    // Without this step an earlier selection would cut the result down.
    selectAll();
    const Descriptor descriptor = makeDescriptor();
    // Names the mask directly by channel kind, so it need not be the target channel.
    const Reference mask = enumeratedReference(kChannel, kChannel, fourCC("Msk "));
    const Reference selection = selectionReference();
    descriptorSuite().PutReference(descriptor.get(), kNull, mask.get());
    descriptorSuite().PutReference(descriptor.get(), fourCC("With"), selection.get());
    descriptorSuite().PutInteger(descriptor.get(), fourCC("Vrsn"), 1);
    descriptorSuite().PutBoolean(descriptor.get(), typeId("maskParameters"), true);
    return play(fourCC("Intr"), descriptor.get(), plugInDialogSilent);
}

int32_t selectionFrom(uint32_t channel) {
    // For 'Msk ' the target channel is used, so the mask has to be the target already, as it is
    // after selectMask. Other values name their channel directly.
    const Reference from = channel == fourCC("Msk ")
                               ? enumeratedReference(kChannel, fourCC("Ordn"), fourCC("Trgt"))
                               : enumeratedReference(kChannel, kChannel, channel);
    return setSelection(&from, 0);
}

int32_t combineSelectionWithTransparency(int32_t mode, bool ordinal) {
    // 1 adds the transparency to the selection, 2 subtracts it, and any other mode, 0 or 3 alike,
    // intersects the two.
    const DescriptorEventID event =
        mode == 1 ? fourCC("Add ") : mode == 2 ? fourCC("Sbtr") : fourCC("Intr");
    const Descriptor descriptor = makeDescriptor();
    // The flag changes just the enumeration type that 'Trsp' is given under: 'Ordn' when true,
    // 'Chnl' when false.
    const Reference transparency =
        enumeratedReference(kChannel, ordinal ? fourCC("Ordn") : kChannel, fourCC("Trsp"));
    const Reference selection = selectionReference();
    descriptorSuite().PutReference(descriptor.get(), kNull, transparency.get());
    descriptorSuite().PutReference(descriptor.get(), fourCC("With"), selection.get());
    return play(event, descriptor.get(), plugInDialogSilent);
}

} // namespace zentavo::automation
