// The PNG reader of the Windows programs, on top of the system's imaging
// component (WIC), reached through COM.
//
// The file's build (png/png_structure.h), the size in the header among it,
// is checked here before WIC sees the file, since its PNG decoder may decode
// the whole image as soon as it is given one. WIC's PNG decoder is asked for
// by name (no other format is taken for a PNG), and its frame is converted
// to 32-bit blue, green, red, alpha, not premultiplied, which is the tool's
// pixel order as it stands (a 16-bit image to 64-bit red, green, blue,
// alpha, rounded here to 8 bits a sample).
#include <initguid.h>  // the WIC class and format identifiers, defined here
#include <wincodec.h>
#include <windows.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/read_whole.h"
#include "png/png_colour.h"
#include "png/png_header.h"
#include "png/png_reader.h"
#include "png/png_structure.h"

namespace rezirod {
namespace {

struct Release {
    void operator()(IUnknown* p) const { p->Release(); }
};
template <class T>
using Com = std::unique_ptr<T, Release>;

// COM for the length of one read; a thread already set up keeps its own mode.
class Apartment {
public:
    Apartment() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~Apartment() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    bool Usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }
    HRESULT Result() const { return m_result; }

private:
    HRESULT m_result;
};

std::string Failure(const char* what, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(what) + " (error " + code + ")";
}

// The file's build (png/png_structure.h), as every reader checks it, the
// size among it: WIC's words for damage are an error code.
bool CheckSize(std::span<const std::uint8_t> file, std::string& reason) {
    if (!CheckPngFile(file, reason)) return false;
    if (file.size() > std::numeric_limits<DWORD>::max()) {
        reason = "the PNG file is larger than 4 GiB";
        return false;
    }
    return true;
}

// The frame's ICC profile as WIC gives it (empty when it gives none).
void ReadProfile(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                 std::vector<std::uint8_t>& profile) {
    UINT count = 0;
    if (FAILED(frame->GetColorContexts(0, nullptr, &count)) || count == 0) return;
    IWICColorContext* raw = nullptr;
    if (FAILED(factory->CreateColorContext(&raw))) return;
    const Com<IWICColorContext> context(raw);
    IWICColorContext* contexts[1] = {context.get()};
    UINT got = 0;
    WICColorContextType type{};
    if (FAILED(frame->GetColorContexts(1, contexts, &got)) || got == 0 ||
        FAILED(context->GetType(&type)) || type != WICColorContextProfile)
        return;
    UINT size = 0;
    if (FAILED(context->GetProfileBytes(0, nullptr, &size)) || size == 0 || size > (1u << 24))
        return;
    profile.resize(size);
    if (FAILED(context->GetProfileBytes(size, profile.data(), &size))) profile.clear();
}

// The indices of an 8-bit palette image whose pixels were decoded: WIC's
// PNG decoder gives such a frame in its own form, a byte a pixel
// (GUID_WICPixelFormat8bppIndexed), copied as it stands. They are given
// only where they agree with the pixels (png/png_indexed.h).
void CopyIndices(IWICBitmapFrameDecode* frame, std::span<const std::uint8_t> file,
                 ConstPixelBuffer pixels, PngIndices& indexed) {
    MemorySource source(file);
    indexed.palette = ReadPngPalette(source);
    WICPixelFormatGUID format{};
    if (!indexed.palette.indexed8 || indexed.palette.entries == 0 ||
        FAILED(frame->GetPixelFormat(&format)) ||
        !IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed) ||
        !indexed.indices.Reserve(kIndexBlockSize) ||
        FAILED(frame->CopyPixels(nullptr, static_cast<UINT>(kTextureWidth),
                                 static_cast<UINT>(kIndexBlockSize), indexed.indices.data())))
        return;
    const ConstIndexBlock indices(indexed.indices.data(), kIndexBlockSize);
    indexed.given = IndicesGivePixels(indexed.palette, indices, pixels);
}

// The file's first frame through WIC's PNG decoder, as blue, green, red,
// alpha, and an 8-bit palette image's indices where `indexed` is given.
bool Decode(IWICImagingFactory* factory, std::span<const std::uint8_t> file, PixelBuffer pixels,
            PngIndices* indexed, std::string& reason) {
    // The file's own chunk scan first: a colour chunk it refuses, or a
    // limit on chunks, is refused before WIC sees the file.
    PngColour colour = ReadPngColourChunks(file);
    if (!colour.refusal.empty()) {
        reason = colour.refusal;
        return false;
    }
    IWICStream* rawStream = nullptr;
    HRESULT hr = factory->CreateStream(&rawStream);
    const Com<IWICStream> stream(rawStream);
    // WIC only reads from the memory it is given.
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromMemory(const_cast<BYTE*>(file.data()),
                                          static_cast<DWORD>(file.size()));
    IWICBitmapDecoder* rawDecoder = nullptr;
    if (SUCCEEDED(hr)) hr = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &rawDecoder);
    const Com<IWICBitmapDecoder> decoder(rawDecoder);
    if (FAILED(hr)) {
        reason = Failure("the system's PNG decoder is not available", hr);
        return false;
    }
    hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
    IWICBitmapFrameDecode* rawFrame = nullptr;
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &rawFrame);
    const Com<IWICBitmapFrameDecode> frame(rawFrame);
    // This build converts no colours: an image described as other than
    // sRGB is refused with what it says (png/png_colour.h); a profile is
    // judged by what it does, from the bytes WIC gives inflated.
    if (SUCCEEDED(hr)) {
        std::vector<std::uint8_t> profile;
        if (colour.hasIcc) ReadProfile(factory, frame.get(), profile);
        colour.icc = profile;
        SrgbConversion conversion;
        if (!conversion.Prepare(colour, ReadPngSize(file)->bitDepth == 16, reason)) return false;
    }
    UINT width = 0, height = 0;
    if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
    if (SUCCEEDED(hr) && (width != kTextureWidth || height != kTextureHeight)) {
        reason = "512 x 512 needed, the image is " + std::to_string(width) + " x " +
                 std::to_string(height);
        return false;
    }
    // 16-bit samples are taken at 16 bits, in the frame's own format where
    // it is one of the three the PNG decoder gives for them (red, green,
    // blue, alpha; red, green, blue; grey: little-endian words), else
    // converted to the first, and rounded here as the other reader rounds.
    const bool wide = ReadPngSize(file)->bitDepth == 16;
    std::size_t channels = 4;
    WICPixelFormatGUID native{};
    if (SUCCEEDED(hr) && wide) hr = frame->GetPixelFormat(&native);
    const bool asStored = wide && (IsEqualGUID(native, GUID_WICPixelFormat64bppRGBA) ||
                                   IsEqualGUID(native, GUID_WICPixelFormat48bppRGB) ||
                                   IsEqualGUID(native, GUID_WICPixelFormat16bppGray));
    if (IsEqualGUID(native, GUID_WICPixelFormat48bppRGB)) channels = 3;
    if (IsEqualGUID(native, GUID_WICPixelFormat16bppGray)) channels = 1;
    ByteBuffer wideSamples;
    if (wide && !wideSamples.Reserve(kTexelCount * channels * 2)) {
        reason = "not enough memory for its 16-bit samples";
        return false;
    }
    IWICFormatConverter* rawConverter = nullptr;
    if (SUCCEEDED(hr) && !asStored) hr = factory->CreateFormatConverter(&rawConverter);
    const Com<IWICFormatConverter> converter(rawConverter);
    if (SUCCEEDED(hr) && !asStored)
        hr = converter->Initialize(
            frame.get(), wide ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppBGRA,
            WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom);
    IWICBitmapSource* const source =
        asStored ? static_cast<IWICBitmapSource*>(frame.get()) : converter.get();
    if (SUCCEEDED(hr) && wide)
        hr = source->CopyPixels(nullptr, static_cast<UINT>(kTextureWidth * channels * 2),
                                static_cast<UINT>(wideSamples.size()), wideSamples.data());
    else if (SUCCEEDED(hr))
        hr = source->CopyPixels(nullptr, static_cast<UINT>(kTextureWidth * 4),
                                static_cast<UINT>(pixels.size()), pixels.data());
    if (FAILED(hr)) {
        reason = Failure("damaged PNG file", hr);
        return false;
    }
    if (wide) {
        const std::uint8_t* const at = wideSamples.data();
        const auto sample = [at](std::size_t i) {
            return Round16(static_cast<std::uint32_t>(at[i * 2] | at[i * 2 + 1] << 8));
        };
        for (std::size_t i = 0; i < kTexelCount; ++i) {
            std::uint8_t* px = &pixels[i * 4];
            const std::size_t s = i * channels;
            px[2] = sample(s);
            px[1] = channels == 1 ? px[2] : sample(s + 1);
            px[0] = channels == 1 ? px[2] : sample(s + 2);
            px[3] = channels == 4 ? sample(s + 3) : 255;
        }
    }
    if (!wide && indexed != nullptr) CopyIndices(frame.get(), file, pixels, *indexed);
    return true;
}

bool ReadWithWic(std::span<const std::uint8_t> file, PixelBuffer pixels, PngIndices* indexed,
                 std::string& reason) {
    if (!CheckSize(file, reason)) return false;
    const Apartment apartment;
    if (!apartment.Usable()) {
        reason = Failure("the system's imaging component cannot be started", apartment.Result());
        return false;
    }
    IWICImagingFactory* rawFactory = nullptr;
    const HRESULT hr =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(&rawFactory));
    const Com<IWICImagingFactory> factory(rawFactory);
    if (FAILED(hr)) {
        reason = Failure("the system's imaging component is not available", hr);
        return false;
    }
    return Decode(factory.get(), file, pixels, indexed, reason);
}

}  // namespace

bool PngSupported() { return true; }

bool ReadPngImage(std::span<const std::uint8_t> file, PixelBuffer pixels, std::string& reason) {
    return ReadWithWic(file, pixels, nullptr, reason);
}

// WIC decodes the file from memory here, so it is read whole first.
bool ReadPngSource(ByteSource& file, ByteBuffer& whole, PixelBuffer pixels, std::string& reason) {
    return ReadWhole(file, whole, reason) && ReadPngImage(whole.span(), pixels, reason);
}

bool ReadPngSource(ByteSource& file, ByteBuffer& whole, PixelBuffer pixels, PngIndices& indexed,
                   std::string& reason) {
    indexed.given = false;
    return ReadWhole(file, whole, reason) && ReadWithWic(whole.span(), pixels, &indexed, reason);
}

}  // namespace rezirod
