/*
 * Drives the host with scripted answers and turns its log and settings file back into data that
 * tests can compare. A run writes its answers to a numbered script file, passes that file with
 * --script and returns the host's output. reportsOf then reads the log line by line: a title line
 * opens a new Report, and numbered control lines fill the latest one through shownBy. SetUp has to
 * run first, because the runs and the settings readers work in the home folder it prepares.
 */
#include "dialog_run.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace zentavo::test {

namespace {

Shown shownBy(std::istringstream& words) {
    Shown shown;
    std::string enabled, visibility, kind;
    words >> enabled >> visibility >> kind;
    shown.enabled = enabled == "enabled";
    shown.visible = visibility == "shown";
    std::string rest;
    std::getline(words, rest);
    // The rest of the line starts with a space and has one more before the quote, hence the minus
    // 2: in ' index=2 "Raw"' the quote is at 9, so 7 characters from position 1 give index=2. The
    // text runs to the last character, so quotes inside it are kept.
    const size_t quote = rest.find('"');
    shown.value = rest.substr(1, quote == std::string::npos ? std::string::npos : quote - 2);
    if (quote != std::string::npos)
        shown.text = rest.substr(quote + 1, rest.size() - quote - 2);
    return shown;
}

} // namespace

std::vector<Report> reportsOf(const std::string& log, const std::string& controller) {
    const std::string prefix = "dialog " + controller + ": ";
    std::vector<Report> reports;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // A search from the back limited to position 0 matches only at the start of the line.
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::istringstream words(line.substr(prefix.size()));
        std::string first;
        words >> first;
        if (first == "title") {
            reports.emplace_back();
            const size_t quote = line.find('"');
            reports.back().title = line.substr(quote + 1, line.size() - quote - 2);
            continue;
        }
        // Spinners, and what the scripted user could not do.
        if (reports.empty() || first.find_first_not_of("0123456789") != std::string::npos)
            continue;
        reports.back().controls[std::stol(first)] = shownBy(words);
    }
    return reports;
}

void DialogRunTest::SetUp() {
    OpenRawTest::SetUp();
    saveSettings(); // the preferences folder exists, so the session's files are kept
}

// The counter gives each run its own file, and the stream closes on return, so the answers are on
// disk before the host starts.
fs::path DialogRunTest::script(const std::vector<std::string>& answers) {
    const fs::path path = out_ / ("script" + std::to_string(++scripts_) + ".txt");
    std::ofstream file(path);
    for (const std::string& answer : answers)
        file << answer << "\n";
    return path;
}

HostRun DialogRunTest::openWith(const fs::path& raw, const std::vector<std::string>& answers,
                                std::vector<std::string> options) {
    options.insert(options.end(), {"--script", script(answers).string()});
    return open(raw, options);
}

HostRun DialogRunTest::about(const std::vector<std::string>& answers,
                             std::vector<std::string> options) {
    std::vector<std::string> arguments = {"--root", rootFolder().string(), "--script",
                                          script(answers).string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("about");
    return runHost(arguments, home_.path());
}

std::vector<std::string> DialogRunTest::settingsLines(const std::string& host) const {
    std::ifstream file(home_ / "Library/Preferences/CobaltHarbour/Zentavo" /
                       ("Zentavo" + host + ".ini"));
    // A file that can't be opened gives an empty list.
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

fs::path DialogRunTest::correctionFile() const {
    return home_ / "Library/Preferences/CobaltHarbour/Zentavo/ZentavoCorrection.ini";
}

} // namespace zentavo::test
