// The test bundle's script: one command per line, descriptors in the
// notation of the host's trace.
//
//   play 'Hd  ' 2 {'null': [ref(enum('Lyr ', 'Ordn', 'Trgt'))]}
//   play "rasterizeLayer" {'null': ref(enum('Lyr ', 'Ordn', 'Trgt')), 'What': enum("rasterizeItem", "placed")}
//   get ref(prop('Prpr', 'Bckg') / enum('Lyr ', 'Ordn', 'Trgt'))
//   info 'Dcmn' 'Md  '        (the basic action control's target property)
//   type "smartObject"        (string to type and back)
//   suspend "History name"    (the following lines run with the history suspended)
//
// Each line's outcome goes to standard error:
//   test-events: play 'Hd  ' -> 0
//   test-events: get ... -> 0 {'Bckg': false}
#pragma once

#include "sdk/actions.h"

#include <string>
#include <vector>

struct Suites {
    const ActionDescriptorSuite* descriptor;
    const ActionReferenceSuite* reference;
    const ActionListSuite* list;
    const ActionControlSuite* control;
    const BasicActionControlSuite* basicControl;
    const HandleSuite* handle;
    const AliasUtilitySuite* alias;
    const ZStringSuite* zstring;
};

// Runs one line; false when it cannot be understood (said on standard error).
bool runLine(const Suites& suites, const std::string& line);
// A code as 'Code', or "stringID" when it has no printable code.
std::string idText(const Suites& suites, OSType id);
// A descriptor in the trace's notation.
std::string describe(const Suites& suites, PIActionDescriptor descriptor);

// The lines after "suspend", run by suspendedRunner() inside SuspendHistory.
void setSuspendedLines(const Suites& suites, std::vector<std::string> lines);
PIActionSuspendHistoryProc suspendedRunner();
