#pragma once
// Layout files: a screen's view tree described in JSON, the stand-in for
// the phone's interface files. The owner of the screen loads the tree,
// finds its outlets by name (View::FindViewNamed) and connects the actions
// the file names to its own operations.
//
//   { "size": [480, 320],                   the design size of the root
//     "view": {                             the root view
//       "class": "View",                    View, ImageView, Label, Button, Slider,
//                                           TextField, ScrollView, WebView, or a
//                                           class the owner makes (LayoutClasses)
//       "name": "acceptButton",             the outlet
//       "frame": [x, y, width, height],     points in the superview
//       "autoresizing": ["left", "width", "right", "top", "height", "bottom"],
//       "background": [r, g, b, a],         0..1
//       "hidden": false, "alpha": 1.0, "interaction": true, "clips": false,
//       "text": "...", "font": {"family": "Helvetica", "size": 17, "bold": false},
//       "color": [r, g, b, a], "align": "left" | "center" | "right", "lines": 1,
//       "strokeColor": [r, g, b, a], "strokeSize": 1,            (Label)
//       "title": "...", "titleColor": [r, g, b, a],              (Button)
//       "minimum": 0, "maximum": 30, "value": 0,                 (Slider)
//       "border": "none" | "line" | "bezel" | "rounded",         (TextField)
//       "action": "accept:",   touch up inside (buttons), value changed
//                              (sliders), end of editing (text fields)
//       "subviews": [ ... ] } }
//
// Loading checks every value's kind and refuses the file with the reason
// (the path and the JSON pointer of the bad value).
//
// Main thread.

#include "platform/views/Control.h"
#include "platform/views/View.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// An action a layout connects: the control, its event and the action's name.
struct LayoutAction {
    std::weak_ptr<Control> control;
    Control::Event event = Control::EVENT_TOUCH_UP_INSIDE;
    std::string name;
};

// Classes of the owner: name to a maker of a view with the given frame.
using LayoutClasses = std::map<std::string, std::function<std::shared_ptr<View>(const Rect& frame)>>;

struct LoadedLayout {
    std::shared_ptr<View> root;
    Size designSize;
    std::vector<LayoutAction> actions;
};

// Null (with the reason in error) when the file is missing or not a layout.
bool LoadLayoutFile(const std::string& path, const LayoutClasses& classes, LoadedLayout& layout, std::string& error);
bool ParseLayout(const std::string& json, const LayoutClasses& classes, LoadedLayout& layout, std::string& error);
