// The host's automation commands:
//   automate TITLE DOCUMENT.json   open the documents, run the command TITLE
//   automate about TITLE           its About box
//   start                          start (Startup, the host's first event) and quit
//   menu                           print the automation menu entries
// Every run starts the host as the real one does ("Startup" to the
// plug-ins that ask for it, then the host's first event to the notifiers)
// and quits it ("Shutdown"). With --out DIR the documents are written
// there afterwards (document_output.h).
#pragma once

#include "host_options.h"
#include "plugin_loader.h"

#include <vector>

namespace zentavo::host {

bool isAutomationCommand(const std::string& command);
int runAutomationCommand(const HostOptions& options, const std::vector<LoadedPlugin>& plugins);

} // namespace zentavo::host
