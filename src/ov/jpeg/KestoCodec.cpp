#include "ov/jpeg/KestoCodec.h"

#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/PixelAccessor.h"
#include "ks/gfx/TextureFormat.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"

// libjpeg keeps its own memory manager: it aligns rows for its SIMD paths and provides the
// buffered arrays that progressive input needs. Each run still takes the 1 MiB "libjpeg" child
// pool from the area as its budget, and the library's buffered arrays are capped at that size,
// so a hostile header cannot make it reserve gigabytes.
//
// Fatal library errors must not return into libjpeg: the error handler jumps back to the run,
// which destroys the codec object and reports the failure. The functions that call setjmp keep
// all their state in a run record reached through a pointer, and hold no objects with
// destructors, so the jump skips nothing.

namespace Ov::Jpeg::Kesto {
namespace {

// Rows packed without padding: the pitch is written out, the size (0 past 4 GiB) returned.
u64 tightImageSize(u32 format, u32 width, u32 height, u32* pitch) {
    const u64 row = u64{width} * ks::gfx::getTextureFormatInfo(format)->bitsPerPixel / 8;
    *pitch = 0;
    if (row > 0xFFFFFFFFu) return 0;
    const u32 size = ks::gfx::computeTextureDataSize(format, width, height, static_cast<u32>(row), 0, 0, 0);
    if (size != 0) *pitch = static_cast<u32>(row);
    return size;
}

constexpr u64 LibjpegPoolSize = 0x100000;
constexpr u32 ErrorMessageSize = 200;
static_assert(ErrorMessageSize >= JMSG_LENGTH_MAX);

struct ErrorManager {
    jpeg_error_mgr pub; // first, so the library's pointer converts back
    std::jmp_buf jump;
    char message[ErrorMessageSize];
    bool failed;
};

[[noreturn]] void onErrorExit(j_common_ptr cinfo) {
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    err->failed = true;
    std::longjmp(err->jump, 1);
}

// Warnings (negative levels) are only counted; trace messages are dropped.
void onEmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0) ++cinfo->err->num_warnings;
}

void installErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = onErrorExit;
    err.pub.emit_message = onEmitMessage;
    err.message[0] = '\0';
    err.failed = false;
}

ks::memory::MemoryPool* getAreaPool(i32 memorySpace) {
    const int id = memorySpace < 0 ? 0 : memorySpace;
    ks::memory::MemoryPool* pool = ks::memory::GetAreaPool(id);
    if (pool == nullptr) pool = ks::memory::MemorySys::getInstance().getTempPool();
    return pool;
}

ks::memory::MemoryPool* createLibjpegPool(ks::memory::MemoryPool* parent) {
    ks::memory::MemoryPoolDesc desc;
    desc.size = LibjpegPoolSize;
    desc.name = "libjpeg";
    desc.parent = parent;
    desc.kind = ks::memory::MemoryPoolKindDl;
    desc.flags = ks::memory::PoolAttrThreadSafe;
    return ks::memory::createMemoryPool(desc);
}

void destroyPool(ks::memory::MemoryPool* pool) {
    if (pool != nullptr) delete pool;
}

// The decoder's RGB image, counted so every exit path releases it once.
class JpegWorkBuffer final : public ks::fnd::IntrusiveRefCounter {
public:
    JpegWorkBuffer(void* block, u64 bytes) : data(static_cast<u8*>(block)), size(bytes) {}
    ~JpegWorkBuffer() override { ks::memory::free(data); }
    static void operator delete(void* p) { ks::memory::free(p); }

    static JpegWorkBuffer* create(ks::memory::MemoryPool* pool, u64 bytes) {
        void* block = ks::memory::allocateFromPool(pool, bytes, 8);
        if (block == nullptr) return nullptr;
        JpegWorkBuffer* buffer = new (pool, 8) JpegWorkBuffer(block, bytes);
        if (buffer == nullptr) ks::memory::free(block);
        return buffer;
    }

    u8* data;
    u64 size;
};

struct EncodeRun {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    const u8* rgb;
    u32 width;
    u32 height;
    // The library's destination: it replaces the buffer with one of its own when the output
    // outgrows the caller's, which means the image did not fit.
    unsigned char* outBuffer;
    unsigned long outSize;
};

// One compression at one quality into the caller's buffer. False after a fatal error.
bool compressOnce(EncodeRun* run, u8* output, u32 capacity, int quality) {
    std::memset(&run->cinfo, 0, sizeof(run->cinfo));
    installErrorManager(run->err);
    run->cinfo.err = &run->err.pub;
    run->outBuffer = output;
    run->outSize = capacity;
    if (setjmp(run->err.jump) != 0) {
        jpeg_destroy_compress(&run->cinfo);
        return false;
    }

    jpeg_create_compress(&run->cinfo);
    run->cinfo.image_width = run->width;
    run->cinfo.image_height = run->height;
    run->cinfo.input_components = 3;
    run->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&run->cinfo);
    jpeg_mem_dest(&run->cinfo, &run->outBuffer, &run->outSize);
    jpeg_set_quality(&run->cinfo, quality, TRUE);
    jpeg_start_compress(&run->cinfo, TRUE);
    const u64 rowBytes = u64{run->width} * 3;
    while (run->cinfo.next_scanline < run->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(run->rgb + rowBytes * run->cinfo.next_scanline);
        if (jpeg_write_scanlines(&run->cinfo, &row, 1) != 1) {
            jpeg_destroy_compress(&run->cinfo);
            return false;
        }
    }
    jpeg_finish_compress(&run->cinfo);
    jpeg_destroy_compress(&run->cinfo);
    return true;
}

struct DecodeRun {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    ks::memory::MemoryPool* areaPool;
    JpegWorkBuffer* buffer; // the caller takes it over after the run
    u32 pitch;
    u32 width;
    u32 height;
};

// Decodes into a packed RGB work buffer. False for an incomplete header, an image whose RGBA
// form cannot be reported, a failed allocation or a fatal error.
bool decompress(DecodeRun* run, const u8* data, u32 size) {
    std::memset(&run->cinfo, 0, sizeof(run->cinfo));
    installErrorManager(run->err);
    run->cinfo.err = &run->err.pub;
    run->buffer = nullptr;
    if (setjmp(run->err.jump) != 0) {
        jpeg_destroy_decompress(&run->cinfo);
        return false;
    }

    jpeg_create_decompress(&run->cinfo);
    run->cinfo.mem->max_memory_to_use = static_cast<long>(LibjpegPoolSize);
    jpeg_mem_src(&run->cinfo, data, size);
    if (jpeg_read_header(&run->cinfo, TRUE) != JPEG_HEADER_OK ||
        u64{run->cinfo.image_width} * run->cinfo.image_height * 4 > u64{INT_MAX}) {
        jpeg_destroy_decompress(&run->cinfo);
        return false;
    }
    run->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&run->cinfo);

    run->width = run->cinfo.output_width;
    run->height = run->cinfo.output_height;
    const u64 bytes =
        run->cinfo.output_components != 3 || run->width > 0xFFFF || run->height > 0xFFFF
            ? 0
            : tightImageSize(ks::gfx::FormatR8G8B8, run->width, run->height, &run->pitch);
    if (bytes != 0) run->buffer = JpegWorkBuffer::create(run->areaPool, bytes);
    if (run->buffer == nullptr) {
        jpeg_destroy_decompress(&run->cinfo);
        return false;
    }

    while (run->cinfo.output_scanline < run->cinfo.output_height) {
        JSAMPROW row = run->buffer->data + u64{run->pitch} * run->cinfo.output_scanline;
        if (jpeg_read_scanlines(&run->cinfo, &row, 1) != 1) {
            jpeg_destroy_decompress(&run->cinfo);
            return false;
        }
    }
    jpeg_finish_decompress(&run->cinfo);
    jpeg_destroy_decompress(&run->cinfo);
    return true;
}

} // namespace

int KestoCodec::Encode(const JpegEncodeParams& params) {
    if (params.pixels == nullptr || params.output == nullptr || params.outputCapacity == 0) return -1;
    if (params.width == 0 || params.height == 0 || params.width > 0xFFFF || params.height > 0xFFFF) return -1;
    if (params.stride < params.width * 4) return -1;

    ks::memory::MemoryPool* areaPool = getAreaPool(params.memorySpace);
    if (areaPool == nullptr) return -1;

    u32 rgbPitch = 0;
    const u64 rgbSize =
        tightImageSize(ks::gfx::FormatR8G8B8, params.width, params.height, &rgbPitch);
    u8* rgb = rgbSize == 0 ? nullptr : static_cast<u8*>(ks::memory::allocateFromPool(areaPool, rgbSize, 8));
    if (rgb == nullptr) return -1;

    ks::gfx::PixelImage src;
    src.width = static_cast<u16>(params.width);
    src.height = static_cast<u16>(params.height);
    src.format = ks::gfx::PixelFormatRGBA8;
    src.rowStride = params.stride;
    src.data = const_cast<u8*>(params.pixels);
    ks::gfx::PixelImage dst = src;
    dst.format = ks::gfx::PixelFormatRGB8;
    dst.rowStride = rgbPitch;
    dst.data = rgb;
    ks::gfx::PixelAccessor::convert(src, dst);

    EncodeRun run;
    run.rgb = rgb;
    run.width = params.width;
    run.height = params.height;

    int result = -1;
    int quality = params.quality;
    while (quality != 0) {
        ks::memory::MemoryPool* libjpegPool = createLibjpegPool(areaPool);
        if (libjpegPool == nullptr) break;

        const bool finished = compressOnce(&run, params.output, params.outputCapacity, quality);
        const bool fits =
            finished && run.outSize <= params.outputCapacity && run.outSize <= static_cast<unsigned long>(INT_MAX);
        if (run.outBuffer != params.output) {
            // The library moves to a buffer of its own as soon as the caller's is full, so an
            // image of exactly the capacity ends up there too; it holds every byte written.
            if (fits) std::memcpy(params.output, run.outBuffer, run.outSize);
            std::free(run.outBuffer);
        }
        destroyPool(libjpegPool);

        if (fits) {
            result = static_cast<int>(run.outSize);
            break;
        }
        // A step of 0 would retry the same quality forever.
        if (params.qualityStep == 0 || quality < params.qualityStep) break;
        quality -= params.qualityStep;
    }

    ks::memory::free(rgb);
    return result;
}

int KestoCodec::Decode(const JpegDecodeParams& params, JpegImageInfo* info) {
    if (info != nullptr) *info = JpegImageInfo{};
    if (params.data == nullptr || params.dataSize == 0) return -1;

    ks::memory::MemoryPool* areaPool = getAreaPool(params.memorySpace);
    if (areaPool == nullptr) return -1;
    ks::memory::MemoryPool* libjpegPool = createLibjpegPool(areaPool);
    if (libjpegPool == nullptr) return -1;

    DecodeRun run;
    run.areaPool = areaPool;
    const bool decoded = decompress(&run, params.data, params.dataSize);
    destroyPool(libjpegPool);
    const ks::fnd::RefPtr<JpegWorkBuffer> buffer(run.buffer);
    if (!decoded) return -1;

    u32 pitch = 0;
    const u64 size = tightImageSize(ks::gfx::FormatR8G8B8A8, run.width, run.height, &pitch);
    if (size == 0 || size > u64{INT_MAX}) return -1;
    if (info != nullptr) {
        info->width = run.width;
        info->height = run.height;
        info->size = static_cast<u32>(size);
    }
    if (params.pixels == nullptr || params.pixelsCapacity < size) return -1;

    ks::gfx::PixelImage src;
    src.width = static_cast<u16>(run.width);
    src.height = static_cast<u16>(run.height);
    src.format = ks::gfx::PixelFormatRGB8;
    src.rowStride = run.pitch;
    src.data = buffer->data;
    ks::gfx::PixelImage dst = src;
    dst.format = ks::gfx::PixelFormatRGBA8;
    dst.rowStride = pitch;
    dst.data = params.pixels;
    if (!ks::gfx::PixelAccessor::convert(src, dst)) return -1;
    return static_cast<int>(size);
}

} // namespace Ov::Jpeg::Kesto
