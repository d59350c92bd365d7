/*
 * Translates between string identifiers and type identifiers through one table that is built at
 * first use and then lives as long as the process. Both directions are filled together, so an
 * identifier handed out for a new word can be turned back into that word. Looking up a string may
 * add to the table, while looking up a type only reads it.
 */
#include "vocabulary.h"

#include <map>

namespace zentavo::host {

namespace {

struct Vocabulary {
    std::map<std::string, OSType> byString;
    std::map<OSType, std::string> byType;
    // Starts far below any code of four printable characters, the smallest of which is 0x20202020,
    // so run-time identifiers and coded ones stay apart.
    OSType nextRuntimeId = 0x1000;

    // The two maps treat repeats differently: a string added again takes the new type, while a
    // type added again keeps its first string. Several strings may thus share a type, with the
    // first one used for the way back. The counter is not advanced here; callers do that when they
    // draw a number from it.
    void add(const std::string& stringId, OSType typeId) {
        byString[stringId] = typeId;
        byType.emplace(typeId, stringId);
    }
};

Vocabulary makeVocabulary() {
    Vocabulary words;
    // Codes shorter than four letters are padded with blanks, which are part of the code. Strings
    // and codes can look alike without belonging together: "copy" is 'Cpy ', whereas 'copy'
    // belongs to "copyEvent".
    const std::pair<const char*, OSType> coded[] = {
        {"application", fourCC("capp")},   {"document", fourCC("Dcmn")},
        {"layer", fourCC("Lyr ")},         {"backgroundLayer", fourCC("BckL")},
        {"channel", fourCC("Chnl")},       {"property", fourCC("Prpr")},
        {"ordinal", fourCC("Ordn")},       {"targetEnum", fourCC("Trgt")},
        {"first", fourCC("Frst")},         {"allEnum", fourCC("Al  ")},
        {"none", fourCC("None")},          {"mask", fourCC("Msk ")},
        {"transparencyEnum", fourCC("Trsp")}, {"selection", fourCC("fsel")},
        {"background", fourCC("Bckg")},    {"visible", fourCC("Vsbl")},
        {"adjustment", fourCC("Adjs")},    {"textKey", fourCC("Txt ")},
        {"itemIndex", fourCC("ItmI")},     {"name", fourCC("Nm  ")},
        {"depth", fourCC("Dpth")},         {"mode", fourCC("Md  ")},
        {"numberOfLayers", fourCC("NmbL")}, {"title", fourCC("Ttl ")},
        {"numberOfDocuments", fourCC("NmbD")}, {"width", fourCC("Wdth")},
        {"height", fourCC("Hght")},        {"opacity", fourCC("Opct")},
        {"bitmapMode", fourCC("BtmM")},    {"grayscaleMode", fourCC("Grys")},
        {"indexedColorMode", fourCC("IndC")}, {"RGBColorMode", fourCC("RGBM")},
        {"CMYKColorMode", fourCC("CMYM")}, {"labColorMode", fourCC("LbCM")},
        {"multichannelMode", fourCC("MltC")}, {"duotoneMode", fourCC("DtnM")},
        {"hide", fourCC("Hd  ")},          {"show", fourCC("Shw ")},
        {"convertMode", fourCC("CnvM")},   {"mergeLayersNew", fourCC("Mrg2")},
        {"mergeLayers", fourCC("MrgL")},   {"flattenImage", fourCC("FltI")},
        {"duplicate", fourCC("Dplc")},     {"make", fourCC("Mk  ")},
        {"select", fourCC("slct")},        {"delete", fourCC("Dlt ")},
        {"save", fourCC("save")},          {"close", fourCC("Cls ")},
        {"set", fourCC("setd")},           {"get", fourCC("getd")},
        {"copyEvent", fourCC("copy")},     {"pasteInto", fourCC("PstI")},
        {"paste", fourCC("past")},         {"purge", fourCC("Prge")},
        {"intersectWith", fourCC("Intr")}, {"add", fourCC("Add ")},
        {"subtract", fourCC("Sbtr")},      {"open", fourCC("Opn ")},
        {"clipboard", fourCC("Clpb")},     {"TIFF", fourCC("TIFF")},
        {"photoshop35Format", fourCC("Pht3")}, {"as", fourCC("As  ")},
        {"in", fourCC("In  ")},            {"copy", fourCC("Cpy ")},
        {"to", fourCC("T   ")},            {"using", fourCC("Usng")},
        {"merged", fourCC("Mrgd")},        {"version", fourCC("Vrsn")},
        {"with", fourCC("With")},          {"saving", fourCC("Svng")},
        {"yesNo", fourCC("YsN ")},         {"yes", fourCC("Ys  ")},
        {"no", fourCC("N   ")},            {"byteOrder", fourCC("BytO")},
        {"platform", fourCC("Pltf")},      {"IBMPC", fourCC("IBMP")},
        {"macintosh", fourCC("Mcnt")},     {"antiAlias", fourCC("AntA")},
        {"antiAliasType", fourCC("Annt")}, {"antiAliasNone", fourCC("Anno")},
        {"purgeItem", fourCC("PrgI")},     {"makeVisible", fourCC("MkVs")},
        {"ratio", fourCC("Rt  ")},         {"merge", fourCC("Mrge")},
        {"rasterize", fourCC("Rstr")},     {"inks", fourCC("Inks")},
        {"duotoneInk", fourCC("DtnI")},    {"color", fourCC("Clr ")},
        {"grayscale", fourCC("Grsc")},     {"gray", fourCC("Gry ")},
        {"what", fourCC("What")},          {"null", fourCC("null")},
        {"cameraRawMode", fourCC("CMod")}, {"exposure2012", fourCC("Ex12")},
        {"exposure", fourCC("Exps")},      {"settings", fourCC("Sett")},
        {"image", fourCC("Img ")},         {"bitDepth", fourCC("BtDp")},
        {"bitDepth8", fourCC("BD8 ")},     {"bitDepth16", fourCC("BD16")},
        {"rectangle", fourCC("Rctn")},     {"top", fourCC("Top ")},
        {"left", fourCC("Left")},          {"bottom", fourCC("Btom")},
        {"right", fourCC("Rght")},
    };
    // The coded words use no run-time numbers, so adding one here does not shift the identifiers
    // given out below.
    for (const auto& [stringId, typeId] : coded)
        words.add(stringId, typeId);
    // String identifiers of the host that have no four-character code.
    for (const char* stringId :
         {"smartObject", "placed", "rasterizeItem", "rasterizeLayer", "targetLayers",
          "hasUserMask", "maximizeCompatibility", "forceNotify", "maskParameters",
          "overrideOpen", "Adobe Camera Raw", "hostFocusChanged", "fileReference",
          "documentID"})
        words.add(stringId, words.nextRuntimeId++);
    // The fourteen uncoded words have taken 0x1000 to 0x100D in list order, so the first unknown
    // word gets 0x100E. Inserting or reordering entries changes these numbers, which therefore
    // should not be stored beyond the process.
    return words;
}

Vocabulary& vocabulary() {
    // A local static is built once, on the first call, so code that runs during static
    // initialization elsewhere also finds a complete table.
    static Vocabulary words = makeVocabulary();
    return words;
}

} // namespace

// Cannot report an unknown word, because it creates an identifier instead. The match is exact:
// "Layer" is not "layer" and would receive a fresh number, and a misspelt word likewise yields a
// valid identifier that matches nothing else.
OSType typeIdOf(const std::string& stringId) {
    Vocabulary& words = vocabulary();
    if (const auto found = words.byString.find(stringId); found != words.byString.end())
        return found->second;
    // As the real host, any new word gets an identifier of its own.
    const OSType id = words.nextRuntimeId++;
    // Storing the word makes the next call return the same number and lets stringIdOf find it.
    words.add(stringId, id);
    return id;
}

// An unknown type gives an empty result and adds nothing, so callers need another way to show it.
std::optional<std::string> stringIdOf(OSType typeId) {
    const Vocabulary& words = vocabulary();
    if (const auto found = words.byType.find(typeId); found != words.byType.end())
        return found->second;
    return std::nullopt;
}

bool isPrintableCode(OSType id) {
    // Checks the four bytes from the highest down and stops at the first that does not fit.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned byte = (id >> shift) & 0xFF;
        // The accepted range is printable ASCII with the blank included, so 'Lyr ' passes. The
        // run-time identifier 0x1000 fails at once, as its highest byte is 0.
        if (byte < 0x20 || byte > 0x7E)
            return false;
    }
    return true;
}

} // namespace zentavo::host
