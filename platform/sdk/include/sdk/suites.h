// The basic suite through which every other host suite is acquired, the
// suite names and versions the plug-ins ask for, and the property suite.
#pragma once

#include "sdk/types.h"

#include <cstddef>
#include <cstdint>

struct SPBasicSuite {
    // Hands out the suite `name` of exactly `version`; kSPSuiteNotFoundError
    // when the host has no such suite or not that version.
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
    // String equality of two tokens (callers, selectors, suite names).
    SPBoolean (*IsEqual)(const char* token1, const char* token2);
    SPErr (*AllocateBlock)(size_t size, void** block);
    SPErr (*FreeBlock)(void* block);
    SPErr (*ReallocateBlock)(void* block, size_t newSize, void** newBlock);
    SPErr (*Undefined)();
};

// Suites of the host, by name and the version the plug-ins ask for first.
inline constexpr const char kActionDescriptorSuite[] = "df135115-c769-11d0-8079-00c04fd7ec47";
inline constexpr int32_t kActionDescriptorSuiteVersion = 3;
inline constexpr const char kActionReferenceSuite[] = "df135117-c769-11d0-8079-00c04fd7ec47";
inline constexpr int32_t kActionReferenceSuiteVersion = 3;
inline constexpr const char kActionListSuite[] = "df135116-c769-11d0-8079-00c04fd7ec47";
inline constexpr int32_t kActionListSuiteVersion = 2;
inline constexpr const char kActionControlSuite[] = "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee";
inline constexpr int32_t kActionControlSuiteVersion = 3;
inline constexpr const char kBasicActionControlSuite[] = "3eb7c480-8797-11d1-8da7-00c04fd5f7ee";
inline constexpr int32_t kBasicActionControlSuiteVersion = 2;
inline constexpr const char kPropertySuite[] = "Photoshop Property Suite for Plug-ins";
inline constexpr int32_t kPropertySuiteVersion = 1;
inline constexpr const char kHandleSuite[] = "Photoshop Handle Suite for Plug-ins";
inline constexpr int32_t kHandleSuiteVersion = 2;
inline constexpr const char kAliasUtilitySuite[] = "Photoshop Alias Utility Suite";
inline constexpr int32_t kAliasUtilitySuiteVersion = 1;
inline constexpr const char kZStringSuite[] = "AS ZString Suite";
inline constexpr int32_t kZStringSuiteVersion = 1;

// Host properties: the host's signature and the key telling whether an
// action is being played (non-zero while playing).
inline constexpr OSType kHostSignature = fourCC("8BIM");
inline constexpr OSType kPropertyPlayInProgress = fourCC("plip");

struct PropertySuite {
    // Simple properties come back in `simpleProperty`; complex ones (not used
    // here) as a host-allocated block in `complexProperty`.
    SPErr (*GetProperty)(OSType signature, OSType key, int32_t index, intptr_t* simpleProperty,
                         void** complexProperty);
    SPErr (*SetProperty)(OSType signature, OSType key, int32_t index, intptr_t simpleProperty,
                         void* complexProperty);
};
