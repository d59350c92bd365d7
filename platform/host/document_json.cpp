/*
 * Builds documents from a JSON description and adds them to the model, stopping at the first
 * problem. For each one the loader settles mode, depth and size first, because every later buffer
 * is sized from them, then reads layers, targets, selection and channels, and finally rounds the
 * samples to what the depth can hold. Its read functions return false after leaving a message in
 * the loader's shared error, and loadDocuments puts the JSON path before it. A document enters the
 * model only once it is complete.
 */
#include "document_json.h"

#include "color_conversion.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace zentavo::host {

namespace {

struct Loader {
    fs::path folder;
    std::string error;

    // Returns false so that a caller can record the message and leave in one statement. Callers
    // extend where as they go deeper, giving for instance: document "Photo.psd" layer 2 mask:
    // needs "rect" or "image".
    bool fail(const std::string& where, const std::string& what) {
        error = where + ": " + what;
        return false;
    }

    // A picture as sRGB samples and alpha, 0..1.
    bool readPicture(const std::string& where, const QString& name, QImage& image) {
        // Joining with / keeps an absolute picture name as it is, because an absolute right side
        // replaces the folder.
        const fs::path file = folder / name.toStdString();
        if (!fs::exists(file))
            return fail(where, "the picture \"" + file.string() + "\" does not exist");
        if (!image.load(QString::fromStdString(file.string())))
            return fail(where, "the picture \"" + file.string() + "\" cannot be read");
        return true;
    }

    // A rectangle [x, y, width, height] or a grey picture, as a plane.
    bool readPlane(const std::string& where, const QJsonValue& value, const Document& document,
                   Plane& plane) {
        // The plane starts at 0 everywhere, so whatever lies outside a rectangle stays unselected
        // or hidden. When both keys are present, "rect" wins over "image".
        plane.assign(document.pixelCount(), 0.0f);
        const QJsonObject object = value.toObject();
        if (object.contains("rect")) {
            int rect[4];
            if (!readRect(where, object["rect"], rect))
                return false;
            fillRect(document, rect, [&](size_t p) { plane[p] = 1; });
            return true;
        }
        if (object.contains("image")) {
            QImage image;
            if (!readPicture(where, object["image"].toString(), image))
                return false;
            // Unlike a layer's picture, this one cannot be placed by an offset, so it has to match
            // the canvas exactly; the loop below relies on that for its row and column bounds.
            if (image.width() != document.width || image.height() != document.height)
                return fail(where, "the picture is not of the canvas size");
            // Converting to 16-bit grey gives one uint16_t per pixel whatever the file held, so
            // dividing by 65535 maps white to 1 and keeps more than 8 bits of precision.
            image = image.convertToFormat(QImage::Format_Grayscale16);
            for (int y = 0; y < document.height; ++y) {
                const auto* row = reinterpret_cast<const uint16_t*>(image.constScanLine(y));
                for (int x = 0; x < document.width; ++x)
                    plane[size_t(y) * size_t(document.width) + size_t(x)] = row[x] / 65535.0f;
            }
            return true;
        }
        return fail(where, "needs \"rect\" or \"image\"");
    }

    bool readRect(const std::string& where, const QJsonValue& value, int rect[4]) {
        const QJsonArray numbers = value.toArray();
        if (numbers.size() != 4)
            return fail(where, "\"rect\" is [x, y, width, height]");
        // The fallback of -1 makes a text or fractional entry such as 2.5 fail the test below
        // instead of turning silently into 0.
        for (int i = 0; i < 4; ++i)
            rect[i] = numbers[i].toInt(-1);
        if (rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0)
            return fail(where, "\"rect\" needs a position of 0 or more and a size above 0");
        return true;
    }

    // Calls set with the index of each pixel inside the rectangle, row by row, clipped at the
    // right and bottom edges. On a 64 by 48 canvas, [60, 40, 10, 20] covers columns 60 to 63 and
    // rows 40 to 47. The left and top need no clipping because readRect refuses negative
    // positions.
    template <typename Set> static void fillRect(const Document& document, const int rect[4], Set set) {
        for (int y = rect[1]; y < std::min(rect[1] + rect[3], document.height); ++y)
            for (int x = rect[0]; x < std::min(rect[0] + rect[2], document.width); ++x)
                set(size_t(y) * size_t(document.width) + size_t(x));
    }

    // One colour in the mode's units, as the document stores it.
    bool readFill(const std::string& where, const QJsonValue& value, const Document& document,
                  std::vector<float>& colour) {
        // The number of values must match the mode exactly, since readLayerPixels copies the
        // colour whole into each pixel's slot and a different length would spill into the next
        // pixel or leave samples unset.
        const QJsonArray numbers = value.toArray();
        const int channels = document.mode == ColorMode::Indexed ? 3 : document.channelCount();
        if (numbers.size() != channels)
            return fail(where, "\"fill\" needs " + std::to_string(channels) + " values for " +
                                   modeName(document.mode));
        colour.clear();
        for (int c = 0; c < channels; ++c) {
            const double v = numbers[c].toDouble();
            // Each mode's units are brought to the stored 0..1 range. Ink of 40 percent becomes
            // 0.4; a Lab a or b of 0 becomes 128/255, the same neutral value whiteOf uses. Other
            // modes go through storedLevel, which gives linear light at 32 bits.
            switch (document.mode) {
            case ColorMode::CMYK:
                colour.push_back(float(v / 100));
                break;
            case ColorMode::Lab:
                colour.push_back(float(c == 0 ? v / 100 : (v + 128) / 255));
                break;
            default:
                colour.push_back(storedLevel(document, float(v / 255)));
            }
        }
        return true;
    }

    // Expects a layer from blankLayer, with its buffers already sized and transparent, and writes
    // only the pixels it covers. "image" wins over "fill". An adjustment may have neither, since
    // compose uses no colour of its own for it.
    bool readLayerPixels(const std::string& where, const QJsonObject& json, const Document& document,
                         Layer& layer) {
        const size_t channels = size_t(document.channelCount());
        if (json.contains("image")) {
            QImage image;
            if (!readPicture(where, json["image"].toString(), image))
                return false;
            const QJsonArray at = json["at"].toArray();
            const int left = at.size() == 2 ? at[0].toInt() : 0, top = at.size() == 2 ? at[1].toInt() : 0;
            // A picture that sticks out is refused, whereas a "rect" is clipped. The pixel writes
            // below have no bounds check and depend on this test.
            if (left < 0 || top < 0 || left + image.width() > document.width ||
                top + image.height() > document.height)
                return fail(where, "the picture does not fit the canvas");
            image = image.convertToFormat(QImage::Format_RGBA64);
            std::vector<float> rgb;
            std::vector<size_t> places;
            for (int y = 0; y < image.height(); ++y) {
                // Format_RGBA64 holds four 16-bit values per pixel with colour not premultiplied
                // by alpha, hence the step of 4. Colour and alpha can therefore be stored
                // separately without dividing.
                const auto* row = reinterpret_cast<const uint16_t*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    for (int c = 0; c < 3; ++c)
                        rgb.push_back(row[x * 4 + c] / 65535.0f);
                    const size_t p = size_t(top + y) * size_t(document.width) + size_t(left + x);
                    layer.alpha[p] = row[x * 4 + 3] / 65535.0f;
                    places.push_back(p);
                }
            }
            // All pixels are converted in one call, and places remembers where each belongs. With
            // a picture at [5, 3] on a CMYK canvas 64 wide, its second pixel is i = 1 and goes to
            // p = 3 * 64 + 6 = 198, so colour[4..7] lands at layer.colour[792..795].
            const std::vector<float> colour = fromRgb(document, rgb);
            for (size_t i = 0; i < places.size(); ++i)
                std::copy_n(&colour[i * channels], channels, &layer.colour[places[i] * channels]);
            return true;
        }
        if (json.contains("fill")) {
            std::vector<float> colour;
            if (!readFill(where, json["fill"], document, colour))
                return false;
            int rect[4] = {0, 0, document.width, document.height};
            if (json.contains("rect") && !readRect(where, json["rect"], rect))
                return false;
            // Alpha becomes 1 only inside the rectangle; elsewhere the layer keeps the
            // transparency it started with.
            fillRect(document, rect, [&](size_t p) {
                std::copy(colour.begin(), colour.end(), &layer.colour[p * channels]);
                layer.alpha[p] = 1;
            });
            return true;
        }
        if (layer.kind == LayerKind::Adjustment)
            return true;
        return fail(where, "needs \"image\" or \"fill\"");
    }

    bool readLayer(const std::string& where, const QJsonObject& json, Document& document) {
        Layer layer = blankLayer(document, json["name"].toString("Layer").toStdString());
        const auto kind = kindFromName(json["kind"].toString("pixel").toStdString());
        if (!kind)
            return fail(where, "unknown \"kind\" (pixel, text, adjustment, fill, smartObject)");
        layer.kind = *kind;
        layer.visible = json["visible"].toBool(true);
        layer.background = json["background"].toBool(false);
        // Percent becomes a 0..1 factor after clamping, so 150 counts as fully opaque and -5 as
        // invisible.
        layer.opacity = float(std::clamp(json["opacity"].toDouble(100), 0.0, 100.0) / 100);
        layer.text = json["text"].toString().toStdString();
        layer.embeddedFile = json["file"].toString().toStdString();
        // Layers are appended from the bottom up, so an empty stack means this is the bottom one.
        // Document::backgroundIndex looks only at layer 0 and depends on this rule.
        if (layer.background && !document.layers.empty())
            return fail(where, "only the bottom layer can be the background");
        if (!readLayerPixels(where, json, document, layer))
            return false;
        // A background has no transparency, even where its picture or rectangle did not reach.
        // Those pixels become opaque with the zeros blankLayer gave them, which is white in CMYK
        // but black in RGB.
        if (layer.background)
            std::fill(layer.alpha.begin(), layer.alpha.end(), 1.0f);
        if (json.contains("mask")) {
            Plane mask;
            if (!readPlane(where + " mask", json["mask"], document, mask))
                return false;
            layer.mask = std::move(mask);
        }
        document.layers.push_back(std::move(layer));
        return true;
    }

    // Must run after all layers are read, because names and numbers are checked against the
    // finished stack.
    bool readTargets(const std::string& where, const QJsonObject& json, Document& document) {
        if (!json.contains("target")) {
            document.targetOnly(int(document.layers.size()) - 1);
            return true;
        }
        document.targets.clear();
        for (const QJsonValue& entry : json["target"].toArray()) {
            // Numbers count from 1, so 1 becomes index 0. The name search does not stop at a
            // match, so of several layers with the same name the topmost is taken.
            int layer = -1;
            if (entry.isDouble())
                layer = entry.toInt() - 1;
            else
                for (size_t i = 0; i < document.layers.size(); ++i)
                    if (document.layers[i].name == entry.toString().toStdString())
                        layer = int(i);
            if (layer < 0 || layer >= int(document.layers.size()))
                return fail(where, "\"target\" names no layer of the document");
            document.targets.push_back(layer);
        }
        // Sorting makes the last target the topmost, and that one becomes active: "target": [3, 1]
        // gives indexes 0 and 2 with 2 active. An empty list targets nothing but still makes the
        // top layer active.
        std::sort(document.targets.begin(), document.targets.end());
        document.active = document.targets.empty() ? int(document.layers.size()) - 1
                                                   : document.targets.back();
        return true;
    }

    bool readShape(const std::string& where, const QJsonObject& json, Document& document) {
        const auto mode = modeFromName(json["mode"].toString("RGB").toStdString());
        if (!mode)
            return fail(where, "unknown \"mode\" (bitmap, grayscale, indexed, RGB, CMYK, Lab, "
                               "multichannel, duotone)");
        document.mode = *mode;
        // The default depth follows the mode, so a bitmap may leave "depth" out although 8 bits
        // would be refused for it.
        document.depth = json["depth"].toInt(*mode == ColorMode::Bitmap ? 1 : 8);
        document.width = json["width"].toInt(0);
        document.height = json["height"].toInt(0);
        document.multichannelCount = json["multichannel"].toInt(3);
        // Bitmap takes only 1 bit and indexed only 8. The rest take 8 or 16, and 32 is left to RGB
        // and grey, the modes that can be held as linear light.
        const bool depthFits = *mode == ColorMode::Bitmap ? document.depth == 1
                               : *mode == ColorMode::Indexed ? document.depth == 8
                               : (document.depth == 8 || document.depth == 16 ||
                                  (document.depth == 32 &&
                                   (*mode == ColorMode::RGB || *mode == ColorMode::Grayscale)));
        if (!depthFits)
            return fail(where, "a " + std::string(modeName(*mode)) + " document cannot have " +
                                   std::to_string(document.depth) + " bits");
        // Checked before anything is allocated: at the limit a single RGB layer already takes 8192
        // * 8192 * 3 floats, about 201 million. A missing size reads as 0 and fails here.
        if (document.width <= 0 || document.height <= 0 || document.width > 8192 ||
            document.height > 8192)
            return fail(where, "\"width\" and \"height\" are from 1 to 8192");
        if (document.multichannelCount < 1 || document.multichannelCount > 16)
            return fail(where, "\"multichannel\" is from 1 to 16 channels");
        return true;
    }

    bool readDocument(const QJsonObject& json, DocumentModel& model) {
        auto document = std::make_unique<Document>();
        document->title = json["title"].toString("Untitled-1").toStdString();
        const std::string where = "document \"" + document->title + "\"";
        if (!readShape(where, json, *document))
            return false;
        const QJsonArray layers = json["layers"].toArray();
        if (layers.isEmpty())
            return fail(where, "needs at least one layer");
        for (int i = 0; i < layers.size(); ++i)
            if (!readLayer(where + " layer " + std::to_string(i + 1), layers[i].toObject(), *document))
                return false;
        if (!readTargets(where, json, *document))
            return false;
        if (json.contains("selection")) {
            Plane selection;
            if (!readPlane(where + " selection", json["selection"], *document, selection))
                return false;
            document->selection = std::move(selection);
        }
        for (const QJsonValue& channel : json["channels"].toArray()) {
            Plane values;
            const std::string name = channel.toObject()["name"].toString("Alpha 1").toStdString();
            if (!readPlane(where + " channel \"" + name + "\"", channel, *document, values))
                return false;
            document->channels.push_back({name, std::move(values)});
        }
        // The palette has to exist before quantize, which snaps indexed pixels to their nearest
        // palette colour and leaves them alone when the palette is empty.
        if (document->mode == ColorMode::Indexed && !makePalette(where, *document))
            return false;
        quantize(*document);
        document->history = {"Open"};
        // Last step on purpose: a failure earlier on simply drops the unfinished document. Adding
        // also brings it to the front.
        model.add(std::move(document));
        return true;
    }

    // Collects the distinct colours of all layers, transparent pixels included, so areas a layer
    // never painted contribute black. The set removes duplicates and leaves the palette ordered by
    // red, then green, then blue.
    bool makePalette(const std::string& where, Document& document) {
        std::set<std::array<float, 3>> colours;
        for (Layer& layer : document.layers) {
            // Rounding to 8-bit steps first makes nearly equal floats compare equal in the set.
            // The rounded values are written back, so each pixel matches its palette entry
            // exactly.
            for (float& v : layer.colour)
                v = std::round(v * 255) / 255;
            for (size_t i = 0; i + 3 <= layer.colour.size(); i += 3)
                colours.insert({layer.colour[i], layer.colour[i + 1], layer.colour[i + 2]});
        }
        if (colours.size() > 256)
            return fail(where, "an indexed document holds at most 256 colours");
        document.palette.assign(colours.begin(), colours.end());
        return true;
    }
};

} // namespace

bool loadDocuments(const std::string& path, DocumentModel& model, std::string& error) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": cannot be read";
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Valid JSON with an array at the top is refused too, but only a parse failure has a reason
    // and an offset to report.
    if (json.isNull() || !json.isObject()) {
        error = path + ": not a JSON object" +
                (json.isNull() ? " (" + parseError.errorString().toStdString() + " at offset " +
                                     std::to_string(parseError.offset) + ")"
                               : std::string());
        return false;
    }
    // The path is made absolute first, so the folder is not empty when the JSON file is given by
    // its bare name.
    Loader loader{fs::absolute(path).parent_path(), {}};
    const QJsonObject front = json.object();
    // The further documents go first because each add brings its document to the front; the main
    // one is added last and so ends up there.
    for (const QJsonValue& further : front["furtherDocuments"].toArray())
        if (!loader.readDocument(further.toObject(), model)) {
            error = path + ": " + loader.error;
            return false;
        }
    if (!loader.readDocument(front, model)) {
        error = path + ": " + loader.error;
        return false;
    }
    return true;
}

} // namespace zentavo::host
