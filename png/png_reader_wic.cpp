// The PNG reader of the Windows programs, on top of the system's imaging
// component (WIC), reached through COM.
//
// The size in the header is checked here before WIC sees the file, since its
// PNG decoder may decode the whole image as soon as it is given one. WIC's
// PNG decoder is asked for by name (no other format is taken for a PNG), and
// its frame is converted to 32-bit blue, green, red, alpha, not premultiplied,
// which is the tool's pixel order as it stands.
#include <initguid.h>  // the WIC class and format identifiers, defined here
#include <wincodec.h>
#include <windows.h>

#include <cstdio>
#include <limits>
#include <memory>

#include "png/png_header.h"
#include "png/png_reader.h"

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

bool CheckSize(std::span<const std::uint8_t> file, std::string& reason) {
    const std::optional<PngSize> size = ReadPngSize(file);
    if (!size) {
        reason = file.empty() ? "not a PNG file (it is empty)"
                              : "not a readable PNG file: no PNG signature and intact header";
        return false;
    }
    if (size->width != kTextureWidth || size->height != kTextureHeight) {
        reason = "512 x 512 needed, the image is " + std::to_string(size->width) + " x " +
                 std::to_string(size->height);
        return false;
    }
    if (file.size() > std::numeric_limits<DWORD>::max()) {
        reason = "the PNG file is larger than 4 GiB";
        return false;
    }
    return true;
}

// The file's first frame through WIC's PNG decoder, as blue, green, red, alpha.
bool Decode(IWICImagingFactory* factory, std::span<const std::uint8_t> file, PixelBuffer pixels,
            std::string& reason) {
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
    UINT width = 0, height = 0;
    if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
    if (SUCCEEDED(hr) && (width != kTextureWidth || height != kTextureHeight)) {
        reason = "512 x 512 needed, the image is " + std::to_string(width) + " x " +
                 std::to_string(height);
        return false;
    }
    IWICFormatConverter* rawConverter = nullptr;
    if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(&rawConverter);
    const Com<IWICFormatConverter> converter(rawConverter);
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(hr))
        hr = converter->CopyPixels(nullptr, static_cast<UINT>(kTextureWidth * 4),
                                   static_cast<UINT>(pixels.size()), pixels.data());
    if (FAILED(hr)) {
        reason = Failure("damaged PNG file", hr);
        return false;
    }
    return true;
}

}  // namespace

bool PngSupported() { return true; }

bool ReadPngImage(std::span<const std::uint8_t> file, PixelBuffer pixels, std::string& reason) {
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
    return Decode(factory.get(), file, pixels, reason);
}

// WIC decodes the file from memory here, so it is read whole first.
bool ReadPngSource(ByteSource& file, ByteBuffer& whole, PixelBuffer pixels, std::string& reason) {
    const std::uint64_t size = file.Size();
    if (size != static_cast<std::size_t>(size) || !whole.Reserve(static_cast<std::size_t>(size))) {
        reason = "not enough memory for its " + std::to_string(size) + " bytes";
        return false;
    }
    switch (file.ReadAt(0, whole.span(), reason)) {
        case ReadStatus::kOk:
            return ReadPngImage(whole.span(), pixels, reason);
        case ReadStatus::kShort:
            reason = "the file got shorter while it was read";
            return false;
        case ReadStatus::kError:
            return false;
    }
    return false;
}

}  // namespace rezirod
