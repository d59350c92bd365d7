// A bundle that loads but exports no plug-in entry point.
#include "sdk/types.h"

ZENTAVO_EXPORT int zentavoTestNotAnEntry() {
    return 1;
}
