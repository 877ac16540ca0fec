#include "content/Png.h"

#include <png.h>

#include <map>

#include "content/Source.h"

namespace kivo::content {

IndexedImage ReadIndexedPng(const std::string& path, const Node& where, u32 maxSide) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string name = "picture '" + path + "'";
    if (!png_image_begin_read_from_file(&image, path.c_str())) where.Fail(name + " cannot be read: " + image.message);
    if (image.width == 0 || image.height == 0 || image.width > maxSide || image.height > maxSide) {
        png_image_free(&image);
        where.Fail(name + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) + " (1 to " +
                   std::to_string(maxSide) + " pixels a side)");
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<u8> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        where.Fail(name + " cannot be decoded: " + why);
    }
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    std::map<u32, u8> indexOf;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const u8* p = rgba.data() + 4 * i;
        const u32 colour = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
        auto it = indexOf.find(colour);
        if (it == indexOf.end()) {
            if (out.palette.size() == 256) where.Fail(name + " has more than 256 colours");
            it = indexOf.emplace(colour, static_cast<u8>(out.palette.size())).first;
            out.palette.push_back(colour);
        }
        out.pixels[i] = it->second;
    }
    return out;
}

bool ReadRgbaPng(const std::string& path, RgbaImage* out, std::string* error, u32 maxSide) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string name = "picture '" + path + "'";
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = name + " cannot be read: " + image.message;
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > maxSide || image.height > maxSide) {
        png_image_free(&image);
        *error = name + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) + " (1 to " +
                 std::to_string(maxSide) + " pixels a side)";
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<u8> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        *error = name + " cannot be decoded: " + image.message;
        png_image_free(&image);
        return false;
    }
    out->width = image.width;
    out->height = image.height;
    out->pixels.resize(static_cast<std::size_t>(out->width) * out->height);
    for (std::size_t i = 0; i < out->pixels.size(); ++i) {
        const u8* p = rgba.data() + 4 * i;
        out->pixels[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
    }
    return true;
}

} // namespace kivo::content
