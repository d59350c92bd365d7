/*
 * Sorts the program's arguments into a CommandLine in one pass from left to right. Long options
 * set their own fields, letter options are gathered with their argument words into one
 * blank-separated text for the converter, and the remaining words are files. Letters are
 * recognised only before the first file, long options until a "--". The first unusable word ends
 * the pass with an error, and fields set before it keep their values.
 */
#include "converter/cli/command_line.h"

#include <cstring>

namespace zentavo::converter::cli {

// The values shown after each letter have to agree with the counts in arguments; otherwise a value
// would be taken for a file, or a file for a value.
const char* const kUsage =
    "Usage: zentavo-convert [options] RAWFILE...\n"
    "Converts camera raw files to a demosaiced 16-bit TIFF, a linear DNG or the\n"
    "embedded thumbnail.\n"
    "\n"
    "  --dng              write a linear DNG\n"
    "  --neutral          neutral look: no tone curve, no saturation boost\n"
    "  --xtrans-high      three-pass X-Trans interpolation\n"
    "  --bayer-quality N  Bayer demosaic: 0 AMaZE, 1 AFD, 2 LMMSE, 3 AHD (default 1)\n"
    "  --out DIR          write into DIR instead of beside the raw file\n"
    "  --help             this text\n"
    "\n"
    "  -4   linear 16-bit output        -6   16-bit output\n"
    "  -T   TIFF instead of PPM         -e   extract the embedded thumbnail\n"
    "  -w   white balance as shot       -a   automatic white balance\n"
    "  -f   four-colour interpolation   -o N output space: 0 raw, 1 sRGB, 2 Adobe,\n"
    "                                        3 Wide Gamut, 4 ProPhoto, 5 XYZ\n"
    "  -v   verbose                     -c   write the image to standard output\n"
    "  -i   identify only               -z   set the file time to the capture time\n"
    "  -h   half size                   -j   no Fuji rotation\n"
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
    "Ctrl-C or SIGTERM cancels: no file is written that was not being written\n"
    "already; a second one ends the program at once.\n"
    "Exit status 0 when every file converted, 1 otherwise.\n";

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

// Words that follow a converter letter as its arguments.
int arguments(char letter) {
    // The test for zero is needed because strchr also finds the terminating zero: a bare "-" has
    // no letter and would otherwise count as taking one argument.
    if (letter && std::strchr("nbkStqmHKPs", letter))
        return 1;
    if (letter && std::strchr("Cg", letter))
        return 2;
    if (letter && std::strchr("Ar", letter))
        return 4;
    return 0;
}

} // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error) {
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!optionsDone && arg == "--help") {
            line.help = true;
        } else if (!optionsDone && arg == "--dng") {
            line.dng = true;
        } else if (!optionsDone && arg == "--neutral") {
            line.neutral = true;
        } else if (!optionsDone && arg == "--xtrans-high") {
            line.highXtrans = true;
        } else if (!optionsDone && arg == "--bayer-quality") {
            // The order matters: the next word must exist before it is looked at. "2" passes and
            // gives '2' - '0' = 2, while "4", "12" and "-1" are refused.
            if (!hasValue || !isNumber(argv[i + 1]) || std::strlen(argv[i + 1]) > 1 ||
                argv[i + 1][0] > '3') {
                error = "--bayer-quality needs a number from 0 to 3";
                return false;
            }
            line.bayerQuality = argv[++i][0] - '0';
        } else if (!optionsDone && arg == "--out") {
            // Refusing an empty name also keeps back() below from being called on an empty string.
            if (!hasValue || !argv[i + 1][0]) {
                error = "--out needs a folder";
                return false;
            }
            line.outputFolder = argv[++i];
            // The folder is used as a prefix, so "out" becomes "out/" and "out/" stays as it is.
            if (line.outputFolder.back() != '/')
                line.outputFolder += '/';
        } else if (!optionsDone && arg == "--") {
            // From here on each word is a file, which allows names that begin with a dash.
            optionsDone = true;
        } else if (!optionsDone && arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (!optionsDone && line.files.empty() && (arg[0] == '-' || arg[0] == '+')) {
            // A converter letter; its arguments follow as separate words. The
            // converter splits its option text at blanks: a word holding one
            // would hand it words (even files) that the user did not give.
            if (arg.find(' ') != std::string::npos) {
                error = "options cannot contain blanks: " + arg;
                return false;
            }
            // Just the character after the sign decides: "-v" takes no word, "-b" one, "-C" two
            // and "-r" four.
            int count = arguments(arg.size() > 1 ? arg[1] : '\0');
            // The converter takes a single digit after -o, nothing else.
            if (arg == "-o" && hasValue && isNumber(argv[i + 1]) && std::strlen(argv[i + 1]) == 1)
                count = 1;
            // With "-q 3" the text grows by "-q " here and by "3 " in the loop.
            line.optionText += arg + ' ';
            // When the words run out early the loop simply ends. No file can follow then, so the
            // check after the main loop rejects the command line unless help was asked for.
            for (; count > 0 && i + 1 < argc; --count) {
                if (std::strchr(argv[++i], ' ')) {
                    error = std::string("option arguments cannot contain blanks: ") + argv[i];
                    return false;
                }
                line.optionText += std::string(argv[i]) + ' ';
            }
        } else {
            // Words starting with a single dash or a plus also land here once a file has been
            // listed, so letter options must come before the files.
            line.files.push_back(arg);
        }
    }
    // Help needs no file.
    if (!line.help && line.files.empty()) {
        error = "no raw file given";
        return false;
    }
    return true;
}

} // namespace zentavo::converter::cli
