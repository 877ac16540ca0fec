// Writes the effect runtime's built-in table container as a C++ source: the sphere point sets
// "s_Sphere64_0".."s_Sphere64_64" and their row table "s_SphereTbl" in a relocatable "KSBN"
// chain of chunks, references stored as offsets from the container start.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t ContainerSize = 31220;
constexpr int Rows = 65;

using Bytes = std::vector<uint8_t>;

uint32_t nameHash(const char* s) {
    uint32_t h = 0;
    for (; *s != 0; ++s)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*s)));
    return h + (h >> 5);
}

void put32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
void put64(Bytes& b, size_t at, uint64_t v) {
    std::memcpy(b.data() + at, &v, 8);
}

// Appends a chunk header; answers the payload's offset.
size_t chunk(Bytes& b, const char tag[4], uint32_t size, uint16_t alignment) {
    while (b.size() % 4 != 0)
        b.push_back(0);
    const size_t at = b.size();
    b.resize(at + 12, 0);
    std::memcpy(b.data() + at, tag, 4);
    put32(b, at + 4, size);
    std::memcpy(b.data() + at + 10, &alignment, 2);
    size_t payload = at + 12;
    while (payload % alignment != 0)
        ++payload;
    b.resize(payload + size, 0);
    return payload;
}

// The points of one row: the fixed first rows, then a golden-angle spiral over the sphere.
std::vector<float> rowPoints(int n) {
    static const float row2[] = {0.975795f, -0.023205f, 0.217454f, 0.550744f, -0.714038f, -0.432240f};
    static const float row3[] = {-0.198048f, 0.721093f, -0.663930f, 0.645908f, -0.727871f, -0.230231f,
                                 -0.447828f, 0.006775f,  0.894094f};
    static const float row4[] = {0.676976f,  0.235577f, 0.697285f, -0.030787f, 0.597098f, -0.801577f,
                                 -0.894481f, 0.075740f, 0.440643f, 0.248293f,  -0.908415f, -0.336351f};
    if (n < 2) return {0.0f, 0.0f, 0.0f};
    if (n == 2) return {std::begin(row2), std::end(row2)};
    if (n == 3) return {std::begin(row3), std::end(row3)};
    if (n == 4) return {std::begin(row4), std::end(row4)};
    std::vector<float> p;
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double y = 1.0 - (2.0 * i + 1.0) / n;
        const double r = std::sqrt(1.0 - y * y);
        const double a = golden * i + 0.37 * n; // a per-row twist keeps rows from lining up
        p.push_back(static_cast<float>(r * std::cos(a)));
        p.push_back(static_cast<float>(y));
        p.push_back(static_cast<float>(r * std::sin(a)));
    }
    return p;
}

Bytes buildContainer() {
    Bytes b;
    chunk(b, "KSBN", 0, 4);
    std::vector<std::string> names;
    for (int i = 0; i < Rows; ++i)
        names.push_back("s_Sphere64_" + std::to_string(i));
    names.push_back("s_SphereTbl");

    std::vector<size_t> symbols;
    for (size_t i = 0; i < names.size(); ++i)
        symbols.push_back(chunk(b, "SYM\0", 24, 8));

    std::vector<uint32_t> relocations;
    std::vector<size_t> rowData(Rows);
    std::vector<uint32_t> rowCount(Rows);
    size_t pointBytes = 0;
    for (int n = 0; n < Rows; ++n)
        pointBytes += rowPoints(n).size() * 4;
    size_t at = chunk(b, "DATA", static_cast<uint32_t>(pointBytes), 4);
    for (int n = 0; n < Rows; ++n) {
        const std::vector<float> p = rowPoints(n);
        rowData[n] = at;
        rowCount[n] = static_cast<uint32_t>(p.size() / 3);
        std::memcpy(b.data() + at, p.data(), p.size() * 4);
        at += p.size() * 4;
    }
    const size_t table = chunk(b, "DATA", Rows * 16, 8);
    for (int n = 0; n < Rows; ++n) {
        put64(b, table + 16 * n, rowData[n]);
        put32(b, table + 16 * n + 8, rowCount[n]);
        relocations.push_back(static_cast<uint32_t>(table + 16 * n));
    }
    size_t nameBytes = 0;
    for (const std::string& s : names)
        nameBytes += s.size() + 1;
    at = chunk(b, "DATA", static_cast<uint32_t>(nameBytes), 4);
    for (size_t i = 0; i < names.size(); ++i) {
        std::memcpy(b.data() + at, names[i].c_str(), names[i].size() + 1);
        const size_t sym = symbols[i];
        const bool isTable = i == names.size() - 1;
        put64(b, sym, isTable ? table : rowData[i]);
        put64(b, sym + 8, at);
        put32(b, sym + 16, nameHash(names[i].c_str()));
        put32(b, sym + 20, isTable ? Rows * 16 : rowCount[i] * 12);
        relocations.push_back(static_cast<uint32_t>(sym));
        relocations.push_back(static_cast<uint32_t>(sym + 8));
        at += names[i].size() + 1;
    }
    const size_t pof = chunk(b, "POF0", static_cast<uint32_t>(4 + 4 * relocations.size()), 4);
    put32(b, pof, static_cast<uint32_t>(relocations.size() + 1));
    for (size_t i = 0; i < relocations.size(); ++i)
        put32(b, pof + 4 + 4 * i, relocations[i]);
    // The container has its fixed size: a reserved data chunk takes up what the tables leave.
    const size_t used = (b.size() + 3) / 4 * 4 + 12 + 12;
    if (used > ContainerSize) return {};
    chunk(b, "DATA", static_cast<uint32_t>(ContainerSize - used), 4);
    chunk(b, "\0\0\0\0", 0, 4);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    const Bytes b = buildContainer();
    if (b.size() != ContainerSize) {
        std::fprintf(stderr, "built-in tables: container of %zu bytes, want %zu\n", b.size(), ContainerSize);
        return 1;
    }
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated by kivo-ksbn; do not edit.\n#include \"ks/efx/BuiltinTables.h\"\n\n"
                    "namespace ks::efx {\n\nalignas(16) const u8 BuiltinTableContainer[BuiltinTableContainerSize] = {");
    for (size_t i = 0; i < b.size(); ++i)
        std::fprintf(f, "%s%u,", i % 24 == 0 ? "\n    " : "", b[i]);
    std::fprintf(f, "\n};\n\n} // namespace ks::efx\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
