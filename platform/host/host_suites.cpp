/*
 * Keeps a table of suites by name and version and serves it to plug-ins through the callbacks of
 * one SPBasicSuite. The host side fills the table, withholds names and sets the playing state; the
 * plug-in side acquires and releases, which moves the counts that outstandingSuites adds up. Both
 * sides share a single Registry.
 */
#include "host_suites.h"

#include "sdk/result_codes.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace zentavo::host {

namespace {

// The suite pointers are borrowed, so whoever adds a suite must keep it alive. A count in
// `acquired` falls back to 0 on release and its entry stays.
struct Registry {
    std::map<std::pair<std::string, int32_t>, const void*> suites;
    std::map<std::pair<std::string, int32_t>, int> acquired;
    std::set<std::string> withheld;
    bool playing = false;
};

// Built on first use, so it is ready even when called during the start-up of static objects.
Registry& registry() {
    static Registry instance;
    return instance;
}

// The version must match exactly: a suite added as 1 is not found as 2. A withheld suite gives the
// same answer as an unknown one, and on failure `*suite` is left alone.
SPErr acquireSuite(const char* name, int32_t version, const void** suite) {
    if (!name || !suite)
        return kSPBadParameterError;
    const auto key = std::make_pair(std::string(name), version);
    const auto found = registry().suites.find(key);
    if (found == registry().suites.end() || registry().withheld.count(key.first))
        return kSPSuiteNotFoundError;
    *suite = found->second;
    ++registry().acquired[key];
    return kSPNoError;
}

// Ignores the withheld names, so a suite acquired before it was withheld can still be given back.
// A release without a matching acquire is refused, which keeps the count from going below zero.
SPErr releaseSuite(const char* name, int32_t version) {
    if (!name)
        return kSPBadParameterError;
    const auto found = registry().acquired.find({name, version});
    if (found == registry().acquired.end() || found->second == 0)
        return kSPBadParameterError;
    --found->second;
    return kSPNoError;
}

SPBoolean isEqual(const char* token1, const char* token2) {
    return token1 && token2 && std::strcmp(token1, token2) == 0;
}

// malloc(0) may return null, which would pass for lack of memory, so an empty request asks for one
// byte.
SPErr allocateBlock(size_t size, void** block) {
    if (!block)
        return kSPBadParameterError;
    *block = std::malloc(size ? size : 1);
    return *block ? kSPNoError : kSPOutOfMemoryError;
}

SPErr freeBlock(void* block) {
    std::free(block);
    return kSPNoError;
}

SPErr reallocateBlock(void* block, size_t newSize, void** newBlock) {
    if (!newBlock)
        return kSPBadParameterError;
    // On failure the old block stays valid and still belongs to the caller, and `*newBlock` is
    // untouched.
    void* moved = std::realloc(block, newSize ? newSize : 1);
    if (!moved)
        return kSPOutOfMemoryError;
    *newBlock = moved;
    return kSPNoError;
}

SPErr undefined() {
    return kSPBadParameterError;
}

SPErr getProperty(OSType signature, OSType key, int32_t index, intptr_t* simpleProperty,
                  void** complexProperty) {
    // Cleared before the checks, so the caller finds null there even when the request is refused.
    if (complexProperty)
        *complexProperty = nullptr;
    if (signature != kHostSignature || index != 0 || !simpleProperty)
        return kSPBadParameterError;
    if (key == kPropertyPlayInProgress) {
        *simpleProperty = registry().playing ? 1 : 0;
        return kSPNoError;
    }
    return kSPBadParameterError; // a property this host does not have
}

SPErr setProperty(OSType, OSType, int32_t, intptr_t, void*) {
    return kSPBadParameterError;
}

PropertySuite propertySuite{getProperty, setProperty};
SPBasicSuite basic{acquireSuite, releaseSuite,    isEqual,  allocateBlock,
                   freeBlock,    reallocateBlock, undefined};

} // namespace

// The static initialiser adds the property suite once, on the first call; later calls only return
// the pointer.
SPBasicSuite* basicSuite() {
    static const bool registered = [] {
        addSuite(kPropertySuite, kPropertySuiteVersion, &propertySuite);
        return true;
    }();
    (void)registered;
    return &basic;
}

// Adding the same name and version again replaces the earlier suite.
void addSuite(const std::string& name, int32_t version, const void* suite) {
    registry().suites[{name, version}] = suite;
}

void withholdSuite(const std::string& name) {
    registry().withheld.insert(name);
}

void setPlayInProgress(bool playing) {
    registry().playing = playing;
}

// Counts acquisitions, not names: a suite acquired three times and released once adds 2.
int outstandingSuites() {
    int count = 0;
    for (const auto& [key, times] : registry().acquired)
        count += times;
    return count;
}

} // namespace zentavo::host
