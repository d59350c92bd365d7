// Makes the plug-in's dialogs known to showDialog by their class names.
#pragma once

namespace zentavo {

void registerDialogs();

} // namespace zentavo
