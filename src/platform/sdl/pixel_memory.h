#pragma once

namespace zarnavo::platform::sdl {

// SDL's blocks of a large page or more (the pixels of the atlas, the background, the window's
// surface and its biggest textures) get memory mapped for them and backed by 2 MB pages where the
// system allows it. A fresh 4 KB page costs a fault on first touch, and the first frame touches
// thousands of them; a large page costs one fault for 512. Smaller blocks, and the large ones when
// no mapping can be had, go to SDL's own allocator as before. Called once at start, before SDL
// allocates; later calls do nothing. A no-op where there are no large pages to be had.
void UseLargePagesForPixels();

}  // namespace zarnavo::platform::sdl
