#include "converter/pipeline/input_descriptor.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentavo::converter {

bool InputDescriptor::open(const char* path) {
    close();
    // Not blocking: a path swapped for a pipe since it was looked at must
    // not wait for a writer. Reads of a regular file ignore the flag.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return false;
    char name[sizeof name_];
    struct stat held {
    }, named{};
    const bool usable = fstat(descriptor, &held) == 0 && S_ISREG(held.st_mode) &&
                        std::snprintf(name, sizeof name, "/dev/fd/%d", descriptor) > 0 &&
                        stat(name, &named) == 0 && named.st_dev == held.st_dev &&
                        named.st_ino == held.st_ino;
    if (!usable) {
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    std::snprintf(name_, sizeof name_, "%s", name);
    return true;
}

void InputDescriptor::close() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    name_[0] = '\0';
}

} // namespace zentavo::converter
