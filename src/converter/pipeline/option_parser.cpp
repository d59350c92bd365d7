#include "converter/pipeline/option_parser.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zentavo::converter {

namespace {

// Every letter of the option set.
constexpr const char* kLetters = "46TawfeovcizhjdDEIWMnbkStqmHKPsCgAr";

// Letters that take arguments, and how many.
int argumentCount(char letter) {
    // applyOption reads this many entries without a check of its own, so both switches must agree.
    // The letter 'o' counts as 0 because parseOptions takes its optional digit itself.
    switch (letter) {
    case 'n':
    case 'b':
    case 'k':
    case 'S':
    case 't':
    case 'q':
    case 'm':
    case 'H':
    case 'K':
    case 'P':
    case 's':
        return 1;
    case 'C':
    case 'g':
        return 2;
    case 'A':
    case 'r':
        return 4;
    default:
        return 0;
    }
}

// Looks at the first character only: "12x" passes and is later read as 12, while "-1" and ".5" are
// refused. The cast keeps isdigit defined for negative char values.
bool startsWithDigit(const char* entry) {
    return std::isdigit(static_cast<unsigned char>(entry[0])) != 0;
}

// Applies one option; `args` are its arguments. False for a letter outside the set.
bool applyOption(char sign, char letter, char** args, CallOptions& call) {
    switch (letter) {
    case 'n':
        options.threshold = float(std::atof(args[0]));
        break;
    case 'b':
        options.bright = float(std::atof(args[0]));
        break;
    case 'r':
        for (int c = 0; c < 4; ++c)
            options.user_mul[c] = float(std::atof(args[c]));
        break;
    case 'C':
        // Stored as reciprocals: "-C 0.8 1.25" sets aber[0] to 1.25 and aber[2] to 0.8.
        options.aber[0] = 1 / std::atof(args[0]);
        options.aber[2] = 1 / std::atof(args[1]);
        break;
    case 'g':
        options.gamm[0] = std::atof(args[0]);
        options.gamm[1] = std::atof(args[1]);
        // A power of 2.5 becomes 0.4; 0 stays 0, as it has no reciprocal.
        if (options.gamm[0] != 0)
            options.gamm[0] = 1 / options.gamm[0];
        break;
    case 'k':
        call.user_black = std::atoi(args[0]);
        break;
    case 'S':
        call.user_sat = std::atoi(args[0]);
        break;
    case 't':
        call.user_flip = std::atoi(args[0]);
        break;
    case 'q':
        call.user_qual = std::atoi(args[0]);
        break;
    case 'm':
        options.med_passes = std::atoi(args[0]);
        break;
    case 'H':
        options.highlight = std::atoi(args[0]);
        break;
    case 's':
        // identifyFile converts this to unsigned, where a negative number would turn huge; "-s -2"
        // stores 2.
        options.shot_select = std::abs(std::atoi(args[0]));
        break;
    case 'K':
        // Keeps a pointer into the vector, as 'P' does, so the strings must outlive the use of
        // `call`.
        call.dark_frame = args[0];
        break;
    case 'P':
        call.bad_pixels = args[0];
        break;
    case 'z':
        call.timestamp_only = 1;
        break;
    case 'e':
        call.thumbnail_only = 1;
        break;
    case 'i':
        call.identify_only = 1;
        break;
    case 'c':
        call.write_to_stdout = 1;
        break;
    case 'v':
        options.verbose = 1;
        break;
    case 'h':
        options.half_size = 1;
        break;
    case 'f':
        options.four_color_rgb = 1;
        break;
    case 'A':
        for (int c = 0; c < 4; ++c)
            options.greybox[c] = unsigned(std::atoi(args[c]));
        options.use_auto_wb = 1;
        break;
    case 'a':
        options.use_auto_wb = 1;
        break;
    case 'w':
        options.use_camera_wb = 1;
        break;
    case 'M':
        // The one letter whose sign matters: "+M" gives 3, "-M" gives 0.
        options.use_camera_matrix = sign == '+' ? 3 : 0;
        break;
    case 'I':
        call.read_from_stdin = 1;
        break;
    case 'd':
        // 'd', 'D' and 'E' share this field, so the last one wins; from 2 up identifyFile turns
        // automatic scaling off.
        options.document_mode = 1;
        break;
    case 'D':
        options.document_mode = 2;
        break;
    case 'E':
        options.document_mode = 3;
        break;
    case 'j':
        call.use_fuji_rotate = 0;
        break;
    case 'W':
        options.no_auto_bright = 1;
        break;
    case 'T':
        options.output_tiff = 1;
        break;
    case '4':
        options.gamm[0] = options.gamm[1] = 1;
        options.no_auto_bright = 1;
        options.output_bps = 16;
        break;
    case '6':
        options.output_bps = 16;
        break;
    default:
        return false;
    }
    return true;
}

} // namespace

int optionArgumentCount(char letter) {
    return letter && std::strchr(kLetters, letter) ? argumentCount(letter) : -1;
}

bool optionNeedsNumbers(char letter) {
    return letter && std::strchr("nbrkStqmHACg", letter);
}

int parseOptions(int argc, char** argv, CallOptions& call, int& firstFile) {
    int arg = 1;
    while (arg < argc && (argv[arg][0] == '-' || argv[arg][0] == '+')) {
        const char sign = argv[arg][0];
        const char letter = argv[arg][1];
        ++arg;
        const int count = argumentCount(letter);
        // The empty entry at argc stops the check, so a missing argument is
        // non-numeric and nothing past the vector is read.
        if (optionNeedsNumbers(letter))
            for (int i = 0; i < count; ++i)
                if (!startsWithDigit(argv[arg + i])) {
                    std::fprintf(stderr, "Non-numeric argument to \"-%c\"\n", letter);
                    return 1;
                }
        if (letter == 'o') {
            if (startsWithDigit(argv[arg]) && argv[arg][1] == '\0')
                options.output_color = argv[arg++][0] - '0';
            continue;
        }
        if (letter < '4' || letter > 'z' || !applyOption(sign, letter, argv + arg, call)) {
            std::fprintf(stderr, "Unknown option \"-%c\".\n", letter);
            return 1;
        }
        arg += count;
    }
    firstFile = arg < argc ? arg : argc; // a path option may have taken the spare slot
    return 0;
}

} // namespace zentavo::converter
