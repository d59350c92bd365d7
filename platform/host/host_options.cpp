#include "host_options.h"

#include "language_table.h"

#include <charconv>

namespace zentavo::host {

namespace {

// Must name the same options as setValue. One listed only here would swallow its value and change
// nothing, because setValue ends with true; one listed only there would go to setFlag and be
// reported as unknown.
bool takesValue(const std::string& option) {
    return option == "--host" || option == "--version" || option == "--language" ||
           option == "--root" || option == "--script" || option == "--os-version" ||
           option == "--plugins" || option == "--out" || option == "--list-before-quit" ||
           option == "--pass-through" || option == "--withhold-suite" ||
           option == "--refuse-event";
}

// Relies on takesValue having admitted the option. A single-valued option given twice keeps the
// last value, while --withhold-suite, --refuse-event and --list-before-quit collect all of theirs.
// On false the option's field is unchanged.
bool setValue(HostOptions& options, const std::string& option, const std::string& value,
              std::string& error) {
    if (option == "--host") {
        if (value != "photoshop" && value != "elements") {
            error = "--host takes photoshop or elements, not \"" + value + "\"";
            return false;
        }
        options.host = value;
    } else if (option == "--version") {
        int number = 0;
        const auto [end, failure] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        // from_chars stops quietly at the first character it cannot use, so the end is compared
        // too: "20a" yields 20 with `end` at the "a" and is refused. The lower bound of 1 keeps 0
        // free as the mark for the host's default version.
        if (failure != std::errc() || end != value.data() + value.size() || number < 1 ||
            number > 99) {
            error = "--version takes a major version from 1 to 99, not \"" + value + "\"";
            return false;
        }
        options.version = number;
    } else if (option == "--language") {
        // Checked here because the menu bar is later built from this code's index without another
        // test.
        if (editMenuIndexOfLanguage(value) < 0) {
            error = "unknown language \"" + value + "\" (known: " + knownLanguages() + ")";
            return false;
        }
        options.language = value;
    } else if (option == "--pass-through") {
        int32_t word = 0;
        const auto [end, failure] =
            std::from_chars(value.data(), value.data() + value.size(), word);
        // Negative numbers pass, since the word is signed. 2147483648 is reported as out of range
        // by from_chars and refused, not wrapped.
        if (failure != std::errc() || end != value.data() + value.size()) {
            error = "--pass-through takes a 32-bit whole number, not \"" + value + "\"";
            return false;
        }
        options.passThrough = word;
    } else if (option == "--root") {
        options.root = value;
    } else if (option == "--script") {
        options.script = value;
    } else if (option == "--os-version") {
        options.osVersion = value;
    } else if (option == "--plugins") {
        options.pluginsFolder = value;
    } else if (option == "--out") {
        options.outFolder = value;
    } else if (option == "--withhold-suite") {
        options.withheldSuites.push_back(value);
    } else if (option == "--refuse-event") {
        if (value.size() != 4) {
            error = "--refuse-event takes a four-character event code, not \"" + value + "\"";
            return false;
        }
        options.refusedEvents.push_back(value);
    } else if (option == "--list-before-quit") {
        options.listBeforeQuit.push_back(value);
    }
    return true;
}

// False means the name is unknown and nothing was changed. A flag can only be switched on, so
// repeating it is harmless.
bool setFlag(HostOptions& options, const std::string& option) {
    if (option == "--alt")
        options.alt = true;
    else if (option == "--play")
        options.play = true;
    else if (option == "--gui")
        options.gui = true;
    else if (option == "--trace")
        options.trace = true;
    else
        return false;
    return true;
}

} // namespace

std::optional<HostOptions> parseOptions(const std::vector<std::string>& arguments,
                                        std::string& error) {
    HostOptions options;
    bool onlyFiles = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!onlyFiles && (argument == "--help" || argument == "-h")) {
            HostOptions help;
            help.help = true;
            return help;
        }
        if (onlyFiles || argument.rfind("--", 0) != 0) {
            if (options.command.empty()) {
                if (argument != "open" && argument != "about" && argument != "automate" &&
                    argument != "start" && argument != "menu") {
                    error = "unknown command \"" + argument + "\"";
                    return std::nullopt;
                }
                options.command = argument;
            } else {
                options.files.push_back(argument);
            }
            continue;
        }
        if (argument == "--") {
            onlyFiles = true;
            continue;
        }
        const size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        if (takesValue(option)) {
            std::string value;
            if (equals != std::string::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else {
                error = option + " needs a value";
                return std::nullopt;
            }
            if (!setValue(options, option, value, error))
                return std::nullopt;
        } else if (equals != std::string::npos || !setFlag(options, option)) {
            error = "unknown option " + argument;
            return std::nullopt;
        }
    }
    if (options.command.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    if (options.command == "open" && options.files.empty()) {
        error = "open needs at least one file";
        return std::nullopt;
    }
    if ((options.command == "about" || options.command == "start" || options.command == "menu") &&
        !options.files.empty()) {
        error = options.command + " takes no files";
        return std::nullopt;
    }
    if (options.command == "automate" && options.files.size() != 2) {
        error = "automate needs a command title and a document (or: about TITLE)";
        return std::nullopt;
    }
    return options;
}

const char* usageText() {
    return "usage: zentavo-host [options] open FILE... | about | start | menu\n"
           "       zentavo-host [options] automate TITLE DOCUMENT.json | automate about TITLE\n"
           "       zentavo-host --help | -h\n"
           "  --host photoshop|elements   the host to play (default photoshop)\n"
           "  --version N                 its major version (default 20, Elements 11)\n"
           "  --language CODE             its language: en de cs es fr it ja ko nl pl ru sv tr\n"
           "                              zh_CN zh_TW (default en)\n"
           "  --root DIR                  the system root (default /)\n"
           "  --alt                       the Alt key is held\n"
           "  --play                      an action is being played\n"
           "  --script FILE               answers of the scripted user, one per line\n"
           "  --gui                       real windows and workspace requests\n"
           "  --os-version TEXT           e.g. \"Version 10.15.7 (Build 19H15)\"\n"
           "  --plugins DIR               the plug-in bundles (default: the build's)\n"
           "  --out DIR                   where documents are written as TIFF files\n"
           "                              (created when missing)\n"
           "  --pass-through N            set the format record's pass-through word to N in\n"
           "                              every call (default 0; non-zero: the plug-in shows\n"
           "                              no dialog and converts nothing)\n"
           "  --trace                     log every plug-in call and played event on\n"
           "                              standard error\n"
           "  --withhold-suite NAME       act as a host without the suite NAME (repeatable)\n"
           "  --refuse-event CODE         every play of the event CODE fails (repeatable)\n"
           "  --list-before-quit DIR      print the files in DIR before the session ends\n"
           "                              (repeatable)\n"
           "  -h, --help                  this text\n"
           "Exit status 0 on success, 1 when the plug-ins or a file failed, 2 for a\n"
           "command line that cannot be used.\n";
}

} // namespace zentavo::host
