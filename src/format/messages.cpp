#include "format/messages.h"

#include "format/settings.h"

#include <cstring>

namespace zentavo {

namespace {

// Positions must match MessageIndex. The empty strings at 1, 7, 9 and 15 have no enumerator and
// hold the places of the entries after them. Neighbouring literals join, so a lost comma would
// merge two texts, shift the later ones and leave a null last entry without a compile error.
const char* const englishMessages[kMessageCount] = {
    "You can access this dialog again from\n\nAdobe Photoshop (Elements) > About Plug-In > "
    "Camera Raw\n\nor by holding down the Alt key before opening a raw file.",
    "",
    "Adobe DNG Converter is not installed. Zentavo works more effectively if Adobe DNG "
    "Converter is available.\n\nDo you want to download and install it now?",
    "An older version of Adobe DNG Converter is installed. For supporting newer raw file type, "
    "the latest version of Adobe DNG Converter is required.\n\nDo you want to download and "
    "install it now?",
    "Unable to convert the file\n\n%s",
    "Error running Adobe Camera Raw. Please make sure that it is installed.",
    "A 25 megapixel TIFF/DNG file consumes 150 MB of disk space.\nA 50 megapixel TIFF/DNG file "
    "consumes 300 MB of disk space.\n\nDo you really want to keep the converted DNG or TIFF "
    "files?",
    "",
    "Converting %s (with %s)",
    "",
    "Opening %s",
    "Analyzing %s",
    "Do you want to deactivate Zentavo?\n\nYou can activate it again by going to\nAdobe "
    "Photoshop (Elements) > About Plug-In > Camera Raw.",
    "Switch Off Zentavo",
    "After Adobe DNG Converter was downloaded, please go to your Download folder and double "
    "click it to run the installation.",
    "",
    "If Zentavo Converter outputs to TIFF format, the used lens will not be preselected on the "
    "Camera Raw dialog and the Camera Raw settings will not be preserved.\n\nAre you OK with "
    "that?",
    "If Zentavo Converter outputs to TIFF format, the lens correction and CA removal options do "
    "not work and the Camera Raw settings will not be preserved.\n\nAre you OK with that?",
};

// Same order as the English table, since one index serves both. Entry 8 has a single placeholder,
// for the file name, where the English text also names the converter.
const char* const germanMessages[kMessageCount] = {
    "Sie können auf diesen Dialog wieder zugreifen unter\n\nAdobe Photoshop Elements > Über "
    "Zusatzmodul > Camera Raw\n\noder durch Halten der Alt-Taste vor dem Öffnen einer Raw-Datei.",
    "",
    "Adobe DNG Converter ist nicht installiert. Zentavo arbeitet effektiver wenn Adobe DNG "
    "Converter verfügbar ist.\n\nMöchten Sie es nun downloaden und installieren?",
    "Eine ältere Version von Adobe DNG Converter ist installiert. Für neuere Raw-Dateitypen wird "
    "die aktuelle Version von Adobe DNG Converter benötigt.\n\nMöchten Sie es nun downloaden "
    "und installieren?",
    "Konvertierung folgender Datei ist nicht möglich:\n\n%s",
    "Fehler beim Starten von Adobe Camera Raw. Bitte stellen Sie sicher, dass es installiert "
    "ist.",
    "Eine 25 Megapixel TIFF/DNG Datei verbaucht 150 MB Festplattenspeicher.\nEine 50 Megapixel "
    "TIFF/DNG Datei verbaucht 300 MB Festplattenspeicher.\n\nMöchten Sie die konvertierten TIFF "
    "Dateien wirklich behalten?",
    "",
    "Konvertiere %s",
    "",
    "Oeffne %s",
    "Analysiere %s",
    "Möchten Sie Zentavo deaktivieren?\n\nSie können Zentavo wieder aktivieren, indem "
    "Sie\nAdobe Photoshop Elements > Über Zusatzmodul > Camera Raw auswählen.",
    "Zentavo ausschalten",
    "Nachdem Adobe DNG Converter heruntergeladen wurde, gehen Sie bitte zum Download-Ordner und "
    "doppelklicken Sie es, um die Installation zu starten.",
    "",
    "Wenn Zentavo Converter das TIFF Format ausgibt, wird das verwendete Objektiv nicht auf dem "
    "Camera Raw Dialog eingestellt und die Camera Raw Einstellungen bleiben nicht "
    "erhalten.\n\nMöchten Sie das in Kauf nehmen?",
    "Wenn Zentavo Converter das TIFF Format ausgibt, funktionieren die Objektivkorrektur und "
    "CA-Entfernung nicht mehr und die Camera Raw Einstellungen bleiben nicht erhalten.\n\nMöchten "
    "Sie das in Kauf nehmen?",
};

// Entries 2 to 5 are reasons that fill the second placeholder of entry 0 or 1, hence no capital
// and no full stop. Entries 3 and 4 need their own folder filled in first. The 259 is plain text
// and does not follow kFilePathSize.
const char* const englishNotices[kNoticeCount] = {
    "%s could not be converted: %s.",
    "%s could not be converted: %s.\n\nIt opens as the camera's embedded preview, which is "
    "smaller than the raw picture and has none of its latitude.",
    "the converter cannot read its picture",
    "there is not enough free space on the disk of %s",
    "the folder %s cannot be written to",
    "its path is too long (the plug-in handles at most 259 bytes)",
};

// Placeholders keep the number and order of the English notices, because callers fill them without
// knowing the language.
const char* const germanNotices[kNoticeCount] = {
    "%s konnte nicht konvertiert werden: %s.",
    "%s konnte nicht konvertiert werden: %s.\n\nDie Datei wird als eingebettete Vorschau der "
    "Kamera geöffnet, die kleiner als das Raw-Bild ist und nicht dessen Spielraum hat.",
    "der Konverter kann das Bild nicht lesen",
    "auf dem Laufwerk von %s ist nicht genug Speicherplatz frei",
    "in den Ordner %s kann nicht geschrieben werden",
    "der Pfad ist zu lang (das Zusatzmodul verarbeitet höchstens 259 Bytes)",
};

// Reached from outside only through notice, unlike dialogMessage, which other files can read
// directly.
const char* const* noticeTable = englishNotices;

const char* const abbreviations[] = {"ACR", "ADC", "ZVC", "JPX"};
const char* const converterNames[] = {"Camera Raw", "Adobe DNG Converter", "Zentavo Converter",
                                      "JPEG extractor"};
constexpr int32_t kAbbreviationCount = int32_t(sizeof abbreviations / sizeof abbreviations[0]);

} // namespace

// Indexing this directly skips the range check that message makes.
const char* const* dialogMessage = englishMessages;

// Both pointers change here, or notices and dialogs would differ in language. They are plain
// pointers, so switch before another thread reads texts.
void useGermanMessages() {
    dialogMessage = germanMessages;
    noticeTable = germanNotices;
}
void useEnglishMessages() {
    dialogMessage = englishMessages;
    noticeTable = englishNotices;
}

// An index of -1 or 18 gives an empty string and not null, so the result can go straight into
// formatting.
const char* message(int index) {
    return index >= 0 && index < kMessageCount ? dialogMessage[index] : "";
}

// kNoticeCount is the enumerator after the last notice, so the limit grows with the enum.
const char* notice(int index) {
    return index >= 0 && index < kNoticeCount ? noticeTable[index] : "";
}

const char* converterAbbreviation(int32_t converter) {
    return abbreviations[checkedIndex(converter, kAbbreviationCount, 0)];
}

const char* converterNameOfAbbreviation(const char* abbreviation) {
    for (int32_t i = 0; abbreviation && i < kAbbreviationCount; ++i)
        if (std::strcmp(abbreviation, abbreviations[i]) == 0)
            return converterNames[i];
    return nullptr;
}

} // namespace zentavo
