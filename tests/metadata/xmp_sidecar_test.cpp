/*
 * Checks the XMP sidecars written beside raw files, from their exact text to their trips through
 * the cache folder. Real camera files are copied to a temporary folder, identified and given a
 * sidecar, which is read back with exiv2 and compared with exiftool where that is installed. A
 * synthetic camera then supplies the awkward texts, apertures, hosts and existing sidecars that
 * real files do not offer. The last fixture copies sidecars to the cache folder and moves them
 * back, using the exposure value to tell which copy ended up where. Most checks need a fresh
 * target, because an existing sidecar is only edited and not rewritten.
 */
#include "camera_fixture.h"
#include "metadata/xmp_sidecar.h"
#include "support/test_support.h"
#include "xmp_reader.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zentavo {
namespace {

namespace fs = std::filesystem;

// In order: Camera Raw effects, lens correction, removal of chromatic aberration.
constexpr SidecarOptions allOn{true, true, true};
// In order: is Photoshop, is Elements, host version. Version 13 lies above the lowest Photoshop
// version that gets a sidecar and gets no ProcessVersion.
constexpr SidecarHost photoshopCS6{true, false, 13};

void writeText(const fs::path& path, const std::string& text) {
    // Binary mode and the string's own length let a test write NUL bytes and exact line ends.
    std::ofstream(path, std::ios::binary) << text;
}

// The sidecar as exiv2 reads it; fails the test when exiv2 rejects it.
std::map<std::string, std::string> readSidecar(const fs::path& path) {
    bool parsed = false;
    auto properties = test::readXmpWithExiv2(path, parsed);
    // A rejected sidecar fails the test but does not stop it; the map is then empty and later
    // lookups give "<absent>".
    EXPECT_TRUE(parsed) << "exiv2 cannot parse " << path << ":\n" << test::readWholeFile(path);
    return properties;
}

std::string valueOf(const std::map<std::string, std::string>& properties, const std::string& key) {
    const auto found = properties.find(key);
    // A marker instead of an empty text keeps a missing property apart from one that is present
    // but empty.
    return found == properties.end() ? "<absent>" : found->second;
}

// Keeps the paths of the last raw file and its sidecar as members, so a test can go on to compare
// the two files after writeFor has returned.
class RealCameraSidecar : public testing::Test {
  protected:
    // Copies the raw file into a private folder and writes its sidecar.
    std::map<std::string, std::string> writeFor(const fs::path& source, SidecarOptions options,
                                                SidecarHost host = photoshopCS6) {
        // The sidecar is written next to the raw file, so working on a copy keeps the test data
        // folder unchanged.
        raw = test::copyInto(source, folder.path());
        // The metadata comes from this object, which therefore has to live until writeXMP has
        // returned.
        test::IdentifiedCamera camera(raw);
        EXPECT_TRUE(camera.opened());
        writeXMP(raw.c_str(), options, host, camera.metadata());
        sidecar = fs::path(raw).replace_extension(".xmp");
        EXPECT_TRUE(fs::exists(sidecar));
        return readSidecar(sidecar);
    }

    test::TempDir folder;
    fs::path raw;
    fs::path sidecar;
};

TEST_F(RealCameraSidecar, NikonNamesTheLensAsExiftoolDoes) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/stripped_nikon_d70.nef");
    const auto xmp = writeFor(source, allOn);
    // The whole text: line for line what Camera Raw is given.
    EXPECT_EQ(test::readWholeFile(sidecar),
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.3-c007 1.136881, "
              "2010/06/10-18:11:35        \">\n"
              " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              "  <rdf:Description rdf:about=\"\"\n"
              "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
              "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
              "    xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\"\n"
              "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
              "    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
              "    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"\n"
              "    xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"\n"
              "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
              "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
              "   tiff:Make=\"NIKON CORPORATION\"\n"
              "   tiff:Model=\"NIKON D70\"\n"
              "   aux:Lens= \"AF-S DX Zoom-Nikkor 18-70mm f/3.5-4.5G IF-ED\"\n"
              "   aux:LensID= \"127\"\n"
              "   aux:LensInfo= \"180/10 700/10 35/10 45/10\"\n"
              "   exif:FocalLength=\"18/1\"\n"
              "   exif:FNumber=\"35/10\"\n"     // from the EXIF data: no maker-note aperture
              "   exif:ApertureValue=\"361/100\"\n" // 2 log2 3.5 = 3.61
              "   crs:AlreadyApplied=\"False\"\n"
              "   crs:LensProfileEnable=\"1\"\n"
              "   crs:AutoLateralCA=\"1\"\n"
              ">  </rdf:Description>\n"
              " </rdf:RDF>\n"
              "</x:xmpmeta>\n");
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Make"), "NIKON CORPORATION");
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Model"), "NIKON D70");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensID"), "127");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.LensProfileEnable"), "1");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.AutoLateralCA"), "1");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.AlreadyApplied"), "False");

    // Asked last, so that the checks above still run where exiftool is missing and the test is
    // skipped from here.
    const std::string exiftool = test::exiftoolLensId(raw);
    if (exiftool.empty())
        GTEST_SKIP() << "exiftool is not installed";
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.Lens"), exiftool);
}

TEST_F(RealCameraSidecar, PentaxGivesTheLensTypeAndNoLensName) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/truncated_pentax_k3ii_lens_gps.pef");
    // Lens correction alone, with Camera Raw effects off.
    const auto xmp = writeFor(source, {false, true, false});
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Make"), "RICOH IMAGING COMPANY, LTD.");
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Model"), "PENTAX K-3 II");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensID"), "8 242"); // as exiftool's LensType
    // With a lens type but no lens name, both the name and the LensInfo line are left out instead
    // of being written empty.
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.Lens"), "<absent>");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensInfo"), "<absent>");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FocalLength"), "50/1");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FocalLengthIn35mmFilm"), "75");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FNumber"), "71/10");          // f/7.1 exactly
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.ApertureValue"), "566/100"); // APEX 2 log2 7.1
    // Lens correction chosen without Camera Raw effects: no crs flags.
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.AlreadyApplied"), "False");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.LensProfileEnable"), "<absent>");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.AutoLateralCA"), "<absent>");
}

TEST_F(RealCameraSidecar, CanonLensInfoLeavesTheAperturesOpen) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_6d_lossy_linear.dng");
    // Elements 10 with lens correction off: the profile flag is left out, while the chromatic
    // aberration flag is written.
    const auto xmp = writeFor(source, {true, false, true}, {false, true, 10});
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Make"), "Canon");
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Model"), "Canon EOS 6D");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.Lens"), "EF24-105mm f/4L IS USM");
    // Focal lengths 24 and 105 mm are known; 0/0 marks the two apertures as unknown, although the
    // name says f/4.
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensInfo"), "24/1 105/1 0/0 0/0");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensID"), "<absent>"); // the decoder has no key
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FocalLength"), "65/1");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FNumber"), "56/10");
    // 2 log2 5.6 = 4.97, kept in hundredths.
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.ApertureValue"), "497/100");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.ProcessVersion"), "5.7");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.LensProfileEnable"), "<absent>");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.AutoLateralCA"), "1");
}

// exiftool's printed value of each tag, in order; "-" when the file lacks it.
std::vector<std::string> exiftoolValues(const fs::path& file, const std::vector<std::string>& tags) {
    // -s3 prints bare values and -f prints "-" for a missing tag, so there is one line for each
    // tag and the position tells which tag a value belongs to.
    std::vector<std::string> command = {"/usr/bin/exiftool", "-s3", "-f"};
    for (const std::string& tag : tags)
        command.push_back("-" + tag);
    command.push_back(file.string());
    std::istringstream lines(test::runProgram(command).out);
    std::vector<std::string> values;
    for (std::string line; values.size() < tags.size();) {
        // When the program prints fewer lines than expected, the rest is filled up, so callers can
        // index the result by tag without running past its end.
        if (!std::getline(lines, line))
            line = "<no output>";
        values.push_back(line);
    }
    return values;
}

// What photo software shows of the shot is the same for sidecar and raw file.
TEST_F(RealCameraSidecar, ExiftoolReadsTheShotOfTheRawFile) {
    if (!fs::exists("/usr/bin/exiftool"))
        GTEST_SKIP() << "exiftool missing (Debian package libimage-exiftool-perl)";
    const struct {
        const char* file;
        const char* fNumber; // exiftool's, as the sidecar must show it
    } files[] = {
        {"raw/canon_eos_6d_lossy_linear.dng", "5.6"},
        // exiftool reads this CRW's aperture as f/5.7 (5.657), LibRaw, whose
        // values the sidecar carries, as f/5.6 (5.596).
        {"raw/canon_eos_d30.crw", "5.6"},
        {"raw/bad/stripped_nikon_d70.nef", "3.5"},
        {"raw/bad/truncated_pentax_k3ii_lens_gps.pef", "7.1"},
        {"raw/bad/truncated_sony_a330.arw", "4.5"}, // the maker notes say 4.36
        {"raw/bad/truncated_nikon_d1.nef", "7.6"},
        {"raw/bad/pruned_apple_iphone12pro_gps.dng", "1.6"},
        {"raw/bad/stripped_canon_eos_m50.cr3", "3.5"},
    };
    for (const auto& example : files) {
        const char* file = example.file;
        SCOPED_TRACE(file);
        ZENTAVO_TESTDATA_FILE(source, file);
        // The returned properties are not needed here; the call is made for the files it leaves in
        // raw and sidecar.
        writeFor(source, allOn);
        ASSERT_TRUE(fs::exists(sidecar));
        EXPECT_EQ(test::xmlProblems(sidecar), "");
        // Printed values for the f-number (as photo software shows it), the
        // focal length as a number (exiftool prints "31 mm" for a CRW's whole
        // millimetres but "31.0 mm" for any rational).
        const auto ofRaw = exiftoolValues(raw, {"FNumber", "FocalLength#", "FocalLengthIn35mmFormat"});
        // The first three tags stand in the same order as for the raw file, so equal indices
        // compare equal tags. ApertureValue is asked of the sidecar alone.
        const auto ofSidecar = exiftoolValues(
            sidecar, {"FNumber", "FocalLength#", "FocalLengthIn35mmFormat", "ApertureValue"});
        // For the CRW exiftool's own figure is 5.7 and not the table's 5.6, so only its sidecar is
        // held to the table.
        if (std::strcmp(file, "raw/canon_eos_d30.crw") != 0) {
            EXPECT_EQ(ofRaw[0], example.fNumber);
        }
        EXPECT_EQ(ofSidecar[0], example.fNumber) << "f-number";
        const auto number = [](const std::string& text) { return std::strtod(text.c_str(), nullptr); };
        // strtod turns a text without a number into 0, so two empty values would pass the
        // comparison below as equal.
        EXPECT_FALSE(ofRaw[1].empty());
        EXPECT_NEAR(number(ofSidecar[1]), number(ofRaw[1]), 0.005) << "focal length";
        EXPECT_EQ(ofSidecar[2], ofRaw[2]) << "35 mm focal length";
        // exiftool prints the APEX value as an f-number, 2^(value/2): 361/100 gives 2^1.805 =
        // 3.49, shown as 3.5. The rounding to hundredths must not change the printed number.
        EXPECT_EQ(ofSidecar[3], example.fNumber) << "aperture value";
        // Leaves the folder empty for the next camera.
        fs::remove(sidecar);
        fs::remove(raw);
    }
}

// A camera of no known maker whose texts need escaping.
class UnknownCameraSidecar : public testing::Test {
  protected:
    UnknownCameraSidecar() {
        camera.storedMake = "Zentek & <Sons>";
        camera.storedModel = "Q'1 \"Pro\"";
        auto& lens = camera.data->lens;
        std::strcpy(lens.Lens, "Lens & Co 50mm f/0.95");
        // 0x1234 is 4660 in decimal, the form in which the sidecar shows it for a maker without a
        // format of its own.
        lens.makernotes.LensID = 0x1234;
        lens.makernotes.CurAp = 0.95f;
        camera.data->other.focal_len = 50;
        image = folder / "shot.raw";
        // The content is not a real raw file; the metadata comes from the synthetic camera, and
        // the image only lends its path.
        writeText(image, "raw");
    }

    // Returns the path where the sidecar belongs whether or not one was written, so tests of
    // refused writes can check that it is absent.
    fs::path write(SidecarOptions options = allOn, SidecarHost host = photoshopCS6) {
        writeXMP(image.c_str(), options, host, camera.metadata());
        return folder / "shot.xmp";
    }

    test::TempDir folder;
    test::SyntheticCamera camera;
    fs::path image;
};

TEST_F(UnknownCameraSidecar, EscapesTextsAndTruncatesSmallApertures) {
    const auto xmp = readSidecar(write());
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Make"), "Zentek & <Sons>");
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Model"), "Q'1 \"Pro\"");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.Lens"), "Lens & Co 50mm f/0.95");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensID"), "4660");
    // f/0.95 truncates to 0: the whole-millimetre form without apertures.
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensInfo"), "50/1 50/1 0/0 0/0");
    // The shot's f-number stays exact; below f/1 it has no unsigned APEX value.
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FNumber"), "95/100");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.ApertureValue"), "<absent>");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FocalLength"), "50/1");
}

TEST_F(UnknownCameraSidecar, OverlongNamesAreCutInsideTheLine) {
    std::string name(240, 'x');
    name += "&&&&&&&&&&&&&&";
    std::strcpy(camera.data->lens.Lens, name.c_str());
    const fs::path sidecar = write();
    const auto xmp = readSidecar(sidecar);
    const std::string lens = valueOf(xmp, "Xmp.aux.Lens");
    // The name must have been shortened, and what remains must be its exact beginning. exiv2 has
    // decoded the entities by then, so the comparison is with the unescaped name.
    EXPECT_LT(lens.size(), name.size());
    EXPECT_EQ(lens, name.substr(0, lens.size()));
    std::ifstream in(sidecar);
    for (std::string line; std::getline(in, line);)
        EXPECT_LE(line.size() + 1, 255u) << line;
}

// A cut just before a stray UTF-8 continuation byte keeps the entity in
// front of it whole: the sidecar stays readable XML.
TEST_F(UnknownCameraSidecar, CutBeforeAStrayContinuationByteKeepsTheEntity) {
    // "   tiff:Make=\"" and "\"\n" leave 239 characters for the value.
    const std::string kept = std::string(234, 'x') + "&";
    // "&" is written as the five bytes of "&amp;", and 234 + 5 fills the 239 exactly. The cut
    // therefore falls right before the byte 0x80, where stepping back over continuation bytes
    // would damage the entity.
    const std::string make = kept + "\x80yy";
    camera.storedMake = make.c_str();
    const auto xmp = readSidecar(write());
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Make"), kept);
}

// Raw files' texts are often Latin-1 or hold control bytes; each place a
// text reaches the sidecar gives well-formed UTF-8 XML all the same.
TEST_F(UnknownCameraSidecar, RawFileTextsBecomeWellFormedUtf8) {
    // The two lens fields are separate sources that both come out as aux:Lens.
    enum class Field { Make, Model, MakerNoteLens, ExifLens };
    // Control bytes such as 0x01, 0x7F and 0x1B vanish. Bytes that are not valid UTF-8 are taken
    // as Latin-1: 0xB0 becomes C2 B0 and 0xFF becomes C3 BF, while a valid C3 A9 stays as it is.
    // The split literals keep a following digit, as in "\xB0" "1", from being read as part of the
    // hex escape.
    const struct {
        Field field;
        std::string text;
        const char* key;
        std::string expected;
    } cases[] = {
        {Field::Make, "Zentek\x01 & Co", "Xmp.tiff.Make", "Zentek & Co"},
        {Field::Model, "Q\xB0" "1 \x7F<Pro>", "Xmp.tiff.Model", "Q\xC2\xB0" "1 <Pro>"},
        {Field::MakerNoteLens, "18\xB0-55mm\x02 f/3.5", "Xmp.aux.Lens", "18\xC2\xB0-55mm f/3.5"},
        {Field::ExifLens, "Caf\xC3\xA9 50mm\tf/2 \xE2\x82", "Xmp.aux.Lens",
         "Caf\xC3\xA9 50mm f/2 \xC3\xA2"}, // tab as a blank, a cut sequence as Latin-1
        {Field::ExifLens, "\x1B[31m\xFF\xFE", "Xmp.aux.Lens", "[31m\xC3\xBF\xC3\xBE"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.key + (" " + example.text));
        // A new camera for each case, so the bad text of one field does not carry over into the
        // next.
        test::SyntheticCamera bad;
        bad.storedMake = "Zentek";
        bad.storedModel = "Q1";
        auto& lens = bad.data->lens;
        switch (example.field) {
        case Field::Make:
            bad.storedMake = example.text;
            break;
        case Field::Model:
            bad.storedModel = example.text;
            break;
        case Field::MakerNoteLens:
            std::strcpy(lens.makernotes.Lens, example.text.c_str());
            break;
        case Field::ExifLens:
            std::strcpy(lens.Lens, example.text.c_str());
            break;
        }
        const fs::path sidecar = folder / "shot.xmp";
        // A sidecar left by the previous case would only have its flags edited, and the new text
        // would not reach the file.
        fs::remove(sidecar);
        writeXMP(image.c_str(), allOn, photoshopCS6, bad.metadata());
        ASSERT_TRUE(fs::exists(sidecar));
        // Checked apart from exiv2, so that a lenient reader cannot hide malformed XML.
        EXPECT_EQ(test::xmlProblems(sidecar), "") << test::readWholeFile(sidecar);
        EXPECT_EQ(valueOf(readSidecar(sidecar), example.key), example.expected);
    }
}

// Two-byte characters and entities at the 255-byte line limit: the cut falls
// between them, so the line stays within the limit and the XML whole.
TEST_F(UnknownCameraSidecar, LineLimitNeverCutsACharacterOrEntity) {
    // "&" takes five bytes and the degree sign two, so a pair takes seven, and the value has room
    // for 239. With no lead, 34 pairs fill 238 and the limit falls inside an entity; a lead of 1
    // ends exactly between pairs, 2 inside a degree sign, and 3 right after an entity.
    for (std::size_t lead = 0; lead < 4; ++lead) {
        std::string name(lead, 'x');
        for (int i = 0; i < 80; ++i)
            name += i % 2 ? "\xB0" : "&";
        SCOPED_TRACE(lead);
        std::strcpy(camera.data->lens.Lens, name.c_str());
        const fs::path sidecar = folder / "shot.xmp";
        fs::remove(sidecar);
        // The returned path is the same as sidecar above.
        write();
        EXPECT_EQ(test::xmlProblems(sidecar), "") << test::readWholeFile(sidecar);
        std::ifstream in(sidecar);
        for (std::string line; std::getline(in, line);)
            EXPECT_LE(line.size() + 1, 255u) << line;
        const std::string lens = valueOf(readSidecar(sidecar), "Xmp.aux.Lens");
        const std::string whole = std::string(lead, 'x') + [] {
            // The expected text in UTF-8, where the Latin-1 byte 0xB0 has become two bytes and the
            // entities are decoded again.
            std::string s;
            for (int i = 0; i < 80; ++i)
                s += i % 2 ? "\xC2\xB0" : "&";
            return s;
        }();
        // Guards the prefix check below, which an empty text would also pass. With no lead, the 34
        // pairs that fit decode to three bytes each, 102 in all.
        EXPECT_GT(lens.size(), 100u);
        EXPECT_EQ(lens, whole.substr(0, lens.size()));
    }
}

TEST_F(UnknownCameraSidecar, HostGateAndProcessVersion) {
    // Photoshop gets a sidecar from version 8 and Elements from version 10; a host that is neither
    // gets none, even at 13. ProcessVersion belongs to version 10 alone: 9 and 11 go without it.
    const struct {
        SidecarHost host;
        bool written;
        bool processVersion;
    } hosts[] = {
        {{true, false, 0}, false, false},   {{true, false, 7}, false, false},
        {{true, false, 8}, true, false},    {{true, false, 9}, true, false},
        {{true, false, 10}, true, true},    {{true, false, 11}, true, false},
        {{false, true, 9}, false, false},   {{false, true, 10}, true, true},
        {{false, false, 13}, false, false},
    };
    for (const auto& example : hosts) {
        const fs::path sidecar = write(allOn, example.host);
        SCOPED_TRACE(testing::Message()
                     << "photoshop " << example.host.isPhotoshop << " elements "
                     << example.host.isElements << " version " << example.host.hostVersion);
        // Fatal on purpose, as the lines below would read a file that does not exist.
        ASSERT_EQ(fs::exists(sidecar), example.written);
        if (!example.written)
            continue;
        EXPECT_EQ(valueOf(readSidecar(sidecar), "Xmp.crs.ProcessVersion"),
                  example.processVersion ? "5.7" : "<absent>");
        // Otherwise the next host that must get no sidecar would find this one, and a later
        // accepted host would only edit it.
        fs::remove(sidecar);
    }
}

TEST_F(UnknownCameraSidecar, NoNewSidecarWithoutLensCorrections) {
    // Camera Raw effects alone do not call for a sidecar; at least one of the two corrections has
    // to be chosen.
    write({true, false, false});
    EXPECT_FALSE(fs::exists(folder / "shot.xmp"));
    // A path without any "." has no sidecar at all.
    const fs::path bare = folder / "bare";
    writeText(bare, "raw");
    writeXMP(bare.c_str(), allOn, photoshopCS6, camera.metadata());
    // The two entries are shot.raw and bare, so neither call created a file under any name.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

// An existing sidecar: only the exact attribute forms of the two flags change.
TEST_F(UnknownCameraSidecar, ExistingSidecarChangesOnlyExactFlagAttributes) {
    // The crs:Look element holds the same two flags with blanks around "=" and with single quotes.
    // These forms have to come through untouched.
    const std::string before =
        std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                    "  <rdf:Description rdf:about=\"\"\n"
                    "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
                    "   crs:Exposure2012=\"+0.50\"\n"
                    "   crs:LensProfileEnable=\"1\"\n"
                    "   crs:AutoLateralCA=\"0\">\n"
                    "   <crs:Look crs:LensProfileEnable = \"1\" crs:AutoLateralCA='0'/>\n"
                    "  </rdf:Description>\n"
                    " </rdf:RDF>\n"
                    "</x:xmpmeta>\n");
    std::string expected = before;
    // 21 and 17 are the lengths of the two attribute texts including their quotes. Only the exact
    // forms are found, so the look-alikes in crs:Look stay as they are in the expected text.
    expected.replace(expected.find("LensProfileEnable=\"1\""), 21, "LensProfileEnable=\"0\"");
    expected.replace(expected.find("AutoLateralCA=\"0\""), 17, "AutoLateralCA=\"1\"");
    const fs::path sidecar = folder / "shot.xmp";
    writeText(sidecar, before);
    ::chmod(sidecar.c_str(), 0640);

    // Lens correction is off and chromatic aberration on. In an existing sidecar the first flag is
    // set to "0", whereas a new sidecar would leave it out.
    write({true, false, true});
    EXPECT_EQ(test::readWholeFile(sidecar), expected);
    // The mode 0640 set before the write is still there, so saving must carry over the permissions
    // of the old file.
    EXPECT_EQ(fs::status(sidecar).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto xmp = readSidecar(sidecar);
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.LensProfileEnable"), "0");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.AutoLateralCA"), "1");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.Exposure2012"), "+0.50");

    // Written back byte for byte even when nothing changes, NUL bytes included.
    const std::string withNul = std::string("crs:AutoLateralCA=\"1\"\0tail", 26);
    // The length 26 is 21 bytes of attribute, one NUL and four letters; without it the string
    // would end at the NUL.
    writeText(sidecar, withNul);
    // The flag already has the wanted value and the other one does not occur, so there is nothing
    // to replace.
    write({true, false, true});
    EXPECT_EQ(test::readWholeFile(sidecar), withNul);

    // An empty sidecar is neither changed nor replaced by ours.
    writeText(sidecar, "");
    // All options are on here, which would give a full sidecar if the file did not exist.
    write();
    EXPECT_EQ(test::readWholeFile(sidecar), "");
}

// The exposure serves as a label: each copy gets its own value, which shows whose content a file
// holds.
std::string exposureOf(const fs::path& sidecar) {
    return valueOf(readSidecar(sidecar), "Xmp.crs.Exposure2012");
}

// Sets up a documents folder with the cache folder in it, and a separate folder for the raw file.
// The raw file itself is not created, since these functions work from its path.
class SidecarFolders : public testing::Test {
  protected:
    SidecarFolders() {
        fs::create_directories(cache);
        fs::create_directories(rawFolder);
    }
    // Names the parent of the cache folder, with the closing slash. The functions add "Zentavo/"
    // themselves when the cache folder is meant.
    std::string temp() const { return (folder.path() / "Documents").string() + "/"; }

    test::TempDir folder;
    fs::path cache = folder / "Documents" / "Zentavo";
    fs::path rawFolder = folder / "photos";
    fs::path raw = rawFolder / "DSC_0001.NEF";
};

TEST_F(SidecarFolders, CopyIntoTheCacheFolderNeverOverwrites) {
    writeText(rawFolder / "DSC_0001.xmp", test::cameraRawSidecar("NEF", "+1.00"));
    copyXMPFileToTemp(raw.c_str(), true, temp().c_str());
    EXPECT_EQ(exposureOf(cache / "DSC_0001.xmp"), "+1.00");
    // With false the copy goes straight into the given folder instead of its Zentavo subfolder.
    copyXMPFileToTemp(raw.c_str(), false, temp().c_str());
    EXPECT_EQ(exposureOf(folder / "Documents" / "DSC_0001.xmp"), "+1.00");

    // A stale copy in the cache folder wins.
    writeText(cache / "DSC_0001.xmp", test::cameraRawSidecar("NEF", "-2.00"));
    // The sidecar beside the raw file still says +1.00, so an overwrite would show in the next
    // check.
    copyXMPFileToTemp(raw.c_str(), true, temp().c_str());
    EXPECT_EQ(exposureOf(cache / "DSC_0001.xmp"), "-2.00");

    // No sidecar beside the raw file, an empty path: nothing happens.
    const fs::path other = rawFolder / "other.NEF";
    copyXMPFileToTemp(other.c_str(), true, temp().c_str());
    copyXMPFileToTemp("", true, temp().c_str());
    EXPECT_FALSE(fs::exists(cache / "other.xmp"));
}

// The raw extension is laid over the cached value in place, which keeps the length of the value
// and of the file. NEF over TIFF changes three letters and leaves the last, giving NEFF; rw over
// DNG leaves the G. An empty value has no room and stays empty, and a name without an extension
// changes nothing.
TEST_F(SidecarFolders, MoveBackNamesTheRawExtension) {
    const struct {
        const char* rawName;
        const char* cacheValue;
        const char* movedValue;
    } cases[] = {
        {"DSC_0001.NEF", "DNG", "NEF"},
        {"DSC_0001.NEF", "TIFF", "NEFF"},
        {"IMG_0002.cr2", "DNG", "cr2"},
        {"shot.rw", "DNG", "rwG"}, // a short extension gives what it has
        {"shot.x", "", ""},        // never past the value's end
        {"noextension", "DNG", "DNG"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.rawName);
        const fs::path rawFile = rawFolder / example.rawName;
        const std::string stem = fs::path(example.rawName).stem().string();
        writeText(cache / (stem + ".xmp"), test::cameraRawSidecar(example.cacheValue, "+1.00"));
        // An older sidecar beside the raw file; unlike the copy into the cache, the move back has
        // to replace it.
        writeText(rawFolder / (stem + ".xmp"), test::cameraRawSidecar("NEF", "-1.00"));
        moveXMPFile(rawFile.c_str(), temp().c_str());
        EXPECT_FALSE(fs::exists(cache / (stem + ".xmp")));
        // Equality of the whole text shows that nothing but the extension value was changed on the
        // way.
        EXPECT_EQ(test::readWholeFile(rawFolder / (stem + ".xmp")),
                  test::cameraRawSidecar(example.movedValue, "+1.00"));
        const auto moved = readSidecar(rawFolder / (stem + ".xmp"));
        EXPECT_EQ(valueOf(moved, "Xmp.photoshop.SidecarForExtension"), example.movedValue);
        EXPECT_EQ(valueOf(moved, "Xmp.crs.Exposure2012"), "+1.00");
    }
}

TEST_F(SidecarFolders, MoveNeverLosesASidecar) {
    const fs::path cached = cache / "DSC_0001.xmp";
    const fs::path beside = rawFolder / "DSC_0001.xmp";

    // No cache-folder sidecar, or an empty one: both files stay.
    writeText(beside, test::cameraRawSidecar("NEF", "-1.00"));
    // The cache folder holds no sidecar yet, so there is nothing to move and the one beside the
    // raw file must stay.
    moveXMPFile(raw.c_str(), temp().c_str());
    writeText(cached, "");
    // An empty cached file must not replace a sidecar with content, and it is not removed either.
    moveXMPFile(raw.c_str(), temp().c_str());
    EXPECT_EQ(exposureOf(beside), "-1.00");
    EXPECT_TRUE(fs::exists(cached));

    // The target cannot be written: the cache-folder sidecar stays.
    fs::remove(beside);
    // A directory under the sidecar's name makes the target impossible to write.
    fs::create_directory(beside);
    writeText(cached, test::cameraRawSidecar("DNG", "+1.00"));
    moveXMPFile(raw.c_str(), temp().c_str());
    EXPECT_EQ(exposureOf(cached), "+1.00");
    EXPECT_TRUE(fs::is_directory(beside));
    // The directory is the only entry, so the failed move left no partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(rawFolder), fs::directory_iterator()), 1);

    // A raw file inside the cache folder keeps its sidecar there.
    const fs::path rawInCache = cache / "DSC_0001.NEF";
    // Source and target are the same file here, so the removal that ends a normal move would
    // destroy the only copy. The +1.00 content is still in place because the move before this one
    // failed.
    moveXMPFile(rawInCache.c_str(), temp().c_str());
    EXPECT_EQ(exposureOf(cached), "+1.00");
}

} // namespace
} // namespace zentavo
