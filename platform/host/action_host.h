// The host's action scripting: plays events on the document model, reads
// properties of its objects, keeps the notifiers and the history. The
// action suites (action_suites.cpp) are its face towards the plug-ins.
//
// With tracing on, every play and get is logged on standard error:
//   zentavo-host: play 'Hd  ' option 2 {'null': [ref(enum('Lyr ', 'Ordn', 'Trgt'))]} -> 0
//   zentavo-host: get ref(prop('Prpr', 'Bckg') / enum('Lyr ', 'Ordn', 'Trgt')) -> 0 {'Bckg': true}
// and an event that fails says why:
//   zentavo-host: play 'Dlt ' failed: the layer has no mask
#pragma once

#include "action_values.h"
#include "document_model.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zentavo::host {

class ActionHost;

// What an event handler gets and gives back.
struct EventCall {
    ActionHost& host;
    DocumentModel& model;
    const Descriptor* arguments; // null when played without a descriptor
    PIDialogPlayOptions options;
    std::optional<Descriptor> result;
    Document* changed = nullptr; // the document whose state the event changed
    std::string historyName;     // its history state, the event's name unless set
    std::string error;           // why the event failed

    // Fails the call with `why`.
    SPErr fail(SPErr code, std::string why) {
        error = std::move(why);
        return code;
    }
};

using EventHandler = SPErr (*)(EventCall& call);

// Opens a file through Camera Raw for the 'Opn ' event.
using CameraRawOpener = std::function<SPErr(EventCall& call)>;

struct ActionHostSettings {
    bool trace = false;
    bool elements = false;
    int hostVersion = 20;
    std::vector<DescriptorEventID> refusedEvents; // plays of these fail, for tests
};

class ActionHost {
  public:
    explicit ActionHost(ActionHostSettings settings);
    ~ActionHost();
    ActionHost(const ActionHost&) = delete;
    ActionHost& operator=(const ActionHost&) = delete;

    // The host the suites act on; null when none runs.
    static ActionHost* current();

    DocumentModel& model() { return model_; }
    const ActionHostSettings& settings() const { return settings_; }
    void setCameraRawOpener(CameraRawOpener opener) { cameraRaw_ = std::move(opener); }
    const CameraRawOpener& cameraRawOpener() const { return cameraRaw_; }

    // Plays `event`; successful events go to the notifiers.
    SPErr play(DescriptorEventID event, const Descriptor* arguments, PIDialogPlayOptions options,
               std::optional<Descriptor>& result);
    // The object or property named by `reference`.
    SPErr get(const Reference& reference, Descriptor& result);
    // The host's own event: only the notifiers hear it.
    void announce(DescriptorEventID event, const Descriptor& descriptor);

    SPErr addNotifier(PluginRef plugIn, DescriptorEventID event, PIActionNotifyProc notifier,
                      void* data);
    SPErr removeNotifier(PluginRef plugIn, DescriptorEventID event);
    int notifierCount() const { return int(notifiers_.size()); }

    SPErr suspendHistory(const Reference& document, PIActionSuspendHistoryProc proc, void* data,
                         const std::string& historyName);

  private:
    struct Notifier {
        PluginRef plugIn;
        DescriptorEventID event;
        PIActionNotifyProc proc;
        void* data;
    };
    struct Suspension {
        int documentId;
        bool changed = false;
    };

    void notify(DescriptorEventID event, const Descriptor* descriptor);
    void recordHistory(Document& document, const std::string& stateName);
    void trace(const std::string& line) const;

    ActionHostSettings settings_;
    DocumentModel model_;
    CameraRawOpener cameraRaw_;
    std::vector<Notifier> notifiers_;
    std::vector<Suspension> suspensions_;
};

// The handlers of every event the host knows, by event identifier.
const std::map<DescriptorEventID, EventHandler>& eventHandlers();

// Property reads (property_reads.cpp).
SPErr getProperties(EventCall& call, const Reference& reference, Descriptor& result);

// A human name for an event's history state ("Hide Layer" style).
std::string historyNameOf(DescriptorEventID event);

} // namespace zentavo::host
