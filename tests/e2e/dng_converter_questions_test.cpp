// What the user is asked about the DNG Converter when files are opened
// through the host: a missing or old converter once per session, never on
// Photoshop 14 or later, in the host's language; the download goes to the
// workspace.
#include "host_runner.h"
#include "standin_root.h"
#include "support/test_support.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zentavo;

namespace {

// These begin with the opening quote and leave the closing one out, so an alert has to start with
// the words while the rest of its message is free.
constexpr const char* kMissing = "alert \"Adobe DNG Converter is not installed.";
constexpr const char* kTooOld = "alert \"An older version of Adobe DNG Converter is installed.";
constexpr const char* kMissingGerman = "alert \"Adobe DNG Converter ist nicht installiert.";
constexpr const char* kAfterDownload = "alert \"After Adobe DNG Converter was downloaded";
constexpr const char* kAfterDownloadGerman = "alert \"Nachdem Adobe DNG Converter heruntergeladen";
constexpr const char* kDownload =
    "workspace: open address https://download.adobe.com/pub/adobe/dng/mac/DNGConverter_11_4_1.dmg";

// Moves on by one character after each hit, so overlapping matches count too. The tests need the
// number, not just the presence, to tell one question from one per file.
size_t count(const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

// The version has three states: no value means no converter, an empty string means one with the
// version RootOptions has by default, and other text is the version to install.
struct Session {
    std::vector<std::string> host;               // --host, --version, --language
    std::optional<std::string> installedVersion; // nothing: no DNG Converter
};

// Opens two raw files in one session of the host; the alerts are answered
// with their default buttons (Yes, OK), each of which the host logs.
test::HostRun openTwoFiles(const Session& session, const fs::path& source,
                           const test::TempDir& work) {
    test::RootOptions options;
    options.withDngConverter = session.installedVersion.has_value();
    // An empty version leaves the default in place; copying it over would ask for a converter with
    // an empty version instead.
    if (session.installedVersion && !session.installedVersion->empty())
        options.dngConverterVersion = session.installedVersion;
    const fs::path root = work / "root";
    test::makeSystemRoot(root, options);
    const fs::path home = work / "home";
    fs::create_directories(home / "Documents");
    const fs::path raws = work / "raws", out = work / "out";
    fs::create_directories(raws / "second");
    fs::create_directories(out);
    const fs::path first = test::copyInto(source, raws);
    // Both copies have the same file name, so the second needs a folder of its own to be a
    // separate file.
    const fs::path second = test::copyInto(source, raws / "second");

    std::vector<std::string> arguments = {"--root",       root.string(),
                                          "--out",        out.string(),
                                          "--os-version", "Version 10.12.6 (Build 16G29)",
                                          "--play"};
    // The host's own options go in before the open command. Both files follow that one command,
    // which keeps them in a single session; two runs could not show that the second file brings no
    // second question.
    arguments.insert(arguments.end(), session.host.begin(), session.host.end());
    arguments.insert(arguments.end(), {"open", first.string(), second.string()});
    return test::runHost(arguments, home);
}

} // namespace

// The cases sit on both sides of each limit. Photoshop 13 is asked and 14 is not, while Elements
// 15 is still asked, so the limit of 14 applies to Photoshop alone. Version 11.3 counts as old and
// 11.4 does not; Photoshop 20 stays silent even with 11.3.
TEST(DngConverterQuestions, AskedOncePerSessionWhereTheHostAllowsIt) {
    ZENTAVO_TESTDATA_FILE(source, "raw/synthetic_oiio_bayer_bggr_256x172.dng");
    struct Case {
        Session session;
        const char* question;      // null: nothing asked
        const char* afterDownload; // shown after Yes
    } cases[] = {
        {{{"--host", "elements", "--version", "15"}, std::nullopt}, kMissing, kAfterDownload},
        {{{"--host", "photoshop", "--version", "13"}, std::nullopt}, kMissing, kAfterDownload},
        {{{"--host", "photoshop", "--version", "13"}, "11.3"}, kTooOld, kAfterDownload},
        {{{"--host", "elements", "--version", "15", "--language", "de"}, std::nullopt},
         kMissingGerman,
         kAfterDownloadGerman},
        {{{"--host", "photoshop", "--version", "13"}, ""}, nullptr, nullptr}, // current
        {{{"--host", "elements", "--version", "15"}, "11.4"}, nullptr, nullptr},
        {{{"--host", "photoshop", "--version", "14"}, std::nullopt}, nullptr, nullptr},
        {{{"--host", "photoshop", "--version", "20"}, "11.3"}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A new folder for each case gives it a new root and home, so no answer or setting from an
        // earlier case can silence the question.
        test::TempDir work;
        const test::HostRun run = openTwoFiles(c.session, source, work);
        std::string described;
        for (const std::string& word : c.session.host)
            described += word + " ";
        described += c.session.installedVersion ? "installed " + *c.session.installedVersion
                                                : "not installed";
        // Both files must open whatever was asked: the question and its answer never stop an open.
        EXPECT_EQ(count(run.out, "document name="), 2u) << described << "\n" << run.err;
        if (c.question) {
            EXPECT_EQ(count(run.err, c.question), 1u) << described << "\n" << run.err;
            EXPECT_EQ(count(run.err, c.afterDownload), 1u) << described << "\n" << run.err;
            EXPECT_EQ(count(run.err, kDownload), 1u) << described << "\n" << run.err;
        } else {
            // The three counts are added up, so a question of the wrong kind or language fails the
            // case as well. The check after it looks for the opening of any address, not just the
            // download's.
            EXPECT_EQ(count(run.err, kMissing) + count(run.err, kTooOld) +
                          count(run.err, kMissingGerman),
                      0u)
                << described << "\n"
                << run.err;
            EXPECT_EQ(count(run.err, "workspace: open address"), 0u) << described;
        }
    }
}
