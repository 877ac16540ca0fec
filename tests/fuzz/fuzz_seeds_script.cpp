// Writes the event-script seeds: <dir>/script, images assembled from small listings.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "writers/ScriptImageWriter.h"

using namespace kivo::tools;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_script DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "script";
    std::filesystem::create_directories(dir);
    const char* listings[][2] = {
        {"loop", "int k 3\nfloat f 1.5\nvardata 16\nvar x 1 s16 int 0\nvar a 1 u8 int 4 2 3\ninit x 1 0\n"
                 "thread t 0\nentry 0 go\ngo:\npush_int_const k\npush_float_const f\nadd\nstore_var x\n"
                 "push_imm 1\npush_imm 2\nload_var a\ncall 12\ndiscard\njump go\n"},
        {"threads", "version 10\nmain m\nmainstart 1\nlist all m:1 w:1\nobject 0 5 6\n"
                    "thread m 0\nstart -1 -1 -1 -1 -1 -1 1\nentry 0 a\nentry 1 b\na:\npush_imm 1\npush_imm 1\npush_imm "
                    "1\npost_wait_end\nreturn\n"
                    "b:\npush_imm 2\npost_list_signal all\npush_object_ref 0\npush_object_value 1\nreturn_restart\n"
                    "thread w 2\nentry 0 a\nentry 1 b\na:\nreturn\nb:\nyield1\npush_imm 0\npush_imm 0\npush_imm "
                    "3\nsignal\nreturn\n"},
    };
    for (const auto& [name, listing] : listings) {
        const ScriptAssembly a = assembleScript(listing);
        if (!a.ok) {
            std::fprintf(stderr, "fuzz_seeds_script: %s: %s\n", name, a.error.c_str());
            return 1;
        }
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(a.image.data()), static_cast<std::streamsize>(a.image.size()));
    }
    return 0;
}
