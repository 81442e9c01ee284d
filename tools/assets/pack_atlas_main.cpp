#include "assets/atlas_packer.h"

#include <iostream>
#include <string>
#include <string_view>

// zarnavo-pack-atlas LIST RENDERED_DIR OUTPUT_STEM: packs the sprites named in LIST, rendered as
// RENDERED_DIR/<name>.png, into OUTPUT_STEM.png and OUTPUT_STEM.atlas. The build runs it.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: zarnavo-pack-atlas LIST RENDERED_DIR OUTPUT_STEM\n";
        return 2;
    }
    std::string error;
    if (!zarnavo::assets::BuildAtlas(argv[1], argv[2], argv[3], error)) {
        std::cerr << "zarnavo-pack-atlas: " << error << '\n';
        return 1;
    }
    return 0;
}
