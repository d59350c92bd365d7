// The product's name and version texts.
#pragma once

namespace zentavo {

const char* getProductName();
const char* getProductVersion();

} // namespace zentavo
