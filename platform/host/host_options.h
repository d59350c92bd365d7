// The host stand-in's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentavo::host {

struct HostOptions {
    std::string host = "photoshop"; // "photoshop" or "elements"
    int version = 0;                // 0: the default of the host
    std::string language = "en";
    std::string root = "/";
    bool alt = false;
    bool play = false;
    bool gui = false;
    bool trace = false;
    bool help = false;       // --help or -h: the usage text, nothing else
    int32_t passThrough = 0; // the format record's pass-through word
    std::string script;
    std::string osVersion;
    std::string pluginsFolder;               // empty: the build's bundles
    std::string outFolder;                   // empty: documents are not written
    std::vector<std::string> listBeforeQuit; // folders whose files are listed before selector 25
    std::vector<std::string> withheldSuites; // suites the host acts as not having
    std::vector<std::string> refusedEvents;  // --refuse-event CODE: plays of it fail
    std::string command;                     // open, about, automate, start or menu
    std::vector<std::string> files;          // automate: TITLE DOCUMENT or about TITLE

    bool isElements() const { return host == "elements"; }
    int hostVersion() const { return version ? version : isElements() ? 11 : 20; }
};

// Parses the arguments after the program name; nothing, with the reason in
// `error`, for an unknown option, a missing value or a missing command.
// --help or -h anywhere before "--" asks for the usage text alone.
std::optional<HostOptions> parseOptions(const std::vector<std::string>& arguments,
                                        std::string& error);

const char* usageText();

} // namespace zentavo::host
