#pragma once
// TermsUIConfig: the colours and pictures of the age screen. Every property
// is optional: Init leaves all absent (the layout's own look stays); the
// default configuration (InitWithDefaultConfig) has five colours and takes
// its pictures from the "images" folder of the gate's bundle, each made
// stretchable with its cap insets; a missing picture stays absent.
//
// Main thread.

#include "platform/views/Geometry.h"
#include "platform/views/Image.h"

#include <memory>
#include <optional>

class TermsBundle;

struct TermsUIConfig {
    // initWithDefaultConfig.
    static TermsUIConfig InitWithDefaultConfig(const TermsBundle& bundle);

    std::optional<Color> introTitleColor;
    std::optional<Color> introTextColor;
    std::optional<Color> labelColor;
    std::optional<Color> acceptButtonTextColor;
    std::optional<Color> acceptButtonDisabledTextColor;
    std::optional<Color> declineButtonTextColor;
    std::optional<Color> linkButtonTextColor;
    std::optional<Color> ageEditTextColor;
    std::optional<Color> textOutlineColor;
    std::shared_ptr<Image> acceptButtonBackgroundImage;
    std::shared_ptr<Image> acceptButtonDisabledBackgroundImage;
    std::shared_ptr<Image> declineButtonBackgroundImage;
    std::shared_ptr<Image> linkButtonBackgroundImage;
    std::shared_ptr<Image> ageEditTextBackgroundImage;
    std::shared_ptr<Image> backgroundImage;
    std::shared_ptr<Image> seekBarThumbImage;
    std::shared_ptr<Image> seekBarProgressMinimumImage;
    std::shared_ptr<Image> seekBarProgressMaximumImage;
};
