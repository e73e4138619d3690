// picture_wic.cpp: RGB pictures to and from PNG files on Windows, through the Windows Imaging
// Component, with the same contract as picture_png.cpp's libpng.

#include "run.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincodec.h>

#include <cstdio>

namespace {

constexpr uint32_t LargestSide = 16384;  // as the demo's frames: a bigger file is not a frame

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Held {
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
    wide.resize(size_t(n - 1));
    return wide;
}

std::string Reason(const char* what, HRESULT result) {
    char text[160];
    std::snprintf(text, sizeof text, "%s (HRESULT 0x%08lx)", what, static_cast<unsigned long>(result));
    return text;
}

// The one factory of the run; COM is set up on this thread the first time.
IWICImagingFactory* Factory(std::string* error) {
    static IWICImagingFactory* factory = nullptr;
    if (factory) return factory;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        *error = Reason("cannot start COM", com);
        return nullptr;
    }
    const HRESULT made = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(made)) {
        factory = nullptr;
        *error = Reason("no Windows Imaging Component", made);
    }
    return factory;
}

// Writes the picture as a PNG into the file `path`, which it creates or truncates.
bool Encode(IWICImagingFactory* factory, const std::wstring& path, const Picture& picture,
            std::string* error) {
    Held<IWICStream> stream;
    Held<IWICBitmapEncoder> encoder;
    Held<IWICBitmapFrameEncode> frame;
    HRESULT r = factory->CreateStream(&stream.p);
    if (SUCCEEDED(r)) r = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (FAILED(r)) return *error = Reason("cannot create the file", r), false;
    r = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p);
    if (SUCCEEDED(r)) r = encoder->Initialize(stream.p, WICBitmapEncoderNoCache);
    if (SUCCEEDED(r)) r = encoder->CreateNewFrame(&frame.p, nullptr);
    if (SUCCEEDED(r)) r = frame->Initialize(nullptr);
    if (SUCCEEDED(r)) r = frame->SetSize(UINT(picture.Width), UINT(picture.Height));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(r)) r = frame->SetPixelFormat(&format);
    if (SUCCEEDED(r) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) r = E_FAIL;
    // WIC's byte order is blue first.
    const size_t row = size_t(picture.Width) * 3;
    std::vector<uint8_t> bgr(picture.Rgb);
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    if (SUCCEEDED(r))
        r = frame->WritePixels(UINT(picture.Height), UINT(row), UINT(bgr.size()), bgr.data());
    if (SUCCEEDED(r)) r = frame->Commit();
    if (SUCCEEDED(r)) r = encoder->Commit();
    if (FAILED(r)) return *error = Reason("cannot write the PNG", r), false;
    return true;
}

}  // namespace

bool WritePng(const char* path, const Picture& picture, std::string* error) {
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Rgb.size() != size_t(picture.Width) * size_t(picture.Height) * 3) {
        *error = "no frame to write";
        return false;
    }
    IWICImagingFactory* factory = Factory(error);
    if (!factory) return false;
    // Beside the target, moved over it at the end: a failure leaves what was there.
    const std::wstring target = Wide(path), temp = Wide(std::string(path) + ".part");
    if (target.empty()) {
        *error = "not a UTF-8 file name";
        return false;
    }
    if (!Encode(factory, temp, picture, error)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *error = std::string(path) + ".part: cannot move it over the file (error " +
                 std::to_string(GetLastError()) + ")";
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool ReadPng(const char* path, Picture* picture, std::string* error) {
    IWICImagingFactory* factory = Factory(error);
    if (!factory) return false;
    Held<IWICBitmapDecoder> decoder;
    Held<IWICBitmapFrameDecode> frame;
    Held<IWICFormatConverter> converter;
    HRESULT r = factory->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &decoder.p);
    if (FAILED(r)) return *error = Reason("cannot read", r), false;
    UINT width = 0, height = 0;
    r = decoder->GetFrame(0, &frame.p);
    if (SUCCEEDED(r)) r = frame->GetSize(&width, &height);
    if (FAILED(r)) return *error = Reason("cannot read the PNG", r), false;
    if (width == 0 || height == 0 || width > LargestSide || height > LargestSide) {
        *error = "not a picture of 1 to 16384 pixels a side";
        return false;
    }
    // Whatever the file holds comes as 8-bit colour; alpha is dropped, which a frame never
    // needs (the demo writes opaque RGB).
    r = factory->CreateFormatConverter(&converter.p);
    if (SUCCEEDED(r))
        r = converter->Initialize(frame.p, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                  nullptr, 0.0, WICBitmapPaletteTypeCustom);
    const size_t row = size_t(width) * 3;
    std::vector<uint8_t> rgb(row * height);
    if (SUCCEEDED(r)) r = converter->CopyPixels(nullptr, UINT(row), UINT(rgb.size()), rgb.data());
    if (FAILED(r)) return *error = Reason("cannot decode the PNG", r), false;
    for (size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    picture->Width = int32_t(width);
    picture->Height = int32_t(height);
    picture->Rgb = std::move(rgb);
    return true;
}
