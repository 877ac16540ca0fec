// Shader program entries ("SHP"): the header, record tables, names and source checks, and every
// record read back after a successful parse; the input read both as a bare program and as an
// archive's payload (variant key and byte size before the program).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ks/gfx/ShaderProgramFile.h"
#include "ks/util/LittleEndian.h"

namespace {

int readProgram(const uint8_t* data, size_t size) {
    ks::gfx::ShaderProgramFile f;
    std::string error;
    if (!f.parse(data, size, &error)) return 0;
    size_t sum = std::strlen(f.getSource());
    for (u32 i = 0; i < f.getBlockCount(); ++i)
        sum += std::strlen(f.getBlock(i).name);
    for (u32 i = 0; i < f.getUniformCount(); ++i)
        sum += std::strlen(f.getUniform(i).name);
    for (u32 i = 0; i < f.getStorageCount(); ++i)
        sum += std::strlen(f.getStorage(i).name);
    for (u32 i = 0; i < f.getInputCount(); ++i)
        sum += std::strlen(f.getInput(i).name);
    return sum == static_cast<size_t>(-1) ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readProgram(data, size);
    if (size < 8) return 0;
    const u64 programSize = ks::util::loadLE32(data + 4);
    return programSize <= size - 8 ? readProgram(data + 8, programSize) : 0;
}
