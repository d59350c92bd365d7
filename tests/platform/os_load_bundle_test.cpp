/*
 * Loads a plug-in bundle made by the build and checks its folders, its identifier and its exported
 * entry point. The order is readBundle, loadBundle, then a symbol lookup in the returned handle.
 */
#include "os/bundles.h"
#include "sdk/format_record.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace zentavo::os;

TEST(LoadBundle, ABuiltPluginBundleHasTheLayoutAndLoads) {
    const std::string path = ZENTAVO_TEST_BUNDLES_DIR "/ZentavoTestFormat.plugin";
    ASSERT_TRUE(std::filesystem::is_directory(path + "/Contents/Resources"));
    const auto bundle = readBundle(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->identifier(), "com.CobaltHarbour.ZentavoTestFormat");
    EXPECT_EQ(bundle->executablePath(), path + "/Contents/MacOS/ZentavoTestFormat");

    std::string error;
    void* handle = loadBundle(*bundle, error);
    ASSERT_NE(handle, nullptr) << error;
    EXPECT_NE(dlsym(handle, kFormatEntryName), nullptr);
    // Nothing here calls registerBundle: a successful load enters the bundle in the registry by
    // itself.
    EXPECT_TRUE(bundleWithIdentifier("com.CobaltHarbour.ZentavoTestFormat"));
}

} // namespace
