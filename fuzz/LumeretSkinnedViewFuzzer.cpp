// A page element of the social host drawn with a skin of a theme fetched
// from an address (both outside input): the skinned view made, updated,
// drawn into the view layer's picture and touched where the input says.
//
// Input: four bytes, a touch's x and y (points) and the form model's flags,
// then JSON {"element": {...}, "skin": {...}} (anything else is taken as the
// element with an empty skin).
//
// Image sources that would be downloaded are blanked (the fetch queue is
// not part of this target).
//
// Oracles: drawing and touching never fail; the form model stays an object;
// a switch element's value stays 0 or 1 after a touch.

#include "common/FuzzSupport.h"

#include "publisher_sdk/screens/LMSkinnedView.h"

#include "platform/views/ViewLayer.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InputCursor cursor(data, size);
    const float x = float(cursor.TakeByte()) * 1.25f;
    const float y = float(cursor.TakeByte()) * 0.5f;
    const uint8_t flags = cursor.TakeByte();
    cursor.TakeByte();
    size_t length = 0;
    const uint8_t* rest = cursor.Rest(length);
    nlohmann::json input = nlohmann::json::parse(rest, rest + length, nullptr, false);
    if (input.is_discarded())
        return 0;
    nlohmann::json element = input.is_object() && input.contains("element") ? input["element"] : input;
    nlohmann::json skin = input.is_object() && input.contains("skin") ? input["skin"] : nlohmann::json::object();

    // Downloads are the fetch queue's (fuzzed on their own): image sources
    // that would be fetched from an address are left blank.
    if (element.is_object() && skin.is_object() && skin.contains("items") && skin["items"].is_array())
        for (const nlohmann::json& item : skin["items"])
            if (item.is_object() && item.contains("id") && item["id"].is_string()) {
                const std::string id = item["id"].get<std::string>();
                if (element.contains(id) && element[id].is_string() &&
                    element[id].get<std::string>().find("theme://") == std::string::npos)
                    element[id] = "blank";
            }

    auto form = std::make_shared<nlohmann::json>(nlohmann::json::object());
    ViewLayer layer(160, 120, 0.5f);
    auto view = std::make_shared<LMSkinnedView>(std::make_shared<nlohmann::json>(element), skin, Rect{0, 0, 320, 240},
                                                (flags & 1) ? form : nullptr, false);
    view->SetBadgesEnabled((flags & 2) != 0);
    view->SetShouldHighlightOnTouch((flags & 4) != 0);
    layer.Root().AddSubview(view);
    layer.Render();
    layer.TouchBegan(x / 320.0f, y / 120.0f, 1);
    layer.TouchEnded(x / 320.0f, y / 120.0f, 1);
    view->SetHighlighted(true);
    view->UpdateWithUIElement(std::make_shared<nlohmann::json>(element), form, true);
    layer.SetNeedsDisplay();
    layer.Render();
    FUZZ_CHECK(form->is_object());
    const std::string type = element.is_object() && element.contains("type") && element["type"].is_string()
                                 ? element["type"].get<std::string>()
                                 : std::string();
    if (type == "form_switch" && !element.contains("formdefault")) {
        const nlohmann::json value = view->ModelData();
        FUZZ_CHECK(value.is_null() || value == 0 || value == 1);
    }
    view->RemoveFromSuperview();
    return 0;
}
