/*
 * Keeps the alert texts in two parallel tables, English and German, and looks them up by AutoText
 * value. Every lookup goes through one shared pointer, dialogMessageAuto, so a single switch of
 * that pointer changes the language for all later lookups. The position of a string in its table
 * is its only link to the enum, so both tables must follow the order of AutoText.
 */
#include "automation/auto_messages.h"

#include <iterator>

namespace zentavo::automation {

const char* const dialogMessageAutoEN[] = {
    "Welcome to Zentavo!\n\nTo use the Zentavo format plugin open a raw file as you normally do.\n\n"
    "To apply Adobe Camera Raw to the image choose File > Automate > Camera Raw Filter or Camera Raw "
    "Smart Filter from the menu.\n",
    "Welcome to Zentavo!\n\nTo use the Zentavo format plugin open a raw file as you normally do.\n\n"
    "To apply Adobe Camera Raw to the image choose File > Automation Tools > Camera Raw Filter or "
    "Camera Raw Smart Filter from the menu.\n",
    "Photoshop Elements 6 or higher is required!",
    "Photoshop CS3 or higher is required!",
    "Adobe Camera Raw is not installed!",
    "Please select an image layer!",
    "The current image mode is not supported!\nIt will be converted to RGB with 8 Bits/channel.\n\n"
    "Continue Anyway?\n",
    "The current image mode is not supported!\nIt will be converted to RGB with 16 Bits/channel.\n\n"
    "Continue Anyway?\n",
    "The smart object will be rasterized to a normal layer.\n\nContinue Anyway?\n",
    "Please open an image file.",
    "Error",
};

// Must list the same messages in the same order as the English table, since one index serves both.
const char* const dialogMessageAutoDE[] = {
    "Wilkommen zu Zentavo!\n\nUm das Zentavo Format-Plugin zu verwenden, öffnen Sie wie üblich eine "
    "Raw-Datei.\n\nUm Adobe Camera Raw auf ein Bild anzuwenden, wählen Sie Datei > Automatisieren > "
    "Camera Raw Filter oder Camera Raw Smart Filter aus dem Menü.\n",
    "Wilkommen zu Zentavo!\n\nUm das Zentavo Format-Plugin zu verwenden, öffnen Sie wie üblich eine "
    "Raw-Datei.\n\nUm Adobe Camera Raw auf ein Bild anzuwenden, wählen Sie Datei > "
    "Automatisierungswerkzeuge > Camera Raw Filter oder Camera Raw Smart Filter aus dem Menü.\n",
    "Photoshop Elements 6 oder höher ist erforderlich!",
    "Photoshop CS3 or höher ist erforderlich!",
    "Adobe Camera Raw ist nicht installiert!",
    "Bitte wählen Sie eine Bildebene aus!",
    "Der aktuelle Bildmodus wird nicht unterstützt!\nEr wird in RGB mit 8 Bits/Kanal konvertiert.\n\n"
    "Trotzdem weitermachen?\n",
    "Der aktuelle Bildmodus wird nicht unterstützt!\nEr wird in RGB mit 16 Bits/Kanal konvertiert.\n\n"
    "Trotzdem weitermachen?\n",
    "Das Smartobjekt wird zu einer normalen Ebene gerastert.\n\nTrotzdem weitermachen?\n",
    "Bitte öffnen Sie eine Bilddatei.",
    "Fehler",
};

// Catches a missing or surplus entry, also one lost because a dropped comma joined two
// neighbouring literals. Swapped entries still pass, as only the number is compared.
static_assert(std::size(dialogMessageAutoEN) == size_t(AutoText::Count));
static_assert(std::size(dialogMessageAutoDE) == size_t(AutoText::Count));

const char* const* dialogMessageAuto = dialogMessageAutoEN;

// Affects only later lookups; a text fetched before stays valid, because both tables hold string
// literals.
void useGermanAutoMessages() {
    dialogMessageAuto = dialogMessageAutoDE;
}

// NoImageLayer, for example, is 5 and gives the sixth entry, "Please select an image layer!".
// Count is no message: it would index one past the end.
const char* autoText(AutoText text) {
    return dialogMessageAuto[size_t(text)];
}

} // namespace zentavo::automation
