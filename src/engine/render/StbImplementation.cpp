// The one translation unit that compiles stb's PNG writer. Pictures are written from our own pixels only;
// decoding pictures is the picture decoder's (PictureDecoder.h).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
