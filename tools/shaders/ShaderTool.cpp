#include "shaders/ShaderTool.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>
#include <vector>

#include "ks/gfx/ShaderProgramFile.h"

extern char** environ;

namespace kivo::tools {

namespace {

using File = ks::gfx::ShaderProgramFile;

constexpr const char* kStageSuffix[3] = {"vert", "geom", "frag"};
// The stage bits of glslang's reflection.
constexpr u32 kReflectionStageBit[3] = {1, 8, 16};

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ShaderToolError(path + ": cannot be read");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the validator without a shell; its combined output and exit status.
int runValidator(const std::vector<std::string>& args, std::string* output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw ShaderToolError("cannot make a pipe for glslangValidator");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, KIVO_GLSLANG_VALIDATOR, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        throw ShaderToolError(std::string("cannot run ") + KIVO_GLSLANG_VALIDATOR);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output->append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The validator's own limits, but as many texture units as the device's texture slots: the
// geometry buffer's and the colour table's fixed units lie above its default of 80. Written once
// a process from the validator's full default list (a partial list zeroes the rest).
class ValidatorLimits {
public:
    ValidatorLimits() {
        std::string defaults;
        if (runValidator({KIVO_GLSLANG_VALIDATOR, "-c"}, &defaults) != 0)
            throw ShaderToolError("glslangValidator -c gave no limits");
        const std::string key = "MaxCombinedTextureImageUnits ";
        const std::size_t at = defaults.find(key);
        if (at == std::string::npos) throw ShaderToolError("glslangValidator -c names no MaxCombinedTextureImageUnits");
        const std::size_t end = defaults.find('\n', at);
        defaults.replace(at, end - at, key + std::to_string(kTextureUnits));
        std::string name = (std::filesystem::temp_directory_path() / "kivo-shader-limits-XXXXXX.conf").string();
        std::vector<char> pattern(name.begin(), name.end());
        pattern.push_back(0);
        const int fd = mkstemps(pattern.data(), 5);
        if (fd < 0) throw ShaderToolError("cannot write the validator's limits");
        const bool written = write(fd, defaults.data(), defaults.size()) == static_cast<ssize_t>(defaults.size());
        close(fd);
        path_ = pattern.data();
        if (!written) throw ShaderToolError("cannot write the validator's limits");
    }
    ~ValidatorLimits() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    // The device's texture slots (92), rounded up.
    static constexpr u32 kTextureUnits = 96;
    std::string path_;
};

const std::string& validatorLimits() {
    static const ValidatorLimits limits;
    return limits.path();
}

struct ReflectedLine {
    std::string name;
    std::map<std::string, std::string> fields;
    i32 integer(const std::string& key, i32 fallback) const {
        auto it = fields.find(key);
        return it == fields.end() ? fallback : static_cast<i32>(std::stol(it->second, nullptr, 10));
    }
    u32 hex(const std::string& key) const {
        auto it = fields.find(key);
        return it == fields.end() ? 0 : static_cast<u32>(std::stoul(it->second, nullptr, 16));
    }
};

// "name: key value, key value, ..." per line, grouped by the report's section titles.
std::map<std::string, std::vector<ReflectedLine>> parseReport(const std::string& report) {
    std::map<std::string, std::vector<ReflectedLine>> sections;
    std::istringstream in(report);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.size() > 12 && line.compare(line.size() - 12, 12, " reflection:") == 0) {
            section = line.substr(0, line.size() - 12);
            continue;
        }
        const std::size_t colon = line.find(": ");
        if (section.empty() || colon == std::string::npos) continue;
        ReflectedLine r;
        r.name = line.substr(0, colon);
        std::istringstream fields(line.substr(colon + 2));
        std::string field;
        while (std::getline(fields, field, ',')) {
            std::istringstream kv(field);
            std::string key, value;
            kv >> key >> value;
            if (!key.empty()) r.fields[key] = value;
        }
        sections[section].push_back(r);
    }
    return sections;
}

} // namespace

u8 shaderStageFromName(const std::string& name) {
    if (name == "vertex") return File::Vertex;
    if (name == "geometry") return File::Geometry;
    if (name == "fragment") return File::Fragment;
    throw ShaderToolError("unknown shader stage \"" + name + "\"");
}

u32 shaderTypeNumber(u32 gl, bool* texture) {
    *texture = false;
    switch (gl) {
    case 0x1404:
        return 0; // int
    case 0x8B53:
        return 1;
    case 0x8B54:
        return 2;
    case 0x8B55:
        return 3;
    case 0x1405:
        return 4; // unsigned int
    case 0x8DC6:
        return 5;
    case 0x8DC7:
        return 6;
    case 0x8DC8:
        return 7;
    case 0x8B56:
        return 24; // bool
    case 0x8B57:
        return 25;
    case 0x8B58:
        return 26;
    case 0x8B59:
        return 27;
    case 0x1406:
        return 36; // float
    case 0x8B50:
        return 37;
    case 0x8B51:
        return 38;
    case 0x8B52:
        return 39;
    case 0x8B5A:
        return 48; // mat2
    case 0x8B5B:
        return 49;
    case 0x8B5C:
        return 50;
    case 0x8B65:
        return 51; // mat2x3
    case 0x8B66:
        return 52;
    case 0x8B67:
        return 53;
    case 0x8B68:
        return 54;
    case 0x8B69:
        return 55;
    case 0x8B6A:
        return 56;
    // Samplers: 1D, 2D, 3D, cube, 2D shadow, 2D array, cube array, usampler2D, isampler2D.
    case 0x8B5D:
    case 0x8B5E:
    case 0x8B5F:
    case 0x8B60:
    case 0x8B62:
    case 0x8DC1:
    case 0x900C:
    case 0x8DD2:
    case 0x8DCA:
        *texture = true;
        return File::TextureType;
    }
    std::ostringstream s;
    s << "GL type 0x" << std::hex << gl << " has no reflection type number";
    throw ShaderToolError(s.str());
}

ShpProgram reflectShaderStage(const std::string& report, const std::string& source, u8 stage,
                              const std::string& label) {
    ShpProgram p;
    p.stage = stage;
    p.source = source;
    const u32 si = stage == File::Vertex ? 0 : stage == File::Fragment ? 1 : 2;
    const u32 stageBit = kReflectionStageBit[stage];
    auto sections = parseReport(report);
    for (const ReflectedLine& r : sections["Uniform block"]) {
        ShpBlock b;
        b.name = r.name;
        b.size = r.integer("size", 0);
        b.bindings[si] = r.integer("binding", -1);
        if (b.bindings[si] < 0) throw ShaderToolError(label + ": uniform block \"" + r.name + "\" has no binding");
        if ((static_cast<u32>(r.integer("stages", 0)) & stageBit) != 0) b.stageWords[si] = File::StageUsedBit;
        p.blocks.push_back(b);
    }
    for (const ReflectedLine& r : sections["Buffer block"]) {
        ShpBlock b;
        b.name = r.name;
        b.size = r.integer("size", 0);
        b.bindings[si] = r.integer("binding", -1);
        if (b.bindings[si] < 0) throw ShaderToolError(label + ": storage block \"" + r.name + "\" has no binding");
        if ((static_cast<u32>(r.integer("stages", 0)) & stageBit) != 0) b.stageWords[si] = File::StageUsedBit;
        p.storage.push_back(b);
    }
    for (const ReflectedLine& r : sections["Uniform"]) {
        ShpUniform u;
        u.name = r.name;
        bool texture = false;
        u.type = shaderTypeNumber(r.hex("type"), &texture);
        u.arraySize = r.integer("size", 1);
        u.arrayStride = r.integer("arrayStride", 0);
        if (texture) {
            u.kind = 1;
            u.bindings[si] = r.integer("binding", -1);
            if (u.bindings[si] < 0) throw ShaderToolError(label + ": texture \"" + r.name + "\" has no binding");
            u.flags = 1;
        } else {
            u.blockIndex = r.integer("index", -1);
            u.offset = r.integer("offset", -1);
            if (u.blockIndex < 0 || u.offset < 0)
                throw ShaderToolError(label + ": uniform \"" + r.name + "\" is outside a uniform block");
        }
        p.uniforms.push_back(u);
    }
    // "#pragma initial <member> <number>...": the block member's value until something sets it
    // (GLSL has no initialisers inside blocks; compilers pass unknown pragmas by).
    static const std::regex initial(R"(^[ \t]*#[ \t]*pragma[ \t]+initial[ \t]+(\w+)((?:[ \t]+[-+0-9.eE]+)+)[ \t]*$)");
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("pragma") == std::string::npos || line.find("initial") == std::string::npos) continue;
        std::smatch m;
        if (!std::regex_match(line, m, initial)) throw ShaderToolError(label + ": \"" + line + "\" is no initial value");
        auto it = std::find_if(p.uniforms.begin(), p.uniforms.end(),
                               [&](const ShpUniform& u) { return u.kind == 0 && u.name == m[1].str(); });
        if (it == p.uniforms.end())
            throw ShaderToolError(label + ": initial value for \"" + m[1].str() + "\", which is no block member here");
        std::istringstream numbers(m[2].str());
        std::vector<u8> bytes;
        for (std::string n; numbers >> n;) {
            float f = 0.0f;
            try {
                f = std::stof(n);
            } catch (const std::exception&) {
                throw ShaderToolError(label + ": \"" + n + "\" in an initial value is no number");
            }
            u32 bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            for (int k = 0; k < 4; ++k)
                bytes.push_back(static_cast<u8>(bits >> (8 * k)));
        }
        if (bytes.size() > File::InitialValueSize)
            throw ShaderToolError(label + ": initial value for \"" + m[1].str() + "\" longer than 64 bytes");
        it->initial = std::move(bytes);
    }
    if (stage == File::Vertex) {
        // glslang reports no input locations: they come from the source's layout qualifiers.
        std::map<std::string, i32> locations;
        static const std::regex declared(R"(layout\s*\(\s*location\s*=\s*(\d+)\s*\)\s*in\s+\w+\s+(\w+))");
        for (auto it = std::sregex_iterator(source.begin(), source.end(), declared); it != std::sregex_iterator(); ++it)
            locations[(*it)[2].str()] = std::stoi((*it)[1].str());
        for (const ReflectedLine& r : sections["Pipeline input"]) {
            if (r.name.rfind("gl_", 0) == 0) continue;
            auto at = locations.find(r.name);
            if (at == locations.end()) throw ShaderToolError(label + ": input \"" + r.name + "\" has no location");
            bool texture = false;
            p.inputs.push_back(ShpInput{r.name, at->second, shaderTypeNumber(r.hex("type"), &texture)});
        }
    }
    return p;
}

std::string withDefines(const std::string& source, const std::vector<std::string>& defines) {
    if (defines.empty()) return source;
    const std::size_t eol = source.find('\n');
    if (source.rfind("#version", 0) != 0 || eol == std::string::npos)
        throw ShaderToolError("a source with defines must start with its #version line");
    std::string out = source.substr(0, eol + 1);
    for (const std::string& d : defines)
        out += "#define " + d + " 1\n";
    out += "#line 2\n";
    out += source.substr(eol + 1);
    return out;
}

namespace {

// Validation is the slow part of building content (one validator process per stage), and the
// tests build the same stages over and over; with KIVO_SHADER_CACHE naming a directory, a
// stage's report is kept there. An entry holds its whole input, so a hash collision or a
// damaged entry is a miss, never a wrong report.
std::string validatorCacheInput(const std::string& source, u8 stage, bool allBlockMembers) {
    std::string key = KIVO_GLSLANG_VALIDATOR;
    key += '\n';
    key += kStageSuffix[stage];
    key += allBlockMembers ? " all" : " used";
    key += " separate-buffers\n";
    key += source;
    return key;
}

std::filesystem::path validatorCachePath(const std::string& input) {
    const char* dir = std::getenv("KIVO_SHADER_CACHE");
    if (dir == nullptr || *dir == 0) return {};
    u64 h = 0xcbf29ce484222325ull; // FNV-1a
    for (unsigned char c : input)
        h = (h ^ c) * 0x100000001b3ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.txt", static_cast<unsigned long long>(h));
    return std::filesystem::path(dir) / name;
}

// Entry: "<input size>\n<input><report>".
bool readCachedReport(const std::filesystem::path& path, const std::string& input, std::string* report) {
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    const std::string entry = s.str();
    const std::size_t eol = entry.find('\n');
    if (eol == std::string::npos) return false;
    if (entry.compare(0, eol, std::to_string(input.size())) != 0) return false;
    if (entry.compare(eol + 1, input.size(), input) != 0) return false;
    *report = entry.substr(eol + 1 + input.size());
    return true;
}

// Written to a temporary name and renamed, so parallel test processes never see half an entry.
void writeCachedReport(const std::filesystem::path& path, const std::string& input, const std::string& report) {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    static std::atomic<u32> serial{0};
    const std::string temp = path.string() + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << input.size() << '\n' << input << report;
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

} // namespace

ShpProgram compileShaderSource(const std::string& source, u8 stage, const std::string& label, bool allBlockMembers) {
    if (stage > File::Fragment) throw ShaderToolError(label + ": unknown stage");
    const std::string cacheInput = validatorCacheInput(source, stage, allBlockMembers);
    const std::filesystem::path cachePath = validatorCachePath(cacheInput);
    if (std::string cached; readCachedReport(cachePath, cacheInput, &cached))
        return reflectShaderStage(cached, source, stage, label);
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    std::string name = (dir / ("kivo-shader-XXXXXX")).string();
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back(0);
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw ShaderToolError(label + ": cannot write a temporary file");
    const std::string temp(pattern.data());
    const bool written = write(fd, source.data(), source.size()) == static_cast<ssize_t>(source.size());
    close(fd);
    std::string output;
    int status = -1;
    if (written) {
        try {
            // Storage blocks are reported apart from uniform blocks.
            std::vector<std::string> args = {KIVO_GLSLANG_VALIDATOR, "-l", "-q", "--reflect-separate-buffers"};
            if (allBlockMembers) args.push_back("--reflect-all-block-variables");
            args.insert(args.end(), {validatorLimits(), "-S", kStageSuffix[stage], temp});
            status = runValidator(args, &output);
        } catch (...) {
            std::filesystem::remove(temp);
            throw;
        }
    }
    std::filesystem::remove(temp);
    if (!written) throw ShaderToolError(label + ": cannot write a temporary file");
    if (status != 0) {
        // The validator names the temporary file; name the source instead.
        for (std::size_t at; (at = output.find(temp)) != std::string::npos;)
            output.replace(at, temp.size(), label);
        throw ShaderToolError(label + " does not validate:\n" + output);
    }
    ShpProgram program = reflectShaderStage(output, source, stage, label);
    writeCachedReport(cachePath, cacheInput, output);
    return program;
}

ShpProgram compileShaderStage(const std::string& path, u8 stage) {
    return compileShaderSource(readText(path), stage, path);
}

namespace {

// The options after a program line's source file: "define <NAME>"... and "all-block-members".
void readProgramOptions(const std::vector<std::string>& w, std::size_t first, const std::string& where,
                        std::vector<std::string>* defines, bool* allBlockMembers) {
    for (std::size_t i = first; i < w.size(); ++i) {
        if (w[i] == "all-block-members")
            *allBlockMembers = true;
        else if (w[i] == "define" && i + 1 < w.size() && std::regex_match(w[i + 1], std::regex("[A-Za-z_]\\w*")))
            defines->push_back(w[++i]);
        else
            throw ShaderToolError(where + ": \"" + w[i] + "\" is neither \"define <NAME>\" nor \"all-block-members\"");
    }
}

} // namespace

std::vector<u32> variantKeysOf(u32 mask) {
    // Every subset, from 0 up: s = (s - mask) & mask steps through them in increasing order.
    std::vector<u32> keys{0};
    for (u32 s = (0u - mask) & mask; s != 0; s = (s - mask) & mask)
        keys.push_back(s);
    return keys;
}

std::vector<ShaderArchiveSpec> readShaderGroups(const std::string& listPath, const std::string& onlyGroup) {
    std::istringstream in(readText(listPath));
    const std::filesystem::path dir = std::filesystem::path(listPath).parent_path();
    std::vector<ShaderArchiveSpec> groups;
    struct Job {
        std::size_t group, program;
        std::string source, label;
        u8 stage;
        bool allBlockMembers;
    };
    std::vector<Job> jobs;
    std::string line;
    bool skipping = false;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = listPath + ":" + std::to_string(number);
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty()) continue;
        if (w[0] == "group") {
            if (w.size() < 2 || w.size() % 2 != 0) throw ShaderToolError(where + ": group <name> [flag N] [value N]");
            ShaderArchiveSpec g;
            g.groupName = w[1];
            if (g.groupName.size() > 255) throw ShaderToolError(where + ": group name longer than 255 bytes");
            for (std::size_t i = 2; i + 1 < w.size(); i += 2) {
                char* end = nullptr;
                const unsigned long v = std::strtoul(w[i + 1].c_str(), &end, 0);
                if (end == nullptr || *end != 0)
                    throw ShaderToolError(where + ": \"" + w[i + 1] + "\" is not a number");
                if (w[i] == "flag" && v <= 255)
                    g.flag = static_cast<u8>(v);
                else if (w[i] == "value" && v <= 0xFFFFFFFFul)
                    g.value = static_cast<u32>(v);
                else
                    throw ShaderToolError(where + ": unknown or out-of-range \"" + w[i] + "\"");
            }
            // One name may have a group per stage (the flag byte), never two of one stage.
            for (const ShaderArchiveSpec& other : groups)
                if (other.groupName == g.groupName && other.flag == g.flag)
                    throw ShaderToolError(where + ": group \"" + g.groupName + "\" twice");
            skipping = !onlyGroup.empty() && g.groupName != onlyGroup;
            if (!skipping) groups.push_back(g);
            continue;
        }
        if (skipping) continue;
        if (groups.empty()) throw ShaderToolError(where + ": a program before any group");
        if (w[0] == "variants") {
            // One program per subset of the group's variant mask, each built with
            // KEY_BIT_<n> defined for the bits of its key.
            if (w.size() < 4)
                throw ShaderToolError(where + ": variants <stage> <program prefix> <source file> [define <NAME>]... "
                                              "[all-block-members]");
            std::vector<std::string> fixed;
            bool allMembers = false;
            readProgramOptions(w, 4, where, &fixed, &allMembers);
            ShaderArchiveSpec& g = groups.back();
            if (!g.programs.empty() && g.keys.empty())
                throw ShaderToolError(where + ": variants after plain programs");
            u8 stage = 0;
            try {
                stage = shaderStageFromName(w[1]);
            } catch (const ShaderToolError& e) {
                throw ShaderToolError(where + ": " + e.what());
            }
            const std::string path = (dir / w[3]).string();
            std::string text;
            try {
                text = readText(path);
            } catch (const ShaderToolError& e) {
                throw ShaderToolError(where + ": " + path + ": " + e.what());
            }
            for (const u32 key : variantKeysOf(g.value)) {
                std::vector<std::string> defines = fixed;
                for (u32 bit = 0; bit < 32; ++bit)
                    if ((key >> bit & 1u) != 0) defines.push_back("KEY_BIT_" + std::to_string(bit));
                char name[32];
                std::snprintf(name, sizeof name, "_%06x", key);
                g.programs.emplace_back(w[2] + name, ShpProgram{});
                g.keys.push_back(key);
                jobs.push_back({groups.size() - 1, g.programs.size() - 1, withDefines(text, defines),
                                path + " key " + (name + 1), stage, allMembers});
            }
            continue;
        }
        if (!groups.back().keys.empty()) throw ShaderToolError(where + ": a plain program after variants");
        if (w.size() < 3) throw ShaderToolError(where + ": <stage> <program name> <source file> [define NAME]...");
        std::vector<std::string> defines;
        bool allBlockMembers = false;
        readProgramOptions(w, 3, where, &defines, &allBlockMembers);
        u8 stage = 0;
        try {
            stage = shaderStageFromName(w[0]);
        } catch (const ShaderToolError& e) {
            throw ShaderToolError(where + ": " + e.what());
        }
        const std::string path = (dir / w[2]).string();
        std::string source;
        try {
            source = withDefines(readText(path), defines);
        } catch (const ShaderToolError& e) {
            throw ShaderToolError(where + ": " + path + ": " + e.what());
        }
        std::string label = path;
        for (const std::string& d : defines)
            label += " " + d;
        groups.back().programs.emplace_back(w[1], ShpProgram{});
        jobs.push_back({groups.size() - 1, groups.back().programs.size() - 1, std::move(source), std::move(label), stage,
                        allBlockMembers});
    }
    // A stage that several groups share (the same text, stage and reflection) is validated
    // once; the validator runs a few stages at once; the first failure in list order is
    // reported.
    std::vector<std::size_t> unique, sameAs(jobs.size());
    std::map<std::tuple<std::string, u8, bool>, std::size_t> seen;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        auto [at, added] = seen.try_emplace({jobs[j].source, jobs[j].stage, jobs[j].allBlockMembers}, unique.size());
        if (added) unique.push_back(j);
        sameAs[j] = at->second;
    }
    std::vector<ShpProgram> compiled(unique.size());
    constexpr std::size_t kInFlight = 4;
    for (std::size_t first = 0; first < unique.size(); first += kInFlight) {
        std::vector<std::future<ShpProgram>> running;
        for (std::size_t u = first; u < unique.size() && u < first + kInFlight; ++u)
            running.push_back(std::async(std::launch::async, [&job = jobs[unique[u]]] {
                return compileShaderSource(job.source, job.stage, job.label, job.allBlockMembers);
            }));
        for (std::size_t k = 0; k < running.size(); ++k)
            compiled[first + k] = running[k].get();
    }
    for (std::size_t j = 0; j < jobs.size(); ++j)
        groups[jobs[j].group].programs[jobs[j].program].second = compiled[sameAs[j]];
    return groups;
}

} // namespace kivo::tools
