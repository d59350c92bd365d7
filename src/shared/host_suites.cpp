/*
 * Acquires host suites on demand and remembers each one, so that later requests are served from
 * the list and PIUSuitesRelease can give everything back. Entries are tied to the basic suite they
 * came from, and one is reused only while that same basic suite is current.
 */
#include "host_suites.h"

#include <string>
#include <vector>

namespace zentavo {

SPBasicSuite* sSPBasic = nullptr;

namespace {

struct AcquiredSuite {
    std::string name;
    int32_t version;
    const void* suite;
    SPBasicSuite* basic; // the basic suite it came from, to give it back to
};

std::vector<AcquiredSuite>& acquiredSuites() {
    // Local to the function, so it is built on first use, whatever the order in which other
    // statics start.
    static std::vector<AcquiredSuite> suites;
    return suites;
}

} // namespace

const void* acquireSuite(const char* name, int32_t version, int32_t* acquiredVersion) {
    for (const AcquiredSuite& known : acquiredSuites())
        if (known.name == name && known.basic == sSPBasic && known.version <= version) {
            if (acquiredVersion)
                *acquiredVersion = known.version;
            return known.suite;
        }
    if (!sSPBasic || !name)
        return nullptr;
    // With version 3 this asks for 3, 2, then 1. Failures are not remembered, so the next call
    // asks the host again.
    for (int32_t tried = version; tried >= 1; --tried) {
        const void* suite = nullptr;
        if (sSPBasic->AcquireSuite(name, tried, &suite) == kSPNoError && suite) {
            acquiredSuites().push_back({name, tried, suite, sSPBasic});
            if (acquiredVersion)
                *acquiredVersion = tried;
            return suite;
        }
    }
    return nullptr;
}

} // namespace zentavo

void PIUSuitesRelease() {
    auto& suites = zentavo::acquiredSuites();
    for (const auto& acquired : suites)
        acquired.basic->ReleaseSuite(acquired.name.c_str(), acquired.version);
    // Emptying the list keeps a later acquireSuite from handing out released pointers.
    suites.clear();
}
