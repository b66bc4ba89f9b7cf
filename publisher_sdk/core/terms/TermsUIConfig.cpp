/*
 * Builds the default look of the age screen from fixed colours and from PNG files that the bundle
 * locates. Picture turns each file into an image, or into a nine-patch when a cap is given.
 * Members that are not assigned stay empty, among them the disabled accept button's colour and
 * picture.
 */
#include "publisher_sdk/core/terms/TermsUIConfig.h"

#include "publisher_sdk/core/terms/TermsBundle.h"

namespace {

// The picture of the bundle, stretchable with the given caps (none: as it is).
std::shared_ptr<Image> Picture(const TermsBundle& bundle, const char* name, float width, float height)
{
    std::shared_ptr<Image> image = Image::FromPngFile(bundle.ImagePath(name));
    // A file that yields no image returns null before the nine-patch step; caps of 0 and 0, as for
    // the thumb, return the image untouched.
    if (!image || (width == 0.0f && height == 0.0f))
        return image;
    return NinePatchImageFromImage(image, width, height);
}

}  // namespace

TermsUIConfig TermsUIConfig::InitWithDefaultConfig(const TermsBundle& bundle)
{
    TermsUIConfig config;
    config.labelColor = Color::White(1.0f);
    config.acceptButtonTextColor = Color::White(1.0f);
    config.declineButtonTextColor = Color::White(1.0f);
    config.ageEditTextColor = Color::Rgba(17.0f / 255, 17.0f / 255, 17.0f / 255);
    config.textOutlineColor = Color::White(1.0f / 3.0f);  // the platform's dark grey
    config.acceptButtonBackgroundImage = Picture(bundle, "button_bg_accept", 31, 0);
    config.declineButtonBackgroundImage = Picture(bundle, "button_bg_decline", 31, 0);
    config.ageEditTextBackgroundImage = Picture(bundle, "input_box", 27, 17);
    config.backgroundImage = Picture(bundle, "background", 21, 100);
    config.seekBarThumbImage = Picture(bundle, "seekthumb", 0, 0);
    config.seekBarProgressMinimumImage = Picture(bundle, "white_track", 12, 0);
    config.seekBarProgressMaximumImage = Picture(bundle, "white_track", 12, 0);
    return config;
}
