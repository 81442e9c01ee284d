#include "assets/png_image.h"

#include <iostream>
#include <string>

// zarnavo-fast-png INPUT OUTPUT: writes the PNG INPUT again as OUTPUT in the layout that decodes
// fastest at start (see WriteFastPng). The build runs it on the pictures rsvg-convert renders.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zarnavo-fast-png INPUT OUTPUT\n";
        return 2;
    }
    zarnavo::assets::Image image;
    std::string error;
    if (!zarnavo::assets::ReadPng(argv[1], image, error) || !zarnavo::assets::WriteFastPng(argv[2], image, error)) {
        std::cerr << "zarnavo-fast-png: " << error << '\n';
        return 1;
    }
    return 0;
}
