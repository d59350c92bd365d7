// The table of the host's events. Events that act on several kinds of
// object ('setd', 'Dplc', 'slct', 'Dlt ') go by what their 'null' names.
#include "event_support.h"
#include "vocabulary.h"

namespace zentavo::host {

namespace {

// Sets the selection or a layer's name, depending on what 'null' names; other targets fail the
// call with a message.
SPErr setEvent(EventCall& call) {
    const auto target = argumentTarget(call);
    // argumentTarget has already dealt with the error text, so only the code is returned. The
    // other handlers here do the same.
    if (!target)
        return kActionNoSuchObject;
    if (target->kind == Target::Kind::Channel && target->channel == ChannelKind::Selection)
        return setSelection(call, *target->document);
    // A reference to a property of a layer is not a rename, so it falls through to the failure
    // below.
    if (target->kind == Target::Kind::Layer && !target->property)
        return renameLayer(call, *target);
    return call.fail(kActionCannotDo, "the host sets only the selection and a layer's name");
}

SPErr duplicateEvent(EventCall& call) {
    const auto target = argumentTarget(call);
    if (!target)
        return kActionNoSuchObject;
    switch (target->kind) {
    case Target::Kind::Document:
        return duplicateDocument(call, *target);
    case Target::Kind::Layer:
        return duplicateLayerInto(call, *target);
    case Target::Kind::Channel:
        // Among channels only the selection can be duplicated, which saves it as a channel. Other
        // channel kinds leave the switch and share the failure at the end.
        if (target->channel == ChannelKind::Selection)
            return saveSelectionToChannel(call, *target->document);
        break;
    default:
        break;
    }
    return call.fail(kActionCannotDo, "the host duplicates documents, layers and the selection");
}

SPErr selectEvent(EventCall& call) {
    const auto target = argumentTarget(call);
    if (!target)
        return kActionNoSuchObject;
    if (target->kind == Target::Kind::Document)
        return selectDocument(call, *target);
    if (target->kind == Target::Kind::Layer)
        return selectLayer(call, *target);
    // The mask is the one channel kind accepted here; any other gets the failure below.
    if (target->kind == Target::Kind::Channel && target->channel == ChannelKind::LayerMask)
        return selectLayerMask(call);
    return call.fail(kActionCannotDo, "the host selects documents, layers and layer masks");
}

SPErr deleteEvent(EventCall& call) {
    const auto target = argumentTarget(call);
    if (!target)
        return kActionNoSuchObject;
    if (target->kind == Target::Kind::Layer)
        return deleteLayer(call, *target);
    // Past this check the target is a channel, which the switch on target->channel depends on.
    if (target->kind != Target::Kind::Channel)
        return call.fail(kActionCannotDo, "the host deletes layers and channels");
    Document& document = *target->document;
    switch (target->channel) {
    case ChannelKind::Saved:
        return deleteSavedChannel(call, document, target->savedChannel);
    case ChannelKind::LayerMask:
        return deleteLayerMask(call, document);
    // This kind stands for whatever channel the document has targeted at the moment. With the mask
    // targeted, the mask is deleted; with the composite targeted, the call fails.
    case ChannelKind::Target:
        if (document.targetChannel == TargetChannel::LayerMask)
            return deleteLayerMask(call, document);
        return call.fail(kActionCannotDo, "the composite channel cannot be deleted");
    default:
        return call.fail(kActionCannotDo, "this channel cannot be deleted");
    }
}

// Builds the table from event ID to handler. A handler takes only the call, so functions that need
// a flag or a mode are wrapped in lambdas: 'Intr', 'Add ' and 'Sbtr' share combineSelection with
// 0, 1 and 2. Codes are four characters long, so short ones keep their trailing spaces. A map
// holds one entry per key, so a repeated code would lose a handler without any message.
std::map<DescriptorEventID, EventHandler> makeHandlers() {
    return {
        {fourCC("Hd  "), [](EventCall& call) { return hideOrShow(call, true); }},
        {fourCC("Shw "), [](EventCall& call) { return hideOrShow(call, false); }},
        {fourCC("CnvM"), convertModeEvent},
        {typeIdOf("rasterizeLayer"), rasterizeLayer},
        {fourCC("Mrg2"), [](EventCall& call) { return mergeLayers(call, true); }},
        {fourCC("MrgL"), [](EventCall& call) { return mergeLayers(call, false); }},
        {fourCC("FltI"), flattenEvent},
        {fourCC("Dplc"), duplicateEvent},
        {fourCC("Mk  "), makeDocumentFromLayer},
        {fourCC("slct"), selectEvent},
        {fourCC("Dlt "), deleteEvent},
        {fourCC("save"), saveEvent},
        {fourCC("Cls "), closeEvent},
        {fourCC("setd"), setEvent},
        {fourCC("copy"), copyEvent},
        {fourCC("past"), [](EventCall& call) { return pasteEvent(call, false); }},
        {fourCC("PstI"), [](EventCall& call) { return pasteEvent(call, true); }},
        {fourCC("Prge"), purgeEvent},
        {fourCC("Intr"), [](EventCall& call) { return combineSelection(call, 0); }},
        {fourCC("Add "), [](EventCall& call) { return combineSelection(call, 1); }},
        {fourCC("Sbtr"), [](EventCall& call) { return combineSelection(call, 2); }},
        {fourCC("Opn "), openEvent},
    };
}

} // namespace

// Finds the reference under `key` and resolves it against the model. On an empty result the caller
// still has to return an error code itself, because only the text is handled here.
std::optional<Target> argumentTarget(EventCall& call, DescriptorKeyID key) {
    const Reference* reference =
        key == kNull ? targetOf(call.arguments) : referenceOf(call.arguments, key);
    if (!reference) {
        call.error = "the descriptor names no object under " + describeId(key);
        return std::nullopt;
    }
    return resolve(call.model, *reference, call.error);
}

// A null result comes with call.error set; the caller must stop and return its own code.
Document* frontDocument(EventCall& call) {
    Document* document = call.model.frontDocument();
    if (!document)
        call.error = "no document is open";
    return document;
}

// The active layer can outlive the targets, since it may be the last target there was. An empty
// target list is therefore tested separately, and a layer is not changed just because it was
// active before.
Layer* targetLayer(EventCall& call, Document& document) {
    if (document.targets.empty() || !document.activeLayer()) {
        call.error = "no layer is the target";
        return nullptr;
    }
    return document.activeLayer();
}

// The table is built on the first call and then kept until the program ends, so callers may hold
// on to the reference and to the handlers in it.
const std::map<DescriptorEventID, EventHandler>& eventHandlers() {
    static const std::map<DescriptorEventID, EventHandler> handlers = makeHandlers();
    return handlers;
}

} // namespace zentavo::host
