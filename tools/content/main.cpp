// kivo-content SRC OUT: builds the game's content directory OUT from the sources in SRC.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "content/ContentBuilder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kivo-content SRC OUT\n");
        return 2;
    }
    try {
        std::vector<std::string> notes;
        kivo::content::BuildContent(argv[1], argv[2], &notes);
        for (const std::string& note : notes)
            std::printf("%s\n", note.c_str());
    } catch (const kivo::content::BuildError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivo-content: %s\n", e.what());
        return 1;
    }
    return 0;
}
