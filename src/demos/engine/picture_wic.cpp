// picture_wic.cpp: RGB pictures to and from PNG files on Windows, through the Windows Imaging
// Component, with picture_png.cpp's contract: the PNG is made in memory and written through
// files.h, and a file read is checked before its pixels are allocated.

#include "run.h"

#include "files.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <new>

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Held {
    // Public so that &x.p can go to a COM call as its out parameter. It should be null at that
    // point, since an interface already held would be overwritten without its Release.
    T* p = nullptr;
    Held() = default;
    // A copy would hold the same pointer and release it a second time, so copying is ruled out.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

// Joins what failed with its code in hex: E_FAIL after "cannot make the PNG" gives "cannot make
// the PNG (HRESULT 0x80004005)". snprintf cuts a text too long for the buffer.
std::string Failure(const char* what, HRESULT result) {
    char text[160];
    std::snprintf(text, sizeof text, "%s (HRESULT 0x%08lx)", what,
                  static_cast<unsigned long>(result));
    return text;
}

// The one factory of the run; COM is set up on this thread the first time.
IWICImagingFactory* Factory(std::string* error) {
    static IWICImagingFactory* factory = nullptr;
    if (factory) return factory;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means this thread already has COM under another threading model, which
    // serves as well, so it does not count as a failure.
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        *error = Failure("cannot start COM", com);
        return nullptr;
    }
    const HRESULT made =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(made)) {
        // Left null after a failure, so the next call tries again instead of returning a bad
        // pointer.
        factory = nullptr;
        *error = Failure("no Windows Imaging Component", made);
    }
    return factory;
}

// The picture as PNG bytes, made in a memory stream.
bool Encode(const Picture& picture, std::vector<uint8_t>* png, std::string* error) {
    IWICImagingFactory* factory = Factory(error);
    if (!factory) return false;
    // Declared in order of dependence: locals are destroyed in reverse, so the frame goes first,
    // then the encoder, then the stream they write to.
    Held<IStream> memory;
    Held<IWICBitmapEncoder> encoder;
    Held<IWICBitmapFrameEncode> frame;
    // TRUE makes the stream own its memory block and free it on the last Release; nothing here
    // frees the block separately.
    HRESULT r = CreateStreamOnHGlobal(nullptr, TRUE, &memory.p);
    // Each step runs only if those before it succeeded, so r keeps the first failure for the
    // message below.
    if (SUCCEEDED(r)) r = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p);
    if (SUCCEEDED(r)) r = encoder->Initialize(memory.p, WICBitmapEncoderNoCache);
    if (SUCCEEDED(r)) r = encoder->CreateNewFrame(&frame.p, nullptr);
    if (SUCCEEDED(r)) r = frame->Initialize(nullptr);
    if (SUCCEEDED(r)) r = frame->SetSize(UINT(picture.Width), UINT(picture.Height));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // SetPixelFormat may put the nearest format it supports into `format`. Another layout would
    // misread the rows prepared below, so a substitution is turned into a failure.
    if (SUCCEEDED(r)) r = frame->SetPixelFormat(&format);
    if (SUCCEEDED(r) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) r = E_FAIL;
    // WIC's byte order is blue first.
    const size_t row = size_t(picture.Width) * 3;
    std::vector<uint8_t> bgr(picture.Rgb);
    // The caller has checked that the size is Width * Height * 3, so i + 2 stays inside the last
    // pixel.
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    if (SUCCEEDED(r))
        r = frame->WritePixels(UINT(picture.Height), UINT(row), UINT(bgr.size()), bgr.data());
    // The frame has to be committed before the encoder; the PNG in the stream is complete only
    // after both.
    if (SUCCEEDED(r)) r = frame->Commit();
    if (SUCCEEDED(r)) r = encoder->Commit();
    STATSTG stat = {};
    // The length comes from the stream because the memory block behind it can be larger than what
    // was written.
    if (SUCCEEDED(r)) r = memory->Stat(&stat, STATFLAG_NONAME);
    HGLOBAL bytes = nullptr;
    if (SUCCEEDED(r)) r = GetHGlobalFromStream(memory.p, &bytes);
    if (FAILED(r)) {
        *error = Failure("cannot make the PNG", r);
        return false;
    }
    const auto* data = static_cast<const uint8_t*>(GlobalLock(bytes));
    // Copied out while the block is locked, since the block goes with `memory` on return.
    png->assign(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(bytes);
    return true;
}

}  // namespace

bool WritePngTo(OutputFile* out, const Picture& picture, std::string* error) {
    std::vector<uint8_t> png;
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Rgb.size() != size_t(picture.Width) * size_t(picture.Height) * 3) {
        *error = "no frame to write";
        DiscardOutput(out);
        return false;
    }
    // The whole PNG exists in memory before the first byte goes to `out`, so an encoding failure
    // writes nothing there.
    if (!Encode(picture, &png, error)) {
        DiscardOutput(out);
        return false;
    }
    if (std::fwrite(png.data(), 1, png.size(), out->Stream) != png.size()) {
        *error = "cannot write the PNG";
        DiscardOutput(out);
        return false;
    }
    return FinishOutput(out, error);
}

bool ReadPng(const char* path, Picture* picture, std::string* error, int32_t largestWidth,
             int32_t largestHeight) {
    unsigned long long fileBytes = 0;
    std::FILE* file = OpenRegularInput(path, &fileBytes, error);
    if (!file) return false;
    // InitializeFromMemory does not copy these bytes, so the vector is declared before the stream
    // and decoder, and outlives them.
    std::vector<uint8_t> png;
    try {
        png.resize(size_t(fileBytes));
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        *error = "out of memory for a file of " + std::to_string(fileBytes) + " bytes";
        return false;
    }
    const bool read = std::fread(png.data(), 1, png.size(), file) == png.size();
    // Decoding works from memory alone, so the file is closed here and later returns need not do
    // it.
    std::fclose(file);
    if (!read) {
        *error = "cannot read";
        return false;
    }
    IWICImagingFactory* factory = Factory(error);
    if (!factory) return false;
    Held<IWICStream> memory;
    Held<IWICBitmapDecoder> decoder;
    Held<IWICBitmapFrameDecode> frame;
    HRESULT r = factory->CreateStream(&memory.p);
    if (SUCCEEDED(r)) r = memory->InitializeFromMemory(png.data(), DWORD(png.size()));
    if (SUCCEEDED(r))
        r = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder.p);
    if (SUCCEEDED(r)) r = decoder->Initialize(memory.p, WICDecodeMetadataCacheOnDemand);
    if (SUCCEEDED(r)) r = decoder->GetFrame(0, &frame.p);
    UINT w = 0, h = 0;
    if (SUCCEEDED(r)) r = frame->GetSize(&w, &h);
    if (FAILED(r)) {
        *error = Failure("not a PNG that can be read", r);
        return false;
    }
    // The header's size is checked before a byte is allocated for it.
    if (!PictureSizeIsPlausible(w, h, fileBytes, largestWidth, largestHeight, error)) return false;
    // Whatever the file holds comes as 8-bit colour; alpha is dropped, which a frame never
    // needs (the demo writes opaque RGB).
    Held<IWICFormatConverter> converter;
    r = factory->CreateFormatConverter(&converter.p);
    if (SUCCEEDED(r))
        r = converter->Initialize(frame.p, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                  nullptr, 0.0, WICBitmapPaletteTypeCustom);
    // Rows are packed without padding: a 3x2 picture has rows of 9 bytes and 18 bytes in all.
    const size_t row = size_t(w) * 3;
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(row * h);
    } catch (const std::bad_alloc&) {
        *error = "out of memory for a picture of " + std::to_string(w) + "x" + std::to_string(h);
        return false;
    }
    // A converter failure above is still in r, so the copy is skipped and the check below reports
    // it.
    if (SUCCEEDED(r)) r = converter->CopyPixels(nullptr, UINT(row), UINT(rgb.size()), rgb.data());
    if (FAILED(r)) {
        *error = Failure("cannot decode the PNG", r);
        return false;
    }
    for (size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    // *picture is touched only once everything has succeeded; a failed read leaves it as it was.
    picture->Width = int32_t(w);
    picture->Height = int32_t(h);
    picture->Rgb = std::move(rgb);
    return true;
}
