#pragma once
// LMImageData: the record of one image (data type 3, "image"): the social
// host's ".img" files ("advert_global.img") or any image URL a page names.
// It is fetched like every record and decodes its answer (PNG or WebP) into
// the record's image.
//
// Main thread.

#include "LMAbstractServerData.h"

#include <memory>
#include <string>

class LMImageData : public LMAbstractServerData {
public:
    explicit LMImageData(std::string url = std::string());

    // Decodes the fetched bytes when an answer is there; the image stays as
    // it was when they are no picture.
    void ConvertToImageDataIfAble() { ConvertReceivedDataToImage(); }
    // The image, decoded first when there is none yet; null when the answer is no picture.
    std::shared_ptr<LMImage> ImageDataAsUIImage();
};
