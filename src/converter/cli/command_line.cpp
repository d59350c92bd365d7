#include "converter/cli/command_line.h"

#include "converter/pipeline/option_parser.h"

#include <charconv>
#include <cstring>

namespace zentavo::converter::cli {

const char* const kUsage =
    "Usage: zentavo-convert [options] RAWFILE...\n"
    "Converts camera raw files to a demosaiced 16-bit TIFF, a linear DNG or the\n"
    "embedded thumbnail. Options come before the first file.\n"
    "\n"
    "  --dng              write a linear DNG\n"
    "  --neutral          neutral look: no tone curve, no saturation boost\n"
    "  --xtrans-high      three-pass X-Trans interpolation\n"
    "  --bayer-quality N  Bayer demosaic: 0 AMaZE, 1 AFD, 2 LMMSE, 3 AHD (default 1)\n"
    "  --out DIR          write into DIR (created when missing) instead of beside\n"
    "                     the raw file\n"
    "  -j N               N workers, at most 16 (default: one per processor this\n"
    "                     process may use, at most 16)\n"
    "  --half-size        half-size output (dcraw's -h)\n"
    "  --no-fuji-rotate   no Fuji rotation (dcraw's -j)\n"
    "  -h, --help         this text\n"
    "\n"
    "  -4   linear 16-bit output        -6   16-bit output\n"
    "  -T   TIFF instead of PPM         -e   extract the embedded thumbnail\n"
    "  -w   white balance as shot       -a   automatic white balance\n"
    "  -f   four-colour interpolation   -o N output space: 0 raw, 1 sRGB, 2 Adobe,\n"
    "                                        3 Wide Gamut, 4 ProPhoto, 5 XYZ\n"
    "  -v   verbose: also where each    -c   write the image to standard output\n"
    "       output went                      (not with --dng)\n"
    "  -i   identify only               -z   set the file time to the capture time\n"
    "  -d, -D, -E  document modes       -I   read the raw file from standard input\n"
    "  -W   no automatic brightening    -M/+M  never/always use the embedded matrix\n"
    "  -n N denoise threshold           -b N brightness\n"
    "  -k N black level                 -S N white level\n"
    "  -t N flip (0..7, or 90/180/270)  -q N interpolation quality\n"
    "  -m N median filter passes        -H N highlight mode\n"
    "  -K FILE dark frame               -P FILE dead-pixel list\n"
    "  -s N shot select                 -C R B aberration factors\n"
    "  -g P S gamma power and slope     -A X Y W H grey box\n"
    "  -r R G B G user multipliers\n"
    "\n"
    "Tone curve of TIFF and PPM output (not -4, not --dng, which stay linear): the\n"
    "gamma curve of -g (BT.709 by default) with automatic brightening as in dcraw,\n"
    "except that the white point lets only the brightest 0.01 % of the pixels clip\n"
    "(dcraw: 1 %), and a gentle S-shaped curve on top, which --neutral leaves out.\n"
    "-W turns the brightening off, -b scales it; highlight modes 1 and 3 to 9 have\n"
    "none.\n"
    "\n"
    "On a terminal the progress shows the file, its place in the batch and how far\n"
    "it has come. Ctrl-C or SIGTERM cancels: no file is written that was not being\n"
    "written already; a second one ends the program at once.\n"
    "Exit status 0 when every file converted, 1 when one failed, 2 for a command\n"
    "line that cannot be used.\n";

namespace {

// Accepts digits alone: an empty text, a sign or a decimal point fails. Length is not limited, so
// callers that want one digit test that as well.
bool isNumber(const char* text) {
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

bool startsWithDigit(const char* text) {
    return *text >= '0' && *text <= '9';
}

bool parsePositive(const char* text, int& value) {
    const char* end = text + std::strlen(text);
    const auto [stop, failure] = std::from_chars(text, end, value);
    return failure == std::errc() && stop == end && value > 0;
}

// What a converter letter's arguments are, for the message when they are missing.
std::string argumentWords(char letter, int count) {
    if (letter == 'K' || letter == 'P')
        return "a file";
    return count == 1 ? "a number" : std::to_string(count) + " numbers";
}

class Parser {
  public:
    Parser(int argc, const char* const* argv, CommandLine& line, std::string& error)
        : argc_(argc), argv_(argv), line_(line), error_(error) {}

    bool run() {
        for (i_ = 1; i_ < argc_; ++i_)
            if (!take(argv_[i_]))
                return false;
        return line_.help || checkWhole();
    }

  private:
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }

    const char* next() { return i_ + 1 < argc_ ? argv_[i_ + 1] : nullptr; }

    bool take(const std::string& arg) {
        if (optionsDone_) {
            line_.files.push_back(arg);
            return true;
        }
        if (arg == "--help" || (arg == "-h" && line_.files.empty())) {
            line_.help = true;
            return true;
        }
        if (arg == "--")
            optionsDone_ = true;
        else if (arg.rfind("--", 0) == 0)
            return takeLong(arg);
        else if (line_.files.empty() && (arg[0] == '-' || arg[0] == '+'))
            return takeLetter(arg);
        else
            line_.files.push_back(arg);
        return true;
    }

    bool takeLong(const std::string& arg) {
        if (arg == "--dng")
            line_.dng = true;
        else if (arg == "--neutral")
            line_.neutral = true;
        else if (arg == "--xtrans-high")
            line_.highXtrans = true;
        else if (arg == "--half-size")
            line_.optionText += "-h ";
        else if (arg == "--no-fuji-rotate")
            line_.optionText += "-j ";
        else if (arg == "--bayer-quality")
            return takeBayerQuality();
        else if (arg == "--out")
            return takeOutputFolder();
        else
            return fail("unknown option " + arg);
        return true;
    }

    bool takeBayerQuality() {
        const char* value = next();
        if (!value)
            return fail("--bayer-quality needs a number from 0 to 3");
        if (!isNumber(value) || std::strlen(value) > 1 || value[0] > '3')
            return fail(std::string("--bayer-quality needs a number from 0 to 3, not \"") + value +
                        "\"");
        line_.bayerQuality = value[0] - '0';
        ++i_;
        return true;
    }

    bool takeOutputFolder() {
        const char* value = next();
        if (!value || !value[0])
            return fail("--out needs a folder");
        line_.outputFolder = value;
        if (line_.outputFolder.back() != '/')
            line_.outputFolder += '/';
        ++i_;
        return true;
    }

    bool takeWorkers() {
        const char* value = next();
        int count = 0;
        if (!value)
            return fail("-j needs a number of workers");
        if (!parsePositive(value, count))
            return fail(std::string("-j needs a positive whole number of workers, not \"") + value +
                        "\"");
        line_.workers = count;
        ++i_;
        return true;
    }

    // -o takes a single digit from 0 to 5, which the converter reads.
    bool takeOutputSpace() {
        const char* value = next();
        if (!value)
            return fail("-o needs an output space from 0 to 5");
        if (!isNumber(value) || std::strlen(value) != 1 || value[0] > '5')
            return fail(std::string("-o needs an output space from 0 to 5, not \"") + value + "\"");
        line_.optionText += std::string("-o ") + value + ' ';
        ++i_;
        return true;
    }

    // A converter letter and its arguments, as separate words. The converter
    // splits its option text at blanks: a word holding one would hand it
    // words (even files) that the user did not give.
    bool takeLetter(const std::string& arg) {
        if (arg.find(' ') != std::string::npos)
            return fail("options cannot contain blanks: " + arg);
        if (arg == "-j")
            return takeWorkers();
        if (arg == "-o")
            return takeOutputSpace();
        const char letter = arg.size() == 2 ? arg[1] : '\0';
        const int count = optionArgumentCount(letter);
        if (count < 0 || letter == 'h' || letter == 'j' || letter == 'o')
            return fail("unknown option " + arg);
        noteLetter(letter);
        line_.optionText += arg + ' ';
        for (int k = 0; k < count; ++k) {
            const char* value = next();
            if (!value)
                return fail(arg + " needs " + argumentWords(letter, count));
            if (optionNeedsNumbers(letter) && !startsWithDigit(value))
                return fail(arg + " needs " + argumentWords(letter, count) + ", not \"" + value +
                            "\"");
            if (std::strchr(value, ' '))
                return fail(std::string("option arguments cannot contain blanks: ") + value);
            line_.optionText += std::string(value) + ' ';
            ++i_;
        }
        return true;
    }

    void noteLetter(char letter) {
        line_.verbose |= letter == 'v';
        line_.thumbnail |= letter == 'e';
        line_.tiff |= letter == 'T';
        line_.toStdout |= letter == 'c';
        if (letter == 'i' || letter == 'z')
            line_.writesFiles = false;
    }

    bool checkWhole() {
        if (line_.files.empty())
            return fail("no raw file given");
        if (line_.toStdout && line_.dng && !line_.thumbnail)
            return fail("-c cannot be used with --dng: a DNG is written to a file only");
        return true;
    }

    int argc_;
    const char* const* argv_;
    CommandLine& line_;
    std::string& error_;
    int i_ = 1;
    bool optionsDone_ = false;
};

} // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error) {
    return Parser(argc, argv, line, error).run();
}

} // namespace zentavo::converter::cli
