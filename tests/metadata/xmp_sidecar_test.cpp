#include "camera_fixture.h"
#include "metadata/xmp_sidecar.h"
#include "support/test_support.h"
#include "xmp_reader.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace zentavo {
namespace {

namespace fs = std::filesystem;

constexpr SidecarOptions allOn{true, true, true};
constexpr SidecarHost photoshopCS6{true, false, 13};

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The sidecar as exiv2 reads it; fails the test when exiv2 rejects it.
std::map<std::string, std::string> readSidecar(const fs::path& path) {
    bool parsed = false;
    auto properties = test::readXmpWithExiv2(path, parsed);
    EXPECT_TRUE(parsed) << "exiv2 cannot parse " << path << ":\n" << test::readWholeFile(path);
    return properties;
}

std::string valueOf(const std::map<std::string, std::string>& properties, const std::string& key) {
    const auto found = properties.find(key);
    return found == properties.end() ? "<absent>" : found->second;
}

class RealCameraSidecar : public testing::Test {
  protected:
    // Copies the raw file into a private folder and writes its sidecar.
    std::map<std::string, std::string> writeFor(const fs::path& source, SidecarOptions options,
                                                SidecarHost host = photoshopCS6) {
        raw = test::copyInto(source, folder.path());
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

    const std::string exiftool = test::exiftoolLensId(raw);
    if (exiftool.empty())
        GTEST_SKIP() << "exiftool is not installed";
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.Lens"), exiftool);
}

TEST_F(RealCameraSidecar, PentaxGivesTheLensTypeAndNoLensName) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/truncated_pentax_k3ii_lens_gps.pef");
    const auto xmp = writeFor(source, {false, true, false});
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Make"), "RICOH IMAGING COMPANY, LTD.");
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Model"), "PENTAX K-3 II");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensID"), "8 242"); // as exiftool's LensType
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.Lens"), "<absent>");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensInfo"), "<absent>");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FocalLength"), "50/1");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FocalLengthIn35mmFilm"), "75/1");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FNumber"), "7/1");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.ApertureValue"), "7/1");
    // Lens correction chosen without Camera Raw effects: no crs flags.
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.AlreadyApplied"), "False");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.LensProfileEnable"), "<absent>");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.AutoLateralCA"), "<absent>");
}

TEST_F(RealCameraSidecar, CanonLensInfoLeavesTheAperturesOpen) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_6d_lossy_linear.dng");
    const auto xmp = writeFor(source, {true, false, true}, {false, true, 10});
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Make"), "Canon");
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Model"), "Canon EOS 6D");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.Lens"), "EF24-105mm f/4L IS USM");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensInfo"), "24/1 105/1 0/0 0/0");
    EXPECT_EQ(valueOf(xmp, "Xmp.aux.LensID"), "<absent>"); // the decoder has no key
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FocalLength"), "65/1");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.ProcessVersion"), "5.7");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.LensProfileEnable"), "<absent>");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.AutoLateralCA"), "1");
}

// A camera of no known maker whose texts need escaping.
class UnknownCameraSidecar : public testing::Test {
  protected:
    UnknownCameraSidecar() {
        camera.storedMake = "Zentek & <Sons>";
        camera.storedModel = "Q'1 \"Pro\"";
        auto& lens = camera.data->lens;
        std::strcpy(lens.Lens, "Lens & Co 50mm f/0.95");
        lens.makernotes.LensID = 0x1234;
        lens.makernotes.CurAp = 0.95f;
        camera.data->other.focal_len = 50;
        image = folder / "shot.raw";
        writeText(image, "raw");
    }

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
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FNumber"), "<absent>");
    EXPECT_EQ(valueOf(xmp, "Xmp.exif.FocalLength"), "50/1");
}

TEST_F(UnknownCameraSidecar, OverlongNamesAreCutInsideTheLine) {
    std::string name(240, 'x');
    name += "&&&&&&&&&&&&&&";
    std::strcpy(camera.data->lens.Lens, name.c_str());
    const fs::path sidecar = write();
    const auto xmp = readSidecar(sidecar);
    const std::string lens = valueOf(xmp, "Xmp.aux.Lens");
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
    const std::string make = kept + "\x80yy";
    camera.storedMake = make.c_str();
    const auto xmp = readSidecar(write());
    EXPECT_EQ(valueOf(xmp, "Xmp.tiff.Make"), kept);
}

TEST_F(UnknownCameraSidecar, HostGateAndProcessVersion) {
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
        ASSERT_EQ(fs::exists(sidecar), example.written);
        if (!example.written)
            continue;
        EXPECT_EQ(valueOf(readSidecar(sidecar), "Xmp.crs.ProcessVersion"),
                  example.processVersion ? "5.7" : "<absent>");
        fs::remove(sidecar);
    }
}

TEST_F(UnknownCameraSidecar, NoNewSidecarWithoutLensCorrections) {
    write({true, false, false});
    EXPECT_FALSE(fs::exists(folder / "shot.xmp"));
    // A path without any "." has no sidecar at all.
    const fs::path bare = folder / "bare";
    writeText(bare, "raw");
    writeXMP(bare.c_str(), allOn, photoshopCS6, camera.metadata());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

// An existing sidecar: only the exact attribute forms of the two flags change.
TEST_F(UnknownCameraSidecar, ExistingSidecarChangesOnlyExactFlagAttributes) {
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
    expected.replace(expected.find("LensProfileEnable=\"1\""), 21, "LensProfileEnable=\"0\"");
    expected.replace(expected.find("AutoLateralCA=\"0\""), 17, "AutoLateralCA=\"1\"");
    const fs::path sidecar = folder / "shot.xmp";
    writeText(sidecar, before);
    ::chmod(sidecar.c_str(), 0640);

    write({true, false, true});
    EXPECT_EQ(test::readWholeFile(sidecar), expected);
    EXPECT_EQ(fs::status(sidecar).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto xmp = readSidecar(sidecar);
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.LensProfileEnable"), "0");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.AutoLateralCA"), "1");
    EXPECT_EQ(valueOf(xmp, "Xmp.crs.Exposure2012"), "+0.50");

    // Written back byte for byte even when nothing changes, NUL bytes included.
    const std::string withNul = std::string("crs:AutoLateralCA=\"1\"\0tail", 26);
    writeText(sidecar, withNul);
    write({true, false, true});
    EXPECT_EQ(test::readWholeFile(sidecar), withNul);

    // An empty sidecar is neither changed nor replaced by ours.
    writeText(sidecar, "");
    write();
    EXPECT_EQ(test::readWholeFile(sidecar), "");
}

std::string exposureOf(const fs::path& sidecar) {
    return valueOf(readSidecar(sidecar), "Xmp.crs.Exposure2012");
}

class SidecarFolders : public testing::Test {
  protected:
    SidecarFolders() {
        fs::create_directories(cache);
        fs::create_directories(rawFolder);
    }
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
    copyXMPFileToTemp(raw.c_str(), false, temp().c_str());
    EXPECT_EQ(exposureOf(folder / "Documents" / "DSC_0001.xmp"), "+1.00");

    // A stale copy in the cache folder wins.
    writeText(cache / "DSC_0001.xmp", test::cameraRawSidecar("NEF", "-2.00"));
    copyXMPFileToTemp(raw.c_str(), true, temp().c_str());
    EXPECT_EQ(exposureOf(cache / "DSC_0001.xmp"), "-2.00");

    // No sidecar beside the raw file, an empty path: nothing happens.
    const fs::path other = rawFolder / "other.NEF";
    copyXMPFileToTemp(other.c_str(), true, temp().c_str());
    copyXMPFileToTemp("", true, temp().c_str());
    EXPECT_FALSE(fs::exists(cache / "other.xmp"));
}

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
        writeText(rawFolder / (stem + ".xmp"), test::cameraRawSidecar("NEF", "-1.00"));
        moveXMPFile(rawFile.c_str(), temp().c_str());
        EXPECT_FALSE(fs::exists(cache / (stem + ".xmp")));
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
    moveXMPFile(raw.c_str(), temp().c_str());
    writeText(cached, "");
    moveXMPFile(raw.c_str(), temp().c_str());
    EXPECT_EQ(exposureOf(beside), "-1.00");
    EXPECT_TRUE(fs::exists(cached));

    // The target cannot be written: the cache-folder sidecar stays.
    fs::remove(beside);
    fs::create_directory(beside);
    writeText(cached, test::cameraRawSidecar("DNG", "+1.00"));
    moveXMPFile(raw.c_str(), temp().c_str());
    EXPECT_EQ(exposureOf(cached), "+1.00");
    EXPECT_TRUE(fs::is_directory(beside));
    EXPECT_EQ(std::distance(fs::directory_iterator(rawFolder), fs::directory_iterator()), 1);

    // A raw file inside the cache folder keeps its sidecar there.
    const fs::path rawInCache = cache / "DSC_0001.NEF";
    moveXMPFile(rawInCache.c_str(), temp().c_str());
    EXPECT_EQ(exposureOf(cached), "+1.00");
}

} // namespace
} // namespace zentavo
