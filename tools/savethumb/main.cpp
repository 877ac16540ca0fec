// save-thumbnail SAVE_FILE OUT.png
//   Writes the JPEG thumbnail stored in a game save file as a PNG. Exit 0: written; 1: the file
//   has no thumbnail or it does not decode; 2: bad arguments or files.
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imgdiff/ImageDiff.h"
#include "ov/io/SaveFile.h"

using namespace kivo::tools;

namespace {

bool ReadFile(const char* path, std::vector<u8>& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    u8 chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

bool DecodeJpeg(const std::vector<u8>& jpeg, RgbaImage& out) {
    jpeg_decompress_struct d{};
    JpegError e{};
    d.err = jpeg_std_error(&e.manager);
    // A corrupt JPEG must not end the program through libjpeg's default exit.
    e.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    if (setjmp(e.jump) != 0) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    out.width = d.output_width;
    out.height = d.output_height;
    out.pixels.assign(size_t(out.width) * out.height * 4, 0);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.pixels.data() + size_t(d.output_scanline) * out.width * 4;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: save-thumbnail SAVE_FILE OUT.png\n");
        return 2;
    }
    std::vector<u8> file;
    if (!ReadFile(argv[1], file)) {
        std::fprintf(stderr, "save-thumbnail: cannot read %s\n", argv[1]);
        return 2;
    }
    const Ov::IO::SaveFileReader reader(file.data(), file.size());
    Ov::IO::SaveFileEntry entry;
    if (!reader.hasMagic() || reader.find(Ov::IO::SaveEntryKind_Info3, entry) != Ov::IO::SaveFileFindResult::Found ||
        entry.size == 0) {
        std::fprintf(stderr, "save-thumbnail: %s holds no thumbnail\n", argv[1]);
        return 1;
    }
    std::vector<u8> jpeg(entry.size);
    RgbaImage image;
    if (!Ov::IO::SaveFileReader::decode(entry, jpeg.data()) || !DecodeJpeg(jpeg, image)) {
        std::fprintf(stderr, "save-thumbnail: the thumbnail of %s does not decode\n", argv[1]);
        return 1;
    }
    std::string error;
    if (!writePng(argv[2], image, &error)) {
        std::fprintf(stderr, "save-thumbnail: %s\n", error.c_str());
        return 2;
    }
    std::printf("save-thumbnail: %ux%u from %u bytes\n", image.width, image.height, entry.size);
    return 0;
}
