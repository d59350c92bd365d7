/*
 * Turns the document model into a folder of TIFF files and one JSON listing. writeOutputs walks
 * the documents in model order, and for each one a Writer writes the flattened picture, then the
 * layers with their masks, the saved channels and the selection. The JSON for a document is
 * appended only after its images are written. A failed write returns false straight up the calls
 * with its text in the Writer's error, so documents.json is reached only when no image failed.
 */
#include "document_output.h"

#include "image_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>

namespace fs = std::filesystem;

namespace zentavo::host {

namespace {

// The smallest rectangle around the samples above 0, with right and bottom exclusive: a single
// such pixel at x 3, y 5 gives [3, 5, 4, 6]. A plane without one gives JSON null. The plane must
// hold width x height values; nothing here checks it.
QJsonValue boundsOf(const Plane& plane, int width, int height) {
    // The start values are inside out, so the first pixel found replaces all four.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (plane[size_t(y) * size_t(width) + size_t(x)] > 0) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
            }
    // Any pixel found makes right at least 1, so a negative value means there was none.
    if (right < 0)
        return QJsonValue::Null;
    return QJsonArray{left, top, right, bottom};
}

struct Writer {
    fs::path folder;
    std::string error;

    // A plane as a grey TIFF of the document's depth (8 bits for bitmaps).
    bool writePlane(const Document& document, const Plane& plane, const std::string& name) {
        // writeTiff wants a document and a layer, so the plane is dressed up as the only colour
        // channel of a grayscale pair that lives just for this call.
        Document grey;
        grey.mode = ColorMode::Grayscale;
        grey.depth = document.depth == 1 ? 8 : document.depth;
        grey.width = document.width;
        grey.height = document.height;
        grey.title = name;
        Layer layer;
        layer.colour = plane;
        // The alpha needs one value per pixel; 1 makes the plane opaque, so its own values are
        // what counts.
        layer.alpha.assign(plane.size(), 1.0f);
        return writeTiff(grey, layer, (folder / name).string(), {}, error);
    }

    // `index` counts from 0, while file names and JSON use the item index from 1: layer 0 of the
    // first document becomes doc1-layer1.tif. The object joins `layers` last, so a layer whose
    // image or mask failed is not listed.
    bool writeLayer(const Document& document, int index, const std::string& prefix,
                    QJsonArray& layers) {
        const Layer& layer = document.layers[size_t(index)];
        const std::string file = prefix + "-layer" + std::to_string(document.itemIndexOf(index)) + ".tif";
        if (!writeTiff(document, layer, (folder / file).string(), TiffOptions{true, true}, error))
            return false;
        // Opacity goes out in percent, 0.5 as 50. The bounds come from the alpha alone, so neither
        // a mask nor a hidden layer changes them.
        QJsonObject json{{"name", QString::fromStdString(layer.name)},
                         {"kind", kindName(layer.kind)},
                         {"index", document.itemIndexOf(index)},
                         {"background", layer.background},
                         {"visible", layer.visible},
                         {"opacity", double(layer.opacity) * 100},
                         {"bounds", boundsOf(layer.alpha, document.width, document.height)},
                         {"file", QString::fromStdString(file)},
                         {"mask", layer.mask.has_value()}};
        // The text, embeddedFile, maskFile and maskBounds keys exist only where they apply, so a
        // reader of the listing has to test for them.
        if (layer.kind == LayerKind::Text)
            json["text"] = QString::fromStdString(layer.text);
        if (layer.kind == LayerKind::SmartObject)
            json["embeddedFile"] = QString::fromStdString(layer.embeddedFile);
        // What counts is that a mask exists, not what it holds: a mask of zeros is still written,
        // with null bounds.
        if (layer.mask) {
            const std::string maskFile = prefix + "-layer" + std::to_string(document.itemIndexOf(index)) + "-mask.tif";
            if (!writePlane(document, *layer.mask, maskFile))
                return false;
            json["maskFile"] = QString::fromStdString(maskFile);
            json["maskBounds"] = boundsOf(*layer.mask, document.width, document.height);
        }
        layers.append(json);
        return true;
    }

    bool writeDocument(const DocumentModel& model, size_t k, QJsonArray& documents) {
        const Document& document = *model.documents[k];
        const std::string prefix = "doc" + std::to_string(k + 1);
        if (!writeTiff(document, flattened(document), (folder / (prefix + ".tif")).string(), {}, error))
            return false;
        QJsonArray layers, targets, channels, history;
        for (size_t i = 0; i < document.layers.size(); ++i)
            if (!writeLayer(document, int(i), prefix, layers))
                return false;
        // Targets are stored as indices from 0 and listed as item indices, so they match the
        // "index" of the layer objects: 0 and 2 become 1 and 3.
        for (const int target : document.targets)
            targets.append(document.itemIndexOf(target));
        // Files are numbered by position, so two channels of the same name still get a file each.
        for (size_t i = 0; i < document.channels.size(); ++i) {
            const std::string file = prefix + "-channel" + std::to_string(i + 1) + ".tif";
            if (!writePlane(document, document.channels[i].values, file))
                return false;
            channels.append(QJsonObject{{"name", QString::fromStdString(document.channels[i].name)},
                                        {"file", QString::fromStdString(file)}});
        }
        for (const std::string& state : document.history)
            history.append(QString::fromStdString(state));
        // Null means no selection. A selection of zeros is an object whose bounds are null.
        QJsonValue selection = QJsonValue::Null;
        if (document.selection) {
            const std::string file = prefix + "-selection.tif";
            if (!writePlane(document, *document.selection, file))
                return false;
            selection = QJsonObject{
                {"bounds", boundsOf(*document.selection, document.width, document.height)},
                {"file", QString::fromStdString(file)}};
        }
        documents.append(QJsonObject{
            {"index", int(k + 1)},
            {"title", QString::fromStdString(document.title)},
            {"front", int(k) == model.front},
            {"mode", modeName(document.mode)},
            {"depth", document.depth},
            {"width", document.width},
            {"height", document.height},
            {"file", QString::fromStdString(prefix + ".tif")},
            {"savedAs", QString::fromStdString(document.path)},
            {"layers", layers},
            {"targetLayers", targets},
            {"channels", channels},
            {"selection", selection},
            {"history", history}});
        return true;
    }
};

} // namespace

bool writeOutputs(const DocumentModel& model, const std::string& folder, std::string& error) {
    std::error_code fsError;
    // A failure here is not reported by itself; it shows up when the first file cannot be written.
    // The rename below sets fsError anew.
    fs::create_directories(folder, fsError);
    Writer writer{folder, {}};
    QJsonArray documents;
    for (size_t k = 0; k < model.documents.size(); ++k)
        if (!writer.writeDocument(model, k, documents)) {
            error = writer.error;
            return false;
        }
    const Clipboard& clip = model.clipboard;
    QJsonObject clipboard{{"filled", clip.filled}};
    // Only the clipboard's place, size and mode are listed, not its pixels. An empty one is just
    // "filled": false.
    if (clip.filled)
        clipboard = QJsonObject{{"filled", true},   {"left", clip.left},     {"top", clip.top},
                                {"width", clip.width}, {"height", clip.height},
                                {"mode", modeName(clip.source.mode)}};
    const QByteArray text =
        QJsonDocument(QJsonObject{{"documents", documents}, {"clipboard", clipboard}}).toJson();
    const fs::path listing = fs::path(folder) / "documents.json";
    // The text goes to a side file first; a listing from an earlier run stays in place until the
    // rename.
    QFile out(QString::fromStdString((listing.string() + ".zentavo-part")));
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
        error = "cannot write " + listing.string();
        return false;
    }
    // Closing flushes QFile's buffer, so it has to come before the file takes its final name.
    out.close();
    fs::rename(listing.string() + ".zentavo-part", listing, fsError);
    if (fsError)
        error = "cannot write " + listing.string();
    return !fsError;
}

} // namespace zentavo::host
