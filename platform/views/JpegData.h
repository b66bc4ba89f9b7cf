#pragma once
// JPEG data of an image ("UIImageJPEGRepresentation"): a baseline JFIF file,
// 8-bit YCbCr without subsampling, the standard quantisation tables scaled by
// the compression quality (0 smallest .. 1 best) and the standard Huffman
// tables. Transparent pixels are taken as over black (JPEG has no alpha).
//
// Any thread (the image is read only).

#include <string>

class Image;

// Empty for an image without pixels.
std::string JpegDataOfImage(const Image& image, float quality);
