#include "assets/synth.h"

#include <iostream>
#include <string>

// zarnavo-synth OUTPUT_DIR: writes the game's sounds as OUTPUT_DIR/<name>.wav. The build runs it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: zarnavo-synth OUTPUT_DIR\n";
        return 2;
    }
    std::string error;
    if (!zarnavo::assets::WriteAllSounds(argv[1], error)) {
        std::cerr << "zarnavo-synth: " << error << '\n';
        return 1;
    }
    return 0;
}
