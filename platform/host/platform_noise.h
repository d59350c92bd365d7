// Qt's remarks about what its platform plug-in leaves out, which say nothing
// about the plug-ins under test and would bury what they report.
#pragma once

#include <QString>

namespace zentavo::host {

// Whether `message` is one of those remarks: the offscreen platform's
// "This plugin does not support raise()" and "... propagateSizeHints()", and
// QStandardPaths' note that XDG_RUNTIME_DIR is not set. Nothing else.
bool isPlatformNoise(const QString& message);

// Installs a Qt message handler that drops those remarks and passes every
// other message on to the handler that was in place. Call before the
// application object exists.
void dropPlatformNoise();

} // namespace zentavo::host
