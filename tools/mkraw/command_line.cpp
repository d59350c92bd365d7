/*
 * Turns the command's arguments into a Job. Each option is looked up in a table whose entry says
 * whether a value follows and holds the handler that parses it and stores it in the Job. Small
 * parsers shared by the handlers throw UsageError with the option's name in the message. Options
 * are applied in the order given, so a later one overrides an earlier one; the output file count
 * and the conflicts with --direct are checked after the last argument.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>

namespace zentavo::mkraw {

namespace {

// The whole text must be used up, so "12px" fails, as do an empty text and a leading space or plus
// sign. A number too large for the type is reported as invalid as well. For double, from_chars
// also reads "inf" and "nan"; a caller that needs finite values must check for them.
template <typename Number> Number parseNumber(const std::string& option, std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw UsageError(option + ": '" + std::string(text) + "' is not a valid number");
    return value;
}

// The parts are views into the caller's text, which must outlive them. Empty parts are kept:
// "1,,2" gives three and an empty text gives one, so parseNumber can reject the gap instead of the
// list quietly becoming shorter.
std::vector<std::string_view> splitList(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        // On the last part end is npos, and substr cuts the resulting huge length down to what
        // remains.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The count is checked before the numbers are read, so a wrong count is reported first. The
// message names just the two bounds, which suits callers whose bounds are equal or one apart.
std::vector<double> parseNumbers(const std::string& option, std::string_view text, size_t minCount,
                                 size_t maxCount) {
    const auto parts = splitList(text, ',');
    if (parts.size() < minCount || parts.size() > maxCount)
        throw UsageError(option + " takes " +
                         (minCount == maxCount
                              ? std::to_string(minCount)
                              : std::to_string(minCount) + " or " + std::to_string(maxCount)) +
                         " comma-separated numbers");
    std::vector<double> values;
    for (auto part : parts)
        values.push_back(parseNumber<double>(option, part));
    return values;
}

// Both bounds are allowed values. Callers that store the result in 16 bits rely on this check to
// make their cast lossless.
int parseInt(const std::string& option, std::string_view text, int low, int high) {
    const int value = parseNumber<int>(option, text);
    if (value < low || value > high)
        throw UsageError(option + " must be " + std::to_string(low) + " to " +
                         std::to_string(high));
    return value;
}

// "1/250" or "0.004"
double parseExposureTime(const std::string& option, std::string_view text) {
    // Without a slash the text is plain seconds. With one, both sides are read as decimals, so
    // "1/250" gives 0.004 and "1/2.5" gives 0.4. The sign and a zero result are not judged here;
    // validate requires a positive time.
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return parseNumber<double>(option, text);
    const double numerator = parseNumber<double>(option, text.substr(0, slash));
    const double denominator = parseNumber<double>(option, text.substr(slash + 1));
    if (denominator == 0)
        throw UsageError(option + ": division by zero");
    return numerator / denominator;
}

// Splits at the first x. In "6000x4000x2" the second part is "4000x2", which parseNumber rejects,
// so extra dimensions do not slip through.
std::pair<int, int> parseSize(const std::string& option, std::string_view text) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        throw UsageError(option + " takes WIDTHxHEIGHT, e.g. 6000x4000");
    return {parseInt(option, text.substr(0, x), 1, kMaxEdge),
            parseInt(option, text.substr(x + 1), 1, kMaxEdge)};
}

using Handler = std::function<void(Job&, const std::string& option, const std::string& value)>;

// The parsing loop reads takesValue before it calls the handler, so an option without a value
// leaves the next argument alone. Its handler then receives an empty value.
struct OptionSpec {
    bool takesValue;
    Handler handle;
};

// Built once on the first call and shared afterwards. Keys are matched whole, so neither
// abbreviations nor the form --size=WxH are recognised. An option added here also needs its line
// in usageText, which is written by hand.
const std::map<std::string, OptionSpec>& optionTable() {
    static const std::map<std::string, OptionSpec> table = {
        {"--help", {false, [](Job& job, auto&, auto&) { job.help = true; }}},
        {"-h", {false, [](Job& job, auto&, auto&) { job.help = true; }}},
        {"--from", {true, [](Job& job, auto&, auto& v) { job.picture = v; }}},
        {"--chart", {false, [](Job& job, auto&, auto&) { job.picture.reset(); }}},
        {"--size", {true, [](Job& job, auto& o, auto& v) { job.size = parseSize(o, v); }}},
        {"--fit",
         {true,
          [](Job& job, auto& o, auto& v) {
              // The value is checked against both words first, so the choice below can treat
              // whatever is not "tile" as "scale".
              if (v != "scale" && v != "tile")
                  throw UsageError(o + " takes scale or tile");
              job.fit = v == "tile" ? Fit::Tile : Fit::Scale;
          }}},
        {"--pattern",
         {true,
          [](Job& job, auto& o, auto& v) {
              // Names are matched exactly, in lower case. The list in the message is separate from
              // the pattern table and must be kept in step with it.
              const auto pattern = patternFromName(v);
              if (!pattern)
                  throw UsageError(o + " takes rggb, bggr, grbg, gbrg or xtrans");
              job.options.pattern = *pattern;
          }}},
        {"--format",
         {true,
          [](Job& job, auto& o, auto& v) {
              if (v != "dng" && v != "tiff-raw")
                  throw UsageError(o + " takes dng or tiff-raw");
              job.format = v == "dng" ? OutputFormat::Dng : OutputFormat::TiffRaw;
          }}},
        {"--make", {true, [](Job& job, auto&, auto& v) { job.options.make = v; }}},
        {"--model", {true, [](Job& job, auto&, auto& v) { job.options.model = v; }}},
        {"--direct", {false, [](Job& job, auto&, auto&) { job.options.direct = true; }}},
        {"--black",
         {true,
          [](Job& job, auto& o, auto& v) {
              // Fills the four levels, including the second green. It shares the array with
              // --channel-black, so whichever of the two comes later wins. The top is 65534
              // because white must lie above black and ends at 65535.
              job.options.black.fill(static_cast<uint16_t>(parseInt(o, v, 0, 65534)));
          }}},
        {"--channel-black",
         {true,
          [](Job& job, auto& o, auto& v) {
              const auto values = parseNumbers(o, v, 3, 4);
              for (size_t c = 0; c < 4; ++c) {
                  // With three values the fourth level takes index 1, so "10,20,30" is stored as
                  // 10, 20, 30, 20.
                  const double value = values[c < values.size() ? c : 1]; // G2 defaults to G
                  // The list is read as doubles, so fractions have to be caught here: 512.5
                  // differs from its whole part 512 and is refused.
                  if (value < 0 || value > 65534 || value != static_cast<int>(value))
                      throw UsageError(o + " takes whole numbers 0 to 65534");
                  job.options.black[c] = static_cast<uint16_t>(value);
              }
          }}},
        {"--white",
         {true,
          [](Job& job, auto& o, auto& v) {
              // That white lies above the black levels is left to validate, since --black may
              // still follow on the command line.
              job.options.white = static_cast<uint16_t>(parseInt(o, v, 1, 65535));
          }}},
        {"--neutral",
         {true,
          [](Job& job, auto& o, auto& v) {
              const auto values = parseNumbers(o, v, 3, 3);
              // parseNumbers has fixed the count at three, which is what the target array holds;
              // the range of the values is checked in validate.
              std::copy(values.begin(), values.end(), job.options.neutral.begin());
          }}},
        {"--matrix",
         {true,
          [](Job& job, auto& o, auto& v) {
              const auto values = parseNumbers(o, v, 9, 9);
              std::copy(values.begin(), values.end(), job.options.colorMatrix.begin());
          }}},
        {"--orientation",
         {true,
          [](Job& job, auto& o, auto& v) { job.options.orientation = parseInt(o, v, 1, 8); }}},
        {"--preview",
         {true,
          [](Job& job, auto& o, auto& v) {
              // "none" is stored as 0, which the writer takes as no preview. A typed 0 is refused
              // because the range starts at 1.
              job.options.previewSize = v == "none" ? 0 : parseInt(o, v, 1, kMaxEdge);
          }}},
        {"--date", {true, [](Job& job, auto&, auto& v) { job.options.exposure.dateTime = v; }}},
        {"--iso",
         {true,
          [](Job& job, auto& o, auto& v) { job.options.exposure.iso = parseInt(o, v, 1, 65535); }}},
        {"--exposure-time",
         {true, [](Job& job, auto& o,
                   auto& v) { job.options.exposure.exposureTime = parseExposureTime(o, v); }}},
        {"--f-number",
         {true, [](Job& job, auto& o,
                   auto& v) { job.options.exposure.fNumber = parseNumber<double>(o, v); }}},
        {"--focal-length",
         {true, [](Job& job, auto& o,
                   auto& v) { job.options.exposure.focalLength = parseNumber<double>(o, v); }}},
        {"--focal-length-35mm",
         {true, [](Job& job, auto& o,
                   auto& v) { job.options.exposure.focalLength35mm = parseInt(o, v, 1, 65535); }}},
        {"--lens-make", {true, [](Job& job, auto&, auto& v) { job.options.lens.make = v; }}},
        {"--lens-model", {true, [](Job& job, auto&, auto& v) { job.options.lens.model = v; }}},
        {"--lens-spec",
         {true,
          [](Job& job, auto& o, auto& v) {
              // The order is shortest and longest focal length, then the f-number at each of them.
              // The four indices are valid because parseNumbers insists on exactly four values.
              const auto values = parseNumbers(o, v, 4, 4);
              job.options.lens.specification = {values[0], values[1], values[2], values[3]};
          }}},
        {"--gps",
         {true,
          [](Job& job, auto& o, auto& v) {
              const auto values = parseNumbers(o, v, 2, 3);
              // Altitude stays absent unless a third number is given, so a missing altitude is not
              // mistaken for sea level.
              GpsPosition gps{values[0], values[1], std::nullopt};
              if (values.size() == 3)
                  gps.altitude = values[2];
              job.options.gps = gps;
          }}},
    };
    return table;
}

// --direct fixes the levels, neutral and matrix; asking for others as well
// is a contradiction, not something to settle silently.
void checkDirectConflicts(const std::vector<std::string>& given) {
    // Looks at the options typed, not at the resulting values, since a Job does not show whether a
    // value is a default. Even --black 0, which agrees with --direct, is therefore refused.
    for (const char* fixed : {"--black", "--channel-black", "--white", "--neutral", "--matrix"})
        if (std::find(given.begin(), given.end(), fixed) != given.end())
            throw UsageError(std::string("--direct sets black, white, neutral and matrix itself; "
                                         "it cannot be combined with ") +
                             fixed);
}

} // namespace

// Walks the arguments once, applying options as they come and collecting the rest as output names.
// Options may stand before or after the output file.
Job parseCommandLine(const std::vector<std::string>& arguments) {
    Job job;
    std::vector<std::string> given;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is not an option but a file name. An argument starting with a dash is looked
        // up here only when no option before it has claimed it as a value.
        if (argument.size() > 1 && argument[0] == '-') {
            const auto entry = optionTable().find(argument);
            if (entry == optionTable().end())
                throw UsageError("unknown option " + argument);
            std::string value;
            if (entry->second.takesValue) {
                if (i + 1 >= arguments.size())
                    throw UsageError(argument + " needs a value");
                // The next argument is taken whatever it looks like, so negative numbers work: in
                // "--gps -33.5,151.25" the value is not read as an option. Advancing i keeps the
                // loop from seeing it again.
                value = arguments[++i];
            }
            entry->second.handle(job, argument, value);
            // Recorded for checkDirectConflicts, which can run only after the loop because
            // --direct may come before or after the options it excludes.
            given.push_back(argument);
        } else {
            positional.push_back(argument);
        }
    }
    // Help needs no output file, so it returns ahead of that check. Errors in the other arguments
    // have already been thrown by then, even if --help came first.
    if (job.help)
        return job;
    if (positional.size() != 1)
        throw UsageError(positional.empty() ? "no output file given"
                                            : "more than one output file given");
    job.output = positional.front();
    if (job.options.direct)
        checkDirectConflicts(given);
    return job;
}

// The defaults quoted in this text are plain words, not taken from the option structures, so a
// changed default must be changed here too.
std::string usageText() {
    return R"(Usage: mkraw [--from PICTURE | --chart] [options] OUT.dng

Writes a synthetic camera raw file: a mosaic DNG made from an RGB picture
(PNG, TIFF or PPM/PGM, 8 or 16 bit) or from the built-in test chart.

File:
  --format dng|tiff-raw  a mosaic DNG (default), or the camera's own raw file:
                       the same TIFF layout and tags without the DNG version,
                       read as a camera raw file (name it OUT.lmr)

Picture:
  --from PICTURE       picture to mosaic (taken as sRGB-encoded)
  --chart              built-in chart: patches, grey ramp, lines, zone plate (default)
  --size WxH           output size (default: the picture's, or 1536x1024 for the chart;
                       LibRaw reads nothing under 22 pixels a side, and its X-Trans
                       demosaic wants at least 512x512)
  --fit scale|tile     how a picture is brought to --size (default scale)
Sensor:
  --pattern P          rggb, bggr, grbg, gbrg or xtrans (default rggb)
  --black N            black level of every channel (default 512)
  --channel-black R,G,B[,G2]  black level per channel (G2: green on blue rows)
  --white N            white level (default 16383)
  --neutral R,G,B      as-shot neutral (default 0.5,1,0.7)
  --matrix m1,...,m9   colour matrix, XYZ (D65) to camera, by rows
  --direct             samples are the picture's values as they stand: black 0,
                       white 65535, neutral 1,1,1, camera = linear sRGB
Camera and shot:
  --make M --model M   camera (default "Zentavo" "Test Camera")
  --orientation N      TIFF orientation 1..8 (default 1)
  --preview N|none     JPEG preview with long edge N pixels (default 1024)
  --date "YYYY:MM:DD HH:MM:SS"  when the picture was taken
  --iso N  --exposure-time T (seconds or 1/N)  --f-number F
  --focal-length MM  --focal-length-35mm MM
  --lens-make M  --lens-model M
  --lens-spec MINMM,MAXMM,MINF,MAXF   focal range and f-numbers at its ends
  --gps LAT,LON[,ALT]  degrees (north and east positive), metres
  -h, --help           this text
)";
}

} // namespace zentavo::mkraw
