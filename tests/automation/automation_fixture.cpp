/*
 * Runs the host in a prepared home and work folder and turns what it leaves behind into values a
 * test can compare. hostArguments builds the common command line, automate or start adds the
 * command, and the resulting AutomationRun answers questions from the host's error output and,
 * after automate, its documents.json. Each automate call empties the same "out" folder, so
 * pictures of one run must be read before the next. readPicture and exposed serve the pixel
 * checks.
 */
#include "automation_fixture.h"

#include "standin_root.h"

#include <QFile>
#include <QJsonDocument>
#include <cmath>
#include <fstream>
#include <sstream>
#include <tiffio.h>

namespace fs = std::filesystem;

namespace zentavo::test {

// Expects x below the width and y below the height; row 0 is the top one, as readPicture stores
// it. A channel other than 0 to 2 means alpha.
int Picture::at(uint32_t x, uint32_t y, int channel) const {
    const uint32_t pixel = rgba[size_t(y) * width + x];
    switch (channel) {
    case 0: return int(TIFFGetR(pixel));
    case 1: return int(TIFFGetG(pixel));
    case 2: return int(TIFFGetB(pixel));
    default: return int(TIFFGetA(pixel));
    }
}

Picture readPicture(const fs::path& path) {
    Picture picture;
    // Silences libtiff's warnings for the whole process, not just for this file.
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return picture;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &picture.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &picture.height);
    picture.rgba.resize(size_t(picture.width) * picture.height);
    // Asks for the top row first, since libtiff otherwise starts at the bottom left. A failed read
    // gives back a default Picture, as a file that does not open does.
    if (!TIFFReadRGBAImageOriented(tiff, picture.width, picture.height, picture.rgba.data(),
                                   ORIENTATION_TOPLEFT, 0))
        picture = Picture{};
    TIFFClose(tiff);
    return picture;
}

// Undoes the sRGB curve, scales the linear light by 2 to the power of `stops`, clips at white and
// applies the curve again. For 128 and one stop: 0.216 linear, doubled to 0.432, comes back as
// about 175.6. The result is not rounded, so compare it with a tolerance.
double exposed(double v, double stops) {
    const double encoded = v / 255.0;
    const double linear =
        encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
    const double brighter = std::min(1.0, linear * std::pow(2.0, stops));
    const double back =
        brighter <= 0.0031308 ? brighter * 12.92 : 1.055 * std::pow(brighter, 1 / 2.4) - 0.055;
    return back * 255.0;
}

// Counts from 1: document(1) is the first entry of the listing.
QJsonObject AutomationRun::document(int index) const {
    return listing["documents"].toArray()[index - 1].toObject();
}

// Both numbers count from 1.
QJsonObject AutomationRun::layer(int document, int index) const {
    return this->document(document)["layers"].toArray()[index - 1].toObject();
}

namespace {

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line.substr(prefix.size()));
    return found;
}

} // namespace

std::vector<std::string> AutomationRun::alerts() const {
    // An alert's text runs over several lines; the marker starts each one.
    std::vector<std::string> found;
    const std::string marker = "zentavo-host: alert shown: ";
    for (size_t at = host.err.find(marker); at != std::string::npos;
         at = host.err.find(marker, at + 1)) {
        const size_t begin = at + marker.size();
        size_t end = host.err.find("\nzentavo-host: ", begin);
        const size_t script = host.err.find("\nscripted user: ", begin);
        // npos is the largest size_t, so min() takes whichever marker comes first, and npos
        // remains only when the alert runs to the end of the output.
        end = std::min(end, script);
        std::string text = host.err.substr(begin, end == std::string::npos ? end : end - begin);
        // Qt's own warnings can land inside an alert's text.
        const std::string noise = "This plugin does not support propagateSizeHints()";
        // Takes one line break out with the warning: the one before it if there is one, else the
        // character after it. "Save\n<warning>\nfailed" becomes "Save\nfailed". A warning at the
        // very start goes alone, and its line break stays.
        for (size_t n = text.find(noise); n != std::string::npos; n = text.find(noise))
            text.erase(n > 0 && text[n - 1] == '\n' ? n - 1 : n, noise.size() + (n > 0 ? 1 : 0));
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        found.push_back(text);
    }
    return found;
}

// Leaves out alerts that begin with a welcome text, in either language, so that only those of the
// run itself are compared.
std::vector<std::string> AutomationRun::runAlerts() const {
    std::vector<std::string> found;
    for (const std::string& alert : alerts())
        if (alert.rfind("Zentavo | Welcome", 0) != 0 && alert.rfind("Zentavo | Wilkommen", 0) != 0)
            found.push_back(alert);
    return found;
}

// Returns what follows "option " on each matching line, in the order the host wrote them.
std::vector<std::string> AutomationRun::plays(const std::string& event) const {
    return linesStartingWith(host.err, "zentavo-host: play " + event + " option ");
}

// The last result counts when history was resumed several times.
std::string AutomationRun::runResult() const {
    const auto results = linesStartingWith(host.err, "zentavo-host: history resumed, result ");
    return results.empty() ? "(no run)" : results.back();
}

AutomationTest::AutomationTest() {
    fs::create_directories(home_.path() / "Documents");
}

fs::path AutomationTest::prefs() const {
    return home_.path() / "Library/Preferences/CobaltHarbour/Zentavo";
}

// The order is whatever the file system gives, so sort before comparing with a list.
std::vector<std::string> AutomationTest::documentsFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(documents()))
        names.push_back(entry.path().filename().string());
    return names;
}

std::vector<std::string> AutomationTest::hostArguments(const Options& options) {
    fs::path root = buildSystemRoot();
    if (options.ownRoot) {
        root = work_.path() / "root";
        // Built once per fixture: later runs with `ownRoot` find the same folder, including
        // changes a test made in it.
        if (!fs::exists(root)) {
            makeSystemRoot(root);
            // Elements 7 has no version folder of its own: it looks for
            // Camera Raw directly under Plug-Ins.
            const fs::path plugins = root / "Library/Application Support/Adobe/Plug-Ins";
            fs::create_directories(plugins / "File Formats");
            // The link's target is relative to the folder holding the link, so it leads to
            // Plug-Ins/CC/File Formats inside this root, wherever that lies.
            fs::create_directory_symlink("../CC/File Formats/Camera Raw.plugin",
                                         plugins / "File Formats/Camera Raw.plugin");
        }
    }
    std::vector<std::string> arguments{"--root", root.string(), "--host", options.host,
                                       "--version", std::to_string(options.version), "--trace"};
    if (!options.script.empty()) {
        // The temporary stream closes at the end of the statement, so the script is complete on
        // disk before the host starts.
        std::ofstream(work_.path() / "script.txt") << options.script;
        arguments.insert(arguments.end(), {"--script", (work_.path() / "script.txt").string()});
    }
    // The extra options go before the command word, which the callers append.
    arguments.insert(arguments.end(), options.extra.begin(), options.extra.end());
    return arguments;
}

AutomationRun AutomationTest::automate(const std::string& title, const std::string& json,
                                       const Options& options) {
    const fs::path out = work_.path() / "out";
    // Clears an earlier run's output, which could otherwise pass for this run's if the host fails.
    fs::remove_all(out);
    std::ofstream(work_.path() / "doc.json") << json;
    // A host started before: its welcome is no part of the run.
    fs::create_directories(prefs());
    // The name must match host and version: "elements" with 7 gives ZentavoAutoElements7.ini, and
    // a host of another name counts as Photoshop.
    std::ofstream(prefs() / ("ZentavoAuto" + std::string(options.host == "elements" ? "Elements" : "Photoshop") +
                             std::to_string(options.version) + ".ini"))
        << "Zentavo2.06\n";
    std::vector<std::string> arguments = hostArguments(options);
    arguments.insert(arguments.end(),
                     {"automate", title, (work_.path() / "doc.json").string(), "--out", out.string()});
    AutomationRun run{runHost(arguments, home_.path()), {}, out};
    QFile listing(QString::fromStdString((out / "documents.json").string()));
    // Without a documents.json the listing stays an empty object; the host's error output is still
    // there to explain why.
    if (listing.open(QIODevice::ReadOnly))
        run.listing = QJsonDocument::fromJson(listing.readAll()).object();
    return run;
}

// Unlike automate, writes no preferences file, so the host meets the home folder as earlier calls
// left it. Listing and output path stay empty.
AutomationRun AutomationTest::start(const Options& options) {
    std::vector<std::string> arguments = hostArguments(options);
    arguments.push_back("start");
    return AutomationRun{runHost(arguments, home_.path()), {}, {}};
}

} // namespace zentavo::test
