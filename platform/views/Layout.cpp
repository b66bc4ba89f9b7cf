/*
 * Builds a tree of views from a JSON text. LoadLayoutFile reads the file and hands its text to
 * ParseLayout, which checks the top level and lets Reader walk the view objects from the root
 * down. Read makes each view, sets what views have in common, leaves the rest to ReadKind and then
 * calls itself for the subviews. Named actions are gathered in a list on the way, not connected to
 * anything here. The first error stops the walk, and its text names the place in the document.
 */
#include "platform/views/Layout.h"

#include "platform/views/Button.h"
#include "platform/views/ImageView.h"
#include "platform/views/Label.h"
#include "platform/views/ScrollView.h"
#include "platform/views/Slider.h"
#include "platform/views/TextField.h"
#include "platform/views/WebView.h"

#include "platform/services/ServiceFiles.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr size_t kMaxLayoutBytes = 1024 * 1024;
// The root is at depth 0, so 33 levels pass; the limit bounds the recursion of Read.
constexpr int kMaxDepth = 32;

// State of one parse. classes and layout are borrowed, so a Reader must not outlive them. error is
// empty until the first failure, which ReadAlign relies on.
struct Reader {
    const LayoutClasses& classes;
    LoadedLayout& layout;
    std::string error;

    bool Fail(const std::string& where, const std::string& what)
    {
        error = where + ": " + what;
        return false;
    }

    // A missing key is no error: out keeps the default the caller put there. False means that the
    // key is there with another type, a JSON null included. Text and Flag work the same way.
    bool Number(const json& node, const char* key, const std::string& where, float& out)
    {
        const auto found = node.find(key);
        if (found == node.end())
            return true;
        if (!found->is_number())
            return Fail(where + "/" + key, "expected a number");
        out = found->get<float>();
        return true;
    }
    bool Text(const json& node, const char* key, const std::string& where, std::string& out, bool& given)
    {
        given = false;
        const auto found = node.find(key);
        if (found == node.end())
            return true;
        if (!found->is_string())
            return Fail(where + "/" + key, "expected a text");
        out = found->get<std::string>();
        given = true;
        return true;
    }
    bool Flag(const json& node, const char* key, const std::string& where, bool& out)
    {
        const auto found = node.find(key);
        if (found == node.end())
            return true;
        if (!found->is_boolean())
            return Fail(where + "/" + key, "expected true or false");
        out = found->get<bool>();
        return true;
    }
    // The list must have exactly count entries. On failure out may be partly filled, so callers
    // give up without using it.
    bool Numbers(const json& node, const char* key, const std::string& where, size_t count, float* out, bool& given)
    {
        given = false;
        const auto found = node.find(key);
        if (found == node.end())
            return true;
        if (!found->is_array() || found->size() != count)
            return Fail(where + "/" + key, "expected " + std::to_string(count) + " numbers");
        for (size_t i = 0; i < count; ++i) {
            if (!(*found)[i].is_number())
                return Fail(where + "/" + key, "expected " + std::to_string(count) + " numbers");
            out[i] = (*found)[i].get<float>();
        }
        given = true;
        return true;
    }
    bool ColorOf(const json& node, const char* key, const std::string& where, Color& out, bool& given)
    {
        float c[4] = {0, 0, 0, 1};
        if (!Numbers(node, key, where, 4, c, given))
            return false;
        if (given)
            out = Color::Rgba(c[0], c[1], c[2], c[3]);
        return true;
    }

    // The caller's classes come first, so one named "Label" replaces the built-in Label. Null
    // means an unknown name, and Read reports a null from the caller's factory the same way.
    std::shared_ptr<View> Make(const std::string& name, const Rect& frame)
    {
        const auto own = classes.find(name);
        if (own != classes.end())
            return own->second(frame);
        if (name == "View")
            return std::make_shared<View>(frame);
        if (name == "ImageView")
            return std::make_shared<ImageView>(frame);
        if (name == "Label")
            return std::make_shared<Label>(frame);
        if (name == "Button")
            return std::make_shared<Button>(frame);
        if (name == "Slider")
            return std::make_shared<Slider>(frame);
        if (name == "TextField")
            return std::make_shared<TextField>(frame);
        if (name == "ScrollView")
            return std::make_shared<ScrollView>(frame);
        if (name == "WebView")
            return std::make_shared<WebView>(frame);
        return nullptr;
    }

    // Returns null with error set on failure. A failed child fails its parent too, so one bad node
    // rejects the whole layout. where is the path for messages, such as /view/subviews/2.
    std::shared_ptr<View> Read(const json& node, const std::string& where, int depth)
    {
        if (depth > kMaxDepth) {
            Fail(where, "views nested too deeply");
            return nullptr;
        }
        if (!node.is_object()) {
            Fail(where, "expected a view object");
            return nullptr;
        }
        std::string className = "View";
        bool given = false;
        if (!Text(node, "class", where, className, given))
            return nullptr;
        float f[4] = {0, 0, 0, 0};
        if (!Numbers(node, "frame", where, 4, f, given))
            return nullptr;
        std::shared_ptr<View> view = Make(className, Rect{f[0], f[1], f[2], f[3]});
        if (!view) {
            Fail(where + "/class", "unknown view class '" + className + "'");
            return nullptr;
        }
        std::string text;
        if (!Text(node, "name", where, text, given))
            return nullptr;
        if (given)
            view->SetName(text);
        // Without the key the view keeps its own mask; an empty list sets the mask to 0.
        if (const auto mask = node.find("autoresizing"); mask != node.end()) {
            if (!mask->is_array())
                return Fail(where + "/autoresizing", "expected a list"), nullptr;
            unsigned bits = 0;
            for (const json& item : *mask) {
                const std::string word = item.is_string() ? item.get<std::string>() : std::string();
                if (word == "left")
                    bits |= View::AUTORESIZE_FLEXIBLE_LEFT_MARGIN;
                else if (word == "width")
                    bits |= View::AUTORESIZE_FLEXIBLE_WIDTH;
                else if (word == "right")
                    bits |= View::AUTORESIZE_FLEXIBLE_RIGHT_MARGIN;
                else if (word == "top")
                    bits |= View::AUTORESIZE_FLEXIBLE_TOP_MARGIN;
                else if (word == "height")
                    bits |= View::AUTORESIZE_FLEXIBLE_HEIGHT;
                else if (word == "bottom")
                    bits |= View::AUTORESIZE_FLEXIBLE_BOTTOM_MARGIN;
                else
                    return Fail(where + "/autoresizing", "unknown margin '" + word + "'"), nullptr;
            }
            view->SetAutoresizingMask(bits);
        }
        Color colour;
        if (!ColorOf(node, "background", where, colour, given))
            return nullptr;
        if (given)
            view->SetBackgroundColor(colour);
        bool flag = false;
        if (!Flag(node, "hidden", where, flag))
            return nullptr;
        // hidden, like alpha below, is set even when the key is missing, to false and 1, and so
        // overrules what a class set on itself when made.
        view->SetHidden(flag);
        flag = true;
        if (!Flag(node, "interaction", where, flag))
            return nullptr;
        // Set only when given, so a view keeps its own setting: a Label, for one, switches
        // interaction off in its constructor.
        if (node.count("interaction"))
            view->SetUserInteractionEnabled(flag);
        flag = false;
        if (!Flag(node, "clips", where, flag))
            return nullptr;
        if (node.count("clips"))
            view->SetClipsToBounds(flag);
        float alpha = 1.0f;
        if (!Number(node, "alpha", where, alpha))
            return nullptr;
        view->SetAlpha(alpha);
        if (!ReadKind(node, where, *view))
            return nullptr;
        if (const auto children = node.find("subviews"); children != node.end()) {
            if (!children->is_array())
                return Fail(where + "/subviews", "expected a list"), nullptr;
            for (size_t i = 0; i < children->size(); ++i) {
                // The child is complete, with its own subviews, before it is added; children are
                // added in the order of the list.
                std::shared_ptr<View> child = Read((*children)[i], where + "/subviews/" + std::to_string(i), depth + 1);
                if (!child)
                    return nullptr;
                view->AddSubview(child);
            }
        }
        return view;
    }

    // Keys missing from the font object leave what font came in with. ReadKind passes a new Font,
    // so {"size": 20} sets the size and gives the other fields Font's defaults, not those of the
    // view's current font.
    bool ReadFont(const json& node, const std::string& where, Font& font, bool& given)
    {
        given = false;
        const auto found = node.find("font");
        if (found == node.end())
            return true;
        if (!found->is_object())
            return Fail(where + "/font", "expected a font object");
        bool unused = false;
        if (!Text(*found, "family", where + "/font", font.family, unused) ||
            !Number(*found, "size", where + "/font", font.pointSize) ||
            !Flag(*found, "bold", where + "/font", font.bold))
            return false;
        given = true;
        return true;
    }

    bool ReadAlign(const json& node, const std::string& where, TextAlignment& align, bool& given)
    {
        std::string word;
        // Text gives false for a wrong type and true for a missing key, and both leave here. error
        // is set only in the first case, so a wrong type returns false and a missing key true.
        if (!Text(node, "align", where, word, given) || !given)
            return !error.size();
        if (word == "left")
            align = TEXT_ALIGN_LEFT;
        else if (word == "center")
            align = TEXT_ALIGN_CENTER;
        else if (word == "right")
            align = TEXT_ALIGN_RIGHT;
        else
            return Fail(where + "/align", "unknown alignment '" + word + "'");
        return true;
    }

    bool ReadAction(const json& node, const std::string& where, Control& control, Control::Event event)
    {
        std::string name;
        bool given = false;
        if (!Text(node, "action", where, name, given))
            return false;
        if (given) {
            // shared_from_this needs a control that a shared_ptr already owns, which holds since
            // Make returns one and Read keeps it. The entry goes to ParseLayout's local layout, so
            // a later failure discards it too.
            layout.actions.push_back({std::static_pointer_cast<Control>(control.shared_from_this()), event, name});
        }
        return true;
    }

    // Reads the keys that belong to one kind of view. The test is by type and not by class name,
    // so a caller's class derived from Label takes Label's keys too. A view of none of the four
    // kinds passes without a look at its other keys.
    bool ReadKind(const json& node, const std::string& where, View& view)
    {
        std::string text;
        bool given = false;
        Color colour;
        Font font;
        TextAlignment align = TEXT_ALIGN_LEFT;
        if (auto* label = dynamic_cast<Label*>(&view)) {
            if (!Text(node, "text", where, text, given))
                return false;
            // Set even without the key, and then to an empty text; font and colours are set only
            // when given.
            label->SetText(text);
            if (!ReadFont(node, where, font, given))
                return false;
            if (given)
                label->SetFont(font);
            if (!ColorOf(node, "color", where, colour, given))
                return false;
            if (given)
                label->SetTextColor(colour);
            if (!ReadAlign(node, where, align, given))
                return false;
            if (given)
                label->SetTextAlignment(align);
            float lines = 1, stroke = 0;
            if (!Number(node, "lines", where, lines) || !Number(node, "strokeSize", where, stroke))
                return false;
            // The fraction is cut off, so 2.7 becomes 2, and SetNumberOfLines turns a negative
            // count into 0. Missing keys give one line and no stroke.
            label->SetNumberOfLines(int(lines));
            label->SetStrokeSize(stroke);
            if (!ColorOf(node, "strokeColor", where, colour, given))
                return false;
            if (given)
                label->SetStrokeColor(colour);
            return true;
        }
        if (auto* button = dynamic_cast<Button*>(&view)) {
            if (!Text(node, "title", where, text, given))
                return false;
            if (given)
                button->SetTitle(text, Control::STATE_NORMAL);
            if (!ColorOf(node, "titleColor", where, colour, given))
                return false;
            if (given)
                button->SetTitleColor(colour, Control::STATE_NORMAL);
            if (!ReadFont(node, where, font, given))
                return false;
            if (given)
                button->TitleLabel().SetFont(font);
            // The kind fixes the event: touch up inside for a button, value changed for a slider,
            // end of editing for a text field.
            return ReadAction(node, where, *button, Control::EVENT_TOUCH_UP_INSIDE);
        }
        if (auto* slider = dynamic_cast<Slider*>(&view)) {
            float minimum = 0, maximum = 1, value = 0;
            if (!Number(node, "minimum", where, minimum) || !Number(node, "maximum", where, maximum) ||
                !Number(node, "value", where, value))
                return false;
            // The range is in place before the value is set. Missing keys give 0 to 1 with the
            // value 0, whatever a class set on itself.
            slider->SetMaximumValue(maximum);
            slider->SetMinimumValue(minimum);
            slider->SetValue(value);
            return ReadAction(node, where, *slider, Control::EVENT_VALUE_CHANGED);
        }
        if (auto* field = dynamic_cast<TextField*>(&view)) {
            if (!Text(node, "text", where, text, given))
                return false;
            field->SetText(text);
            if (!ReadFont(node, where, font, given))
                return false;
            if (given)
                field->SetFont(font);
            if (!ColorOf(node, "color", where, colour, given))
                return false;
            if (given)
                field->SetTextColor(colour);
            if (!ReadAlign(node, where, align, given))
                return false;
            if (given)
                field->SetTextAlignment(align);
            if (!Text(node, "border", where, text, given))
                return false;
            if (given) {
                if (text == "none")
                    field->SetBorderStyle(TextField::BORDER_NONE);
                else if (text == "line")
                    field->SetBorderStyle(TextField::BORDER_LINE);
                else if (text == "bezel")
                    field->SetBorderStyle(TextField::BORDER_BEZEL);
                else if (text == "rounded")
                    field->SetBorderStyle(TextField::BORDER_ROUNDED_RECT);
                else
                    return Fail(where + "/border", "unknown border '" + text + "'");
            }
            return ReadAction(node, where, *field, Control::EVENT_EDITING_DID_END);
        }
        return true;
    }
};

}  // namespace

// Builds into a local layout and moves it out at the end, so on failure the caller's layout is as
// it was and error says why. On success error is not touched.
bool ParseLayout(const std::string& text, const LayoutClasses& classes, LoadedLayout& layout, std::string& error)
{
    // The false turns exceptions off: bad JSON comes back as a discarded value, tested next.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = "not a JSON object";
        return false;
    }
    LoadedLayout loaded;
    Reader reader{classes, loaded, std::string()};
    // The design size when the document gives none; a "size" of the wrong form is an error and
    // does not fall back to it.
    float size[2] = {480, 320};
    bool given = false;
    if (!reader.Numbers(document, "size", "", 2, size, given)) {
        error = reader.error;
        return false;
    }
    const auto root = document.find("view");
    if (root == document.end()) {
        error = "no \"view\"";
        return false;
    }
    loaded.root = reader.Read(*root, "/view", 0);
    if (!loaded.root) {
        error = reader.error;
        return false;
    }
    loaded.designSize = {size[0], size[1]};
    // reader refers to loaded, so nothing may be read through it after this move.
    layout = std::move(loaded);
    return true;
}

// Puts the file's path before ParseLayout's message, as in "menu.json: /view/frame: expected 4
// numbers".
bool LoadLayoutFile(const std::string& path, const LayoutClasses& classes, LoadedLayout& layout, std::string& error)
{
    std::string text;
    if (!ServiceFiles::ReadWholeFile(path, text, kMaxLayoutBytes)) {
        error = path + ": cannot be read";
        return false;
    }
    if (!ParseLayout(text, classes, layout, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
