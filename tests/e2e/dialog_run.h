// Runs of the host stand-in without --play, the scripted user working the
// real dialogs by tag, each with its own script file; and what the scripted
// user's reports said.
#pragma once

#include "open_fixture.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zentavo::test {

// One control as the scripted user's report shows it.
struct Shown {
    bool enabled = false;
    bool visible = false;
    std::string value; // "index=2", "checked=1", "image=282x188", "" for buttons
    std::string text;
};

// A dialog as seen at one "report" step, by tag.
struct Report {
    std::string title;
    std::map<long, Shown> controls;
};

// The reports of `controller` (for example "Dialog_Settings") in the log, in order.
std::vector<Report> reportsOf(const std::string& log, const std::string& controller);

class DialogRunTest : public OpenRawTest {
  protected:
    void SetUp() override;

    // Opens `raw` with the answers as the script.
    HostRun openWith(const std::filesystem::path& raw, const std::vector<std::string>& answers,
                     std::vector<std::string> options = {});
    // The About box with the answers as the script.
    HostRun about(const std::vector<std::string>& answers, std::vector<std::string> options = {});

    std::vector<std::string> settingsLines(const std::string& host = "Photoshop20") const;
    std::filesystem::path correctionFile() const;

  private:
    std::filesystem::path script(const std::vector<std::string>& answers);
    int scripts_ = 0;
};

} // namespace zentavo::test
