/*
 * Runs scripting events against the document model on behalf of plug-ins. play picks a handler
 * and, on success, records a history state, hands back the result and tells the notifiers; get
 * reads properties without those side effects. Both pass an EventCall along, through which
 * handlers return results, error text and the changed document. While suspendHistory runs its
 * callback, changes to the front document collapse into one named state. Notifiers get descriptors
 * lent through handOut and takeBack, and current() returns the host constructed last.
 */
#include "action_host.h"

#include "action_suites.h"

#include "sdk/result_codes.h"
#include "vocabulary.h"

#include <algorithm>
#include <cstdio>

namespace zentavo::host {

namespace {

ActionHost* gCurrent = nullptr;

constexpr DescriptorEventID kGet = fourCC("getd");

} // namespace

std::string historyNameOf(DescriptorEventID event) {
    const auto word = stringIdOf(event);
    return word ? *word : describeId(event);
}

ActionHost::ActionHost(ActionHostSettings settings) : settings_(settings) {
    gCurrent = this;
}

// Only the current host clears the pointer: with A built before B, destroying A leaves B current.
ActionHost::~ActionHost() {
    if (gCurrent == this)
        gCurrent = nullptr;
}

ActionHost* ActionHost::current() {
    return gCurrent;
}

void ActionHost::trace(const std::string& line) const {
    if (!settings_.trace)
        return;
    std::fprintf(stderr, "zentavo-host: %s\n", line.c_str());
    std::fflush(stderr);
}

SPErr ActionHost::play(DescriptorEventID event, const Descriptor* arguments,
                       PIDialogPlayOptions options, std::optional<Descriptor>& result) {
    EventCall call{*this, model_, arguments, options, std::nullopt, nullptr, {}, {}};
    // Stands when no branch finds a handler, which is why the last branch sets just the error
    // text.
    SPErr status = kActionNoSuchEvent;
    const bool refused = std::find(settings_.refusedEvents.begin(), settings_.refusedEvents.end(),
                                   event) != settings_.refusedEvents.end();
    if (refused) {
        status = call.fail(kActionCannotDo, "the host was told to refuse this event");
    } else if (event == kGet) {
        const Reference* reference = targetOf(arguments);
        Descriptor properties;
        status = reference ? getProperties(call, *reference, properties)
                           : call.fail(kActionBadDescriptor, "'getd' needs a reference");
        if (status == kSPNoError)
            call.result = std::move(properties);
    } else if (const auto handler = eventHandlers().find(event); handler != eventHandlers().end()) {
        status = handler->second(call);
    } else {
        call.error = "the host has no such event";
    }
    trace("play " + describeId(event) + " option " + std::to_string(options) +
          (arguments ? " " + describe(*arguments) : std::string(" (no descriptor)")) + " -> " +
          std::to_string(status) + (call.result ? " " + describe(*call.result) : std::string()));
    // Leaves before history, `result` and the notifiers, so a failed event reaches none of them.
    if (status != kSPNoError) {
        trace("play " + describeId(event) + " failed: " + call.error);
        return status;
    }
    if (call.changed && model_.indexOf(*call.changed) >= 0)
        recordHistory(*call.changed,
                      call.historyName.empty() ? historyNameOf(event) : call.historyName);
    result = std::move(call.result);
    // A close is heard only when it asks to be.
    const bool heard = event != fourCC("Cls ") ||
                       booleanOf(arguments, typeIdOf("forceNotify")).value_or(false);
    // Gets and unforced closes end here silently but still report success.
    if (event != kGet && heard)
        notify(event, arguments);
    return kSPNoError;
}

SPErr ActionHost::get(const Reference& reference, Descriptor& result) {
    EventCall call{*this, model_, nullptr, plugInDialogSilent, std::nullopt, nullptr, {}, {}};
    const SPErr status = getProperties(call, reference, result);
    trace("get " + describe(reference) + " -> " + std::to_string(status) +
          (status == kSPNoError ? " " + describe(result) : ": " + call.error));
    return status;
}

void ActionHost::announce(DescriptorEventID event, const Descriptor& descriptor) {
    trace("host event " + describeId(event) + " " + describe(descriptor));
    notify(event, &descriptor);
}

void ActionHost::notify(DescriptorEventID event, const Descriptor* descriptor) {
    // A notifier may add or remove notifiers: each one registered before the
    // event and still registered when its turn comes is called once.
    const std::vector<Notifier> registered = notifiers_;
    for (const Notifier& notifier : registered) {
        if (notifier.event != eventAll && notifier.event != event)
            continue;
        const bool still = std::any_of(notifiers_.begin(), notifiers_.end(), [&](const Notifier& n) {
            return n.plugIn == notifier.plugIn && n.event == notifier.event && n.proc == notifier.proc;
        });
        if (!still)
            continue;
        // Each notifier gets a descriptor of its own, so what one does to it can't reach the next.
        // A missing descriptor becomes an empty one.
        const PIActionDescriptor lent = handOut(descriptor ? *descriptor : Descriptor{});
        notifier.proc(event, lent, 0, notifier.data);
        takeBack(lent);
    }
}

SPErr ActionHost::addNotifier(PluginRef plugIn, DescriptorEventID event,
                              PIActionNotifyProc notifier, void* data) {
    if (!notifier)
        return kSPBadParameterError;
    notifiers_.push_back({plugIn, event, notifier, data});
    trace("notifier added for " + describeId(event));
    return kSPNoError;
}

SPErr ActionHost::removeNotifier(PluginRef plugIn, DescriptorEventID event) {
    // The procedure isn't compared: of several notifiers of one plug-in for one event, the oldest
    // goes and the others stay.
    const auto found = std::find_if(notifiers_.begin(), notifiers_.end(), [&](const Notifier& n) {
        return n.plugIn == plugIn && n.event == event;
    });
    if (found == notifiers_.end())
        return kSPBadParameterError;
    notifiers_.erase(found);
    trace("notifier removed for " + describeId(event));
    return kSPNoError;
}

void ActionHost::recordHistory(Document& document, const std::string& stateName) {
    // Marks the outermost suspension of the document and adds no state. If document 7 is suspended
    // twice, the inner suspension ends unmarked and records nothing; the outer one then records a
    // single state under its own name.
    for (Suspension& suspension : suspensions_)
        if (suspension.documentId == document.id) {
            suspension.changed = true;
            return;
        }
    document.history.push_back(stateName);
}

SPErr ActionHost::suspendHistory(const Reference& reference, PIActionSuspendHistoryProc proc,
                                 void* data, const std::string& historyName) {
    Descriptor unused;
    // The lookup just proves that the reference resolves to something with a title; the values
    // aren't used. On failure `proc` isn't called.
    EventCall call{*this, model_, nullptr, plugInDialogSilent, std::nullopt, nullptr, {}, {}};
    if (!proc || getProperties(call, reference, unused) != kSPNoError ||
        !unused.find(fourCC("Ttl ")) || !model_.frontDocument())
        return kSPBadParameterError;
    // The reference names the target document (the only form plug-ins use).
    const int documentId = model_.frontDocument()->id;
    // Kept by id, since the callback may close the document, in which case the search afterwards
    // finds nothing to record.
    suspensions_.push_back({documentId});
    trace("history suspended as \"" + historyName + "\"");
    const SPErr result = proc(data);
    const Suspension done = suspensions_.back();
    // Has to be popped before recordHistory, which would otherwise find this suspension and just
    // mark it again.
    suspensions_.pop_back();
    for (const auto& document : model_.documents)
        if (document->id == documentId && done.changed)
            recordHistory(*document, historyName);
    trace("history resumed, result " + std::to_string(result));
    // The callback's own status is returned; changes it made are recorded even when it failed.
    return result;
}

} // namespace zentavo::host
