/*
 * Supplies the product's name and version as literals callers never free.
 */
#include "product.h"

namespace zentavo {

const char* getProductName() { return "Zentavo"; }
const char* getProductVersion() { return "Zentavo 3.10"; }

} // namespace zentavo
