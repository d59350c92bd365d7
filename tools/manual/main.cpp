// zentavo-manual: makes a user manual PDF from its Markdown text, with
// screenshots of the real dialogs in the manual's language.
//
//   zentavo-manual --language en|de --work DIR SOURCE.md OUTPUT.pdf
#include "pdf_book.h"
#include "screenshots.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Arguments {
    bool german = false;
    fs::path work, source, output;
};

bool parse(const std::vector<std::string>& words, Arguments& arguments) {
    std::vector<std::string> files;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--language" && i + 1 < words.size()) {
            const std::string& language = words[++i];
            if (language != "en" && language != "de")
                return false;
            arguments.german = language == "de";
        } else if (words[i] == "--work" && i + 1 < words.size()) {
            arguments.work = words[++i];
        } else {
            files.push_back(words[i]);
        }
    }
    if (files.size() != 2 || arguments.work.empty())
        return false;
    arguments.source = files[0];
    arguments.output = files[1];
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!parse(std::vector<std::string>(argv + 1, argv + argc), arguments)) {
        std::fprintf(stderr,
                     "usage: zentavo-manual --language en|de --work DIR SOURCE.md OUTPUT.pdf\n");
        return 2;
    }
    // No screen is needed, and the screenshots are taken at twice the usual
    // density so that they print sharply.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);

    QFile source(QString::fromStdString(arguments.source.string()));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zentavo-manual: cannot read %s\n", arguments.source.c_str());
        return 1;
    }
    const QString markdown = QString::fromUtf8(source.readAll());
    std::error_code error;
    fs::create_directories(arguments.work, error);
    const auto pictures = zentavo::manual::dialogScreenshots(arguments.german, arguments.work);
    const QString title =
        arguments.german ? QStringLiteral("Zentavo Handbuch") : QStringLiteral("Zentavo Manual");
    std::string reason;
    if (!zentavo::manual::writePdfBook(markdown, pictures, title, arguments.output, reason)) {
        std::fprintf(stderr, "zentavo-manual: %s\n", reason.c_str());
        return 1;
    }
    return 0;
}
