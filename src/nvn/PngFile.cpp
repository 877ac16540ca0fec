#include "nvn/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nvn::detail {

namespace {

struct PngError {
    std::string message;
};

void onError(png_structp png, png_const_charp message) {
    static_cast<PngError*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The libpng calls sit alone in this function, so that its long jump skips no destructor.
bool encode(std::FILE* file, u32 width, u32 height, const u8* rgba, u64 rowStride, PngError* err) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, onError, onWarning);
    if (png == nullptr) {
        err->message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        err->message = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Frame dumps are written every frame of a test run: fast beats small.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (u32 y = 0; y < height; ++y)
        png_write_row(png, rgba + rowStride * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const std::string& path, u32 width, u32 height, const u8* rgba, u64 rowStride, std::string* error) {
    if (width == 0 || height == 0 || rgba == nullptr) {
        *error = path + ": nothing to write";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    PngError err;
    bool ok = encode(file, width, height, rgba, rowStride, &err);
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err.message = std::strerror(errno);
    }
    if (!ok) {
        *error = path + ": " + err.message;
        std::remove(path.c_str());
    }
    return ok;
}

} // namespace nvn::detail
