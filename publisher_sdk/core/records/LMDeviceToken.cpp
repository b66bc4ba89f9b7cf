/*
 * Builds the token record in its constructor, which alone decides whether there is a post body.
 */
#include "LMDeviceToken.h"

LMDeviceToken::LMDeviceToken(const std::optional<std::string>& deviceToken)
{
    SetDataType(DATATYPE_TOKEN);
    if (deviceToken) {
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        text.reserve(deviceToken->size() * 2);
        for (const char byte : *deviceToken) {
            text += kDigits[(static_cast<unsigned char>(byte) >> 4) & 0x0F];
            text += kDigits[static_cast<unsigned char>(byte) & 0x0F];
        }
        // An empty token still sets a body, of empty text; only nothing skips this.
        SetPostData(std::move(text));
    }
    SetDoNotCacheOverride(true);
}
