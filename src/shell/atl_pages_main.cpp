// atl_pages: writes atl's man page or its bash completion, made from the action table, at
// build time.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "shell/atl_actions.h"

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "man") && std::strcmp(argv[1], "completion"))) {
        std::fprintf(stderr, "Usage: atl_pages man|completion FILE\n");
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << (std::strcmp(argv[1], "man") ? tarkel::atlBashCompletion() : tarkel::atlManPage());
    out.close();
    if (!out) {
        std::fprintf(stderr, "atl_pages: unable to write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
