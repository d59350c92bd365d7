// Large image buffers on transparent huge pages where the system allows it:
// a 24-megapixel image spans some 50,000 ordinary pages, whose faults and
// release cost more than a whole stage of ours.
#pragma once

#include <cstddef>

namespace zentavo::converter {

// Asks for huge pages for the whole 2 MB pages inside [start, start + bytes),
// before they are first touched. Only advice: nothing changes when refused.
void adviseHugePages(void* start, size_t bytes);

} // namespace zentavo::converter
