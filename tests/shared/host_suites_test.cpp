/*
 * Checks how suites are acquired, kept and released, against a fake host. The fixture points
 * sSPBasic at FixtureHost::basic, whose callbacks log each request, and the tests compare that log
 * with the calls they expect. Acquired suites are kept in state that outlives a test, so TearDown
 * releases them while the pointer is still set.
 */
#include "sdk/result_codes.h"
#include "shared/host_identity.h"
#include "shared/host_suites.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace zentavo;

// A host that offers the property suite at version 1 and the action
// descriptor suite only up to version 2, and logs what it is asked.
struct FixtureHost {
    // Static, like the rest of the struct, because the callbacks are plain functions without an
    // object. SetUp clears the log but leaves playing alone.
    static inline std::vector<std::string> log;
    static inline intptr_t playing = 0;
    // Only its address is used, as the suite pointer to compare with.
    static inline int descriptorSuite = 0;

    static SPErr getProperty(OSType signature, OSType key, int32_t index, intptr_t* value, void**) {
        if (signature != kHostSignature || key != kPropertyPlayInProgress || index != 0)
            return kSPBadParameterError;
        *value = playing;
        return kSPNoError;
    }
    static inline PropertySuite property{getProperty, nullptr};

    static SPErr acquire(const char* name, int32_t version, const void** suite) {
        log.push_back("acquire " + std::string(name) + " " + std::to_string(version));
        if (!std::strcmp(name, kPropertySuite) && version == 1)
            *suite = &property;
        else if (!std::strcmp(name, kActionDescriptorSuite) && version == 2)
            *suite = &descriptorSuite;
        else
            return kSPSuiteNotFoundError;
        return kSPNoError;
    }
    static SPErr release(const char* name, int32_t version) {
        log.push_back("release " + std::string(name) + " " + std::to_string(version));
        return kSPNoError;
    }
    // Only acquire and release are filled in; the code under test must not call the other entries.
    static inline SPBasicSuite basic{acquire, release, nullptr, nullptr, nullptr, nullptr, nullptr};
};

class Suites : public testing::Test {
  protected:
    void SetUp() override {
        FixtureHost::log.clear();
        sSPBasic = &FixtureHost::basic;
    }
    void TearDown() override {
        PIUSuitesRelease();
        sSPBasic = nullptr;
    }
};

TEST_F(Suites, AcquisitionFallsBackToLowerVersionsAndIsKeptUntilReleased) {
    int32_t version = 0;
    EXPECT_EQ(acquireSuite(kActionDescriptorSuite, kActionDescriptorSuiteVersion, &version),
              &FixtureHost::descriptorSuite);
    // Version 3 was refused and 2 granted; the out parameter reports the version really obtained.
    EXPECT_EQ(version, 2);
    // Asks for 3 again and gets the version 2 that was kept. The log below has no entry for this
    // call.
    EXPECT_EQ(acquireSuite(kActionDescriptorSuite, 3), &FixtureHost::descriptorSuite);
    // Versions 2 and 1 are both refused, and the search ends with null.
    EXPECT_EQ(acquireSuite(kActionListSuite, kActionListSuiteVersion), nullptr);
    const std::string d = kActionDescriptorSuite, l = kActionListSuite;
    EXPECT_EQ(FixtureHost::log,
              (std::vector<std::string>{"acquire " + d + " 3", "acquire " + d + " 2",
                                        "acquire " + l + " 2", "acquire " + l + " 1"}));
    FixtureHost::log.clear();
    PIUSuitesRelease();
    // Released with the version obtained, 2, not the 3 asked for. The list suite was never
    // acquired and does not appear.
    EXPECT_EQ(FixtureHost::log, (std::vector<std::string>{"release " + d + " 2"}));
    FixtureHost::log.clear();
    PIUSuitesRelease();
    EXPECT_TRUE(FixtureHost::log.empty());
}

TEST_F(Suites, PlayInProgressComesFromThePlipProperty) {
    FixtureHost::playing = 0;
    EXPECT_FALSE(isPlayInProgress());
    FixtureHost::playing = 1;
    EXPECT_TRUE(isPlayInProgress());
    sSPBasic = nullptr;
    // Drops the property suite kept from the checks above; otherwise it could still answer with
    // playing at 1.
    PIUSuitesRelease();
    EXPECT_FALSE(isPlayInProgress()); // no host suite at hand
}

} // namespace
