// Runs zentavo-host with both automation bundles on a JSON document, with a
// temporary HOME (and Documents folder) and, when asked, its own system root.
#pragma once

#include "host_runner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <filesystem>
#include <string>
#include <vector>

namespace zentavo::test {

// A flattened document or layer the host wrote, as 8-bit RGBA, top row first.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> rgba;
    // Channel 0..3 (red, green, blue, alpha) at (x, y), 0..255.
    int at(uint32_t x, uint32_t y, int channel) const;
};
Picture readPicture(const std::filesystem::path& path);

// sRGB value v (0..255) after Camera Raw's exposure of `stops`.
double exposed(double v, double stops);

struct AutomationRun {
    HostRun host;
    QJsonObject listing;
    std::filesystem::path out;
    QJsonObject document(int index) const;
    QJsonObject layer(int document, int index) const;
    // Alerts shown, in order ("TEXT | INFORMATIVE TEXT").
    std::vector<std::string> alerts() const;
    // The same without the first start's welcome.
    std::vector<std::string> runAlerts() const;
    // The trace lines of plays of `event` ("'Opn '").
    std::vector<std::string> plays(const std::string& event) const;
    // What the run's "Do It" history callback returned.
    std::string runResult() const;
};

class AutomationTest : public ::testing::Test {
  protected:
    struct Options {
        std::string host = "photoshop";
        int version = 20;
        std::vector<std::string> extra; // more host options
        std::string script;             // scripted answers, one a line
        bool ownRoot = false;           // a root with Camera Raw also where Elements 7 looks
    };
    AutomationTest();
    static Options on(std::string host = "photoshop", int version = 20,
                      std::vector<std::string> extra = {}, std::string script = "",
                      bool ownRoot = false) {
        return Options{std::move(host), version, std::move(extra), std::move(script), ownRoot};
    }
    static Options scripted(std::string script, std::vector<std::string> extra = {}) {
        return on("photoshop", 20, std::move(extra), std::move(script));
    }

    AutomationRun automate(const std::string& title, const std::string& json, const Options& options);
    AutomationRun start(const Options& options);
    std::filesystem::path documents() const { return home_.path() / "Documents"; }
    std::vector<std::string> documentsFiles() const;
    std::filesystem::path prefs() const;

    TempDir home_, work_;

  private:
    std::vector<std::string> hostArguments(const Options& options);
};

} // namespace zentavo::test
