// The main dialog in this process, as the format plug-in shows it: a host
// identity, a HOME of the test's own (settings file and temporary folder),
// the converter's temporary folder there, and a raw file copied in.
#pragma once

#include "support/test_support.h"

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace zentavo::test {

struct HostIdentity {
    bool elements = false;
    int version = 20;
    bool german = false;

    std::string name() const;
};

class MainDialogTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Plays the host: identity, language and message table.
    static void becomeHost(const HostIdentity& host);
    // A copy of the shared test file, which the dialog is to describe.
    std::filesystem::path chooseFile(const std::filesystem::path& source);
    // The About box: no file.
    static void chooseNoFile();

    // Runs the dialog as the plug-in does, the scripted user answering
    // `answers` (one per line); returns showDialog's result and keeps what
    // went to standard error.
    int show(const std::vector<std::string>& answers);
    // The same for the dialog of window controller `controller`.
    int showNamed(const char* controller, const std::vector<std::string>& answers);
    std::string log; // standard error of the last show

    // The report line of the control with `tag` of `controller`'s last
    // report in the log; empty when there is none.
    std::string reportedBy(const std::string& controller, int tag) const;

    std::filesystem::path temporaryFolder() const { return home_ / "Documents"; }
    std::filesystem::path settingsFile(const std::string& host = "Photoshop20") const;
    std::vector<std::string> settingsLines(const std::string& host = "Photoshop20") const;

    TempDir home_, files_;

  private:
    std::optional<std::string> savedHome_;
};

// Lines of the log that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::string& log, const std::string& prefix);

// Where screenshots are written for review.
std::filesystem::path artefactsFolder();

} // namespace zentavo::test
