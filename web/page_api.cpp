// What the page's worker calls: the core's extraction, one texture again,
// the import and its options, the image readers and the PNG writer, each a
// C function of the WebAssembly module. Results larger than a number stay
// here until the next call of the same kind; the script copies them out at
// once.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "container/extract_pipeline.h"
#include "dds/dds_maker.h"
#include "import/image_file.h"
#include "import/import.h"
#include "import/import_messages.h"
#include "import/import_options.h"
#include "import/indexed_image.h"
#include "texture/palette.h"
#include "texture/unswizzle.h"
#include "web/platform/host.h"
#include "web/platform/host_images.h"
#include "web/platform/host_source.h"
#include "web/platform/thumbnail_output.h"
#include "web/png_writer.h"
#include "web/texture_cursor.h"
#include "web/thumbnail.h"

namespace rezirod::web {
namespace {

// The texture of the last rz_texture call, and the cursor that found it.
struct TextureState {
    int source = 0;
    std::unique_ptr<HostSource> input;
    std::unique_ptr<TextureCursor> cursor;
    TextureCursor::Texture texture;
};
TextureState& Texture() {
    static TextureState state;
    return state;
}

std::vector<std::uint8_t>& Png() {
    static std::vector<std::uint8_t> png;
    return png;
}

// A texture's palette (linear order, alpha stored) as extraction expands
// it, in index order: red, green, blue, alpha on the full scale, and entry 0
// the clear pixel whatever it holds.
std::array<std::uint8_t, kPaletteSize> ExpandedPalette(ConstPalette palette) {
    std::array<std::uint8_t, kPaletteSize> colours{};
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        std::copy_n(palette.data() + k * 4, 3, colours.data() + k * 4);
        colours[k * 4 + 3] = ExpandAlpha(palette[k * 4 + 3]);
    }
    return colours;
}

// The texture of the last rz_palette_edit call: its palette as the
// container will hold it and as it expands, its DDS file and thumbnail, and
// what the importer says of the edit.
struct PaletteEditState {
    std::array<std::uint8_t, kPaletteSize> palette{};
    std::array<std::uint8_t, kPaletteSize> expanded{};
    ByteBuffer dds;
    Thumbnail thumbnail{};
    PaletteEditCounts counts;
};
PaletteEditState& PaletteEdit() {
    static PaletteEditState state;
    return state;
}

// The last image decoded by rz_decode_image, and its refusal.
struct DecodedImage {
    ImageBuffers buffers;
    std::string line;
};
DecodedImage& Decoded() {
    static DecodedImage image;
    return image;
}

// `text` as a JSON string.
std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') json += '\\';
        json += c;
    }
    return json + "\"";
}

std::string JsonValue(const ImportOptionValue& v) {
    const ImportOptionInfo& info = kImportOptionTable[static_cast<std::size_t>(v.option)];
    return "{\"option\":" + JsonString(info.name) +
           ",\"value\":" + JsonString(info.values[v.value]) + "}";
}

std::string ImportOptionsJson() {
    std::string json = "{\"options\":[";
    for (const ImportOptionInfo& info : kImportOptionTable) {
        if (json.back() != '[') json += ',';
        json += "{\"name\":" + JsonString(info.name) + ",\"values\":[";
        for (std::size_t v = 0; v < info.valueCount; ++v)
            json += (v == 0 ? "" : ",") + JsonString(info.values[v]);
        json += "]}";
    }
    json += "],\"rules\":[";
    for (const ImportOptionRule& rule : kImportOptionRules) {
        if (json.back() != '[') json += ',';
        json += "{\"when\":" + JsonValue(rule.when) + ",\"refuses\":" + JsonValue(rule.refused) +
                ",\"problem\":" + JsonString(rule.problem) + "}";
    }
    return json + "]}";
}

}  // namespace
}  // namespace rezirod::web

using namespace rezirod;
using namespace rezirod::web;

extern "C" {

// Extracts container `source` as the tool does on one thread: every texture
// reaches the script as a thumbnail, with the tool's text and diagnostic
// lines, in walk order. `fileName` is the container's name as the
// diagnostics show it. 1 when the container was whole.
EMSCRIPTEN_KEEPALIVE int rz_extract(int source, const char* fileName) {
    HostSource input(source);
    ThumbnailOutput output;
    return ExtractAll(input, fileName, output, 1) ? 1 : 0;
}

// Makes entry `entry` of chunk `chunk` of container `source` again: 1 when
// found, and then rz_texture_dds, rz_texture_palette and rz_texture_indices
// hold it.
EMSCRIPTEN_KEEPALIVE int rz_texture(int source, const char* fileName, int chunk, int entry) {
    TextureState& state = Texture();
    if (!state.cursor || state.source != source) {
        state.cursor.reset();
        state.input = std::make_unique<HostSource>(source);
        state.cursor = std::make_unique<TextureCursor>(*state.input, fileName);
        state.source = source;
    }
    return state.cursor->Find(chunk, entry, state.texture) ? 1 : 0;
}

// The DDS file of the last texture found (kDdsFileSize bytes).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rz_texture_dds() { return Texture().texture.dds.data(); }
// Its palette: 256 colours of red, green, blue, alpha, alpha as stored.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rz_texture_palette() {
    return Texture().texture.palette.data();
}
// Its index block in row order: 512 x 512 colour numbers.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rz_texture_indices() {
    return Texture().texture.indices.data();
}
EMSCRIPTEN_KEEPALIVE int rz_dds_size() { return static_cast<int>(kDdsFileSize); }

// The last texture found as a PNG file: its size (0 when it failed), the
// bytes at rz_png_data.
EMSCRIPTEN_KEEPALIVE int rz_texture_png() {
    const ByteBuffer& dds = Texture().texture.dds;
    if (dds.size() != kDdsFileSize) return 0;
    Png() = EncodePng(std::span<const std::uint8_t, kPixelBufferSize>(dds.data() + kDdsHeaderSize,
                                                                      kPixelBufferSize));
    return static_cast<int>(Png().size());
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rz_png_data() { return Png().data(); }
EMSCRIPTEN_KEEPALIVE int rz_png_size() { return static_cast<int>(Png().size()); }

// The last texture found as an 8-bit palette PNG file: its palette as
// extraction expands it, its indices as the pixels. Its size (0 when it
// failed), the bytes at rz_png_data.
EMSCRIPTEN_KEEPALIVE int rz_texture_indexed_png() {
    const TextureCursor::Texture& texture = Texture().texture;
    if (texture.indices.size() != kIndexBlockSize) return 0;
    Png() = EncodeIndexedPng(ExpandedPalette(texture.palette),
                             ConstIndexBlock(texture.indices.data(), kIndexBlockSize));
    return static_cast<int>(Png().size());
}

// A palette edit of a texture, as the importer takes one with the
// palette-edit option: `palette` the texture's (linear order, alpha stored),
// `indices` its index block (row order), `wanted` the 256 colours the user
// gave its entries (red, green, blue, alpha on the full scale, in index
// order). The entries of `wanted` that differ from the texture's are stored
// into its palette as the import stores them (import/indexed_image.h):
// then rz_edit_palette and rz_edit_expanded hold the palette the container
// will hold, rz_edit_dds and rz_edit_thumbnail the texture with it, and
// rz_png_data the 8-bit palette PNG of it, the file the import is given.
// The number of entries changed, or -1 where the importer refuses the
// edit (entry 0 made visible) or the buffers cannot be had.
EMSCRIPTEN_KEEPALIVE int rz_palette_edit(const std::uint8_t* palette, const std::uint8_t* indices,
                                         const std::uint8_t* wanted) {
    PaletteEditState& state = PaletteEdit();
    const ConstPalette texturePalette(palette, kPaletteSize);
    PngIndices image;
    image.given = true;
    image.palette.indexed8 = true;
    image.palette.entries = kPaletteEntries;
    std::copy_n(wanted, kPaletteSize, image.palette.colours.begin());
    image.indices = ByteBuffer::Allocate(kIndexBlockSize);
    ByteBuffer taken = ByteBuffer::Allocate(kIndexBlockSize);
    if (image.indices.empty() || taken.empty() || !state.dds.Reserve(kDdsFileSize)) return -1;
    std::copy_n(indices, kIndexBlockSize, image.indices.data());
    const IndexedVerdict verdict = ReadIndexed(image, texturePalette, true);
    if (verdict.reading != IndexedReading::kIndices &&
        verdict.reading != IndexedReading::kPaletteEdit)
        return -1;
    std::copy_n(palette, kPaletteSize, state.palette.begin());
    state.counts = TakeIndexed(image, verdict.reading, RowIndices(taken.data(), kIndexBlockSize),
                               Palette(state.palette));
    state.expanded = ExpandedPalette(state.palette);
    const ConstIndexBlock block(taken.data(), kIndexBlockSize);
    const PixelBuffer pixels = CDdsMaker::StartImage(
        std::span<std::uint8_t, kDdsFileSize>(state.dds.data(), kDdsFileSize));
    ExpandPaletteInto(state.palette, block, pixels);
    MakeThumbnail(pixels, state.thumbnail);
    Png() = EncodeIndexedPng(state.expanded, block);
    return static_cast<int>(state.counts.changed);
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rz_edit_palette() { return PaletteEdit().palette.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rz_edit_expanded() {
    return PaletteEdit().expanded.data();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rz_edit_dds() { return PaletteEdit().dds.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rz_edit_thumbnail() {
    return PaletteEdit().thumbnail.data();
}
// The texture of the last palette edit as an RGBA PNG file: its size (0
// when it failed), the bytes at rz_png_data.
EMSCRIPTEN_KEEPALIVE int rz_edit_png() {
    const ByteBuffer& dds = PaletteEdit().dds;
    if (dds.size() != kDdsFileSize) return 0;
    Png() = EncodePng(std::span<const std::uint8_t, kPixelBufferSize>(dds.data() + kDdsHeaderSize,
                                                                      kPixelBufferSize));
    return static_cast<int>(Png().size());
}
// Of the entries the last palette edit changed, those whose alpha the
// console's scale could not hold, rounded as the import rounds them.
EMSCRIPTEN_KEEPALIVE int rz_edit_rounded() {
    return static_cast<int>(PaletteEdit().counts.rounded);
}

// Decodes the image file `name` the user dropped, exactly as the import
// reads it: 1 with the pixels (blue, green, red, alpha) at
// rz_decoded_pixels, 0 when refused, with the line at rz_decoded_line.
EMSCRIPTEN_KEEPALIVE int rz_decode_image(const char* name) {
    DecodedImage& image = Decoded();
    image.line.clear();
    HostImages images;
    const ImageFound found = images.Find(name, image.buffers, image.line);
    return found == ImageFound::kPixels ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rz_decoded_pixels() { return Decoded().buffers.at; }
EMSCRIPTEN_KEEPALIVE const char* rz_decoded_line() { return Decoded().line.c_str(); }

// The importer's options and their rules (import/import_options.h) as JSON,
// for the page's script, which offers the options by them:
//
//   {"options": [{"name": "palette", "values": ["keep", "new"]}, ...],
//    "rules": [{"when": {"option": "palette", "value": "new"},
//               "refuses": {"option": "reduce", "value": "edits"},
//               "problem": "..."}, ...]}
EMSCRIPTEN_KEEPALIVE const char* rz_import_options() {
    static const std::string json = ImportOptionsJson();
    return json.c_str();
}

// Runs the import over container `source` with the images the user dropped,
// as rezirod-import does: the output goes to the script piece by piece, each
// problem as a line, and for each texture re-encoded the importer's text as
// printed text (for a texture reduced, its cost). `values` holds `count`
// value numbers, one for each option of rz_import_options in its order; a
// value an option has not, or a combination its rules refuse (as
// rezirod-import refuses it on its command line), gives -1.
// 1 when the whole output was written; 0 when it is to be thrown away.
EMSCRIPTEN_KEEPALIVE int rz_import(int source, const char* inputName, const char* outputName,
                                   const int* values, int count) {
    ImportOptions options;
    if (count != static_cast<int>(kImportOptionTable.size())) return -1;
    for (std::size_t i = 0; i < kImportOptionTable.size(); ++i) {
        const int value = values[i];
        if (value < 0 || value > 255 ||
            !SetOptionValue(options,
                            {kImportOptionTable[i].option, static_cast<std::uint8_t>(value)}))
            return -1;
    }
    if (BrokenRule(options) != nullptr) return -1;
    HostSource input(source);
    HostImages images;
    HostSink sink;
    HostLines lines;
    ContainerImport import(images, sink, lines, options);
    if (!import.Run(input, inputName, outputName)) return 0;
    for (const ReencodedTexture& texture : import.Reencoded()) {
        const std::string text = OutputText(texture);
        rz_host_print(text.data(), text.size());
    }
    return 1;
}

// The conversion of one texture as the walk runs it (unswizzle, palette
// order, expansion into the DDS image), `iterations` times over the same
// buffers: the milliseconds per texture.
EMSCRIPTEN_KEEPALIVE double rz_bench_convert(int iterations) {
    ByteBuffer block = ByteBuffer::Allocate(kIndexBlockSize);
    ByteBuffer palette = ByteBuffer::Allocate(kPaletteSize);
    ByteBuffer image = ByteBuffer::Allocate(kDdsFileSize);
    if (block.empty() || palette.empty() || image.empty()) return -1;
    std::uint32_t state = 2024;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    };
    for (std::uint8_t& b : block.span()) b = next();
    for (std::uint8_t& b : palette.span()) b = next();
    const IndexBlock indices(block.data(), kIndexBlockSize);
    const Palette clut(palette.data(), kPaletteSize);
    const auto dds = std::span<std::uint8_t, kDdsFileSize>(image.data(), kDdsFileSize);
    const double start = emscripten_get_now();
    for (int i = 0; i < iterations; ++i) {
        Unswizzle8(indices);
        ReorderClut(clut);
        ExpandPaletteInto(ConstPalette(clut), ConstIndexBlock(indices), CDdsMaker::StartImage(dds));
    }
    const double elapsed = emscripten_get_now() - start;
    // Keeps the result alive for the optimiser.
    volatile std::uint8_t sink = image.data()[kDdsFileSize - 1];
    (void)sink;
    return iterations > 0 ? elapsed / iterations : 0;
}

}  // extern "C"
