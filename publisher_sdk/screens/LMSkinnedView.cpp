/*
 * Turns a JSON skin into a working view: the skin lists the items and where they lie, the element
 * supplies their values by item id, and the shared form model keeps what the user enters. Drawing
 * walks the items in skin order, reads form state back from the model, and on the way creates
 * subviews (label, spinner, text field, movie) and requests images that are not there yet; an
 * arriving image triggers a redraw. Touches look up an item in the same list and end in a model
 * write, a notification or a delegate call. Because drawing repeats, each step that creates
 * something is guarded to run once. The table cell wraps one such view and takes its row height
 * from it.
 */
#include "publisher_sdk/screens/LMSkinnedView.h"

#include "publisher_sdk/screens/LMActivityIndicatorView.h"
#include "publisher_sdk/screens/LMPageFields.h"
#include "publisher_sdk/screens/LMSkinnedItemRenderer.h"
#include "publisher_sdk/screens/LMThemeLookups.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMImageData.h"

#include "platform/services/ContactsReader.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/Button.h"
#include "platform/views/Label.h"
#include "platform/views/Movie.h"
#include "platform/views/MovieView.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using nlohmann::json;

namespace {

// Added on each side of a switch's rectangle, so a 40 by 20 switch takes touches over 64 by 44.
constexpr float kSwitchTouchMargin = 12.0f;

// Empty parts are kept: "a||b" split at "|" gives "a", "" and "b", and an empty text gives one
// empty part. Callers therefore check the number of parts. The separator must not be empty, or the
// search would not advance and the loop would not end.
std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// The result points into the object itself, so it holds only while that object is alive and the
// entry stays in place. A key that is present with a JSON null gives a non-null pointer, which is
// why callers also test the type.
const json* ValueOf(const json& object, const std::string& key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Accepts the forms in which a count or a flag may arrive: 2.9 becomes 2, true becomes 1, "3 new"
// becomes 3. Text without leading digits, null, arrays and objects give 0.
int IntegerValue(const json& value)
{
    if (value.is_number())
        return int(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string())
        return std::atoi(value.get<std::string>().c_str());
    return 0;
}

// A decoded download (straight RGBA) as an image of the view layer.
std::shared_ptr<Image> ImageFromRgba(const LMImage& picture)
{
    return Image::FromRgba(picture.width, picture.height, reinterpret_cast<const uint8_t*>(picture.rgba.data()),
                           picture.rgba.size());
}

// Without a session or a reachability object the answer is offline.
bool IsReachable()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    NetworkReachability* reachability = session ? session->GetReachability() : nullptr;
    return reachability && reachability->CurrentStatus() != NetworkReachability::NOT_REACHABLE;
}

}  // namespace

LMSkinnedView::LMSkinnedView(LMElementRef element, json skin, const Rect& frame, LMFormModelRef formModel,
                             bool shouldCache)
    : View(frame), element_(element ? std::move(element) : std::make_shared<json>(json::object())),
      skin_(std::move(skin)), formModel_(std::move(formModel)), shouldCache_(shouldCache)
{
    // Registered so that FromSender can recognise this address later. The sync calls below depend
    // on their order: the default must be in the model before the view reads it, and the element's
    // "depressedbutton" comes after the form so that it replaces the state set from there. For
    // switch elements DrawRect reads the model again, so there the model has the last word.
    LiveViews().insert(this);
    SetBackgroundColor(Color::Clear());
    SyncFormDefault();
    SyncFormToView();
    SyncDepressedButton();
    ReadActivations();
}

LMSkinnedView::~LMSkinnedView()
{
    // From here on FromSender answers null for this address. The observers added in DrawImageItem
    // capture this view, so they have to go before it does.
    LiveViews().erase(this);
    NotificationCenter::Default().RemoveObserver(this);
}

std::set<const void*>& LMSkinnedView::LiveViews()
{
    static std::set<const void*> views;
    return views;
}

// The address is looked up in the set before it is used as a view, so a sender that has been
// destroyed or is of another kind gives null. The set is filled with LMSkinnedView pointers, which
// is what makes the cast back from void valid.
LMSkinnedView* LMSkinnedView::FromSender(const void* sender)
{
    // Only a live view is ever turned back from the address it posted with.
    return sender && LiveViews().count(sender) ? static_cast<LMSkinnedView*>(const_cast<void*>(sender)) : nullptr;
}

// Puts new content into the existing view; the skin and the subviews already built stay. A null
// element becomes an empty object, because the other methods dereference element_ without a check.
// The sync calls keep the constructor's order for the same reasons as there.
void LMSkinnedView::UpdateWithUIElement(LMElementRef element, LMFormModelRef formModel, bool shouldCache)
{
    element_ = element ? std::move(element) : std::make_shared<json>(json::object());
    formModel_ = std::move(formModel);
    shouldCache_ = shouldCache;
    SyncFormDefault();
    SyncFormToView();
    SyncDepressedButton();
    SetNeedsDisplay();
}

void LMSkinnedView::SetDepressedButton(std::optional<std::string> id)
{
    depressedButton_ = std::move(id);
    SetNeedsDisplay();
}

// DrawRect skips the item with this id entirely, so it disappears rather than being greyed;
// nullopt brings it back.
void LMSkinnedView::SetDisabledItem(std::optional<std::string> id)
{
    disabledItem_ = std::move(id);
    SetNeedsDisplay();
}

// --- form values -----------------------------------------------------------------------------------------

bool LMSkinnedView::IsSwitchElement() const
{
    const std::string type = StringOf(*element_, "type");
    return type == "form_switch" || type == "form_switchwithimage" || type == "form_switchpicturetwoline" ||
           type == "form_switchpicturetwoline_disc";
}

bool LMSkinnedView::IsTextElement() const
{
    const std::string type = StringOf(*element_, "type");
    return type == "form_textinput" || type == "form_passwordinput";
}

std::string LMSkinnedView::FormId() const
{
    return StringOf(*element_, "formid");
}

// Returns a copy, or JSON null when there is no form id, no model or no entry yet. Callers test
// the type of the result instead of asking whether it exists.
json LMSkinnedView::ModelData() const
{
    const std::string id = FormId();
    if (id.empty() || !formModel_ || !formModel_->is_object())
        return nullptr;
    auto it = formModel_->find(id);
    return it == formModel_->end() ? json(nullptr) : *it;
}

// Writes into the model shared with the form's owner. A model that is not an object, such as one
// still null, is first replaced by an empty object, which drops whatever it held.
void LMSkinnedView::SetModelData(const json& value)
{
    const std::string id = FormId();
    if (id.empty() || !formModel_)
        return;
    if (!formModel_->is_object())
        *formModel_ = json::object();
    (*formModel_)[id] = value;
}

// Fills in a start value only where the model has none, so an answer already given survives when
// the view is rebuilt or updated. "formdefault" applies to an element of any type with a form id;
// without it a switch starts at 0 and a text input empty, and other elements get no entry.
void LMSkinnedView::SyncFormDefault()
{
    const std::string id = FormId();
    if (id.empty() || !formModel_)
        return;
    if (formModel_->is_object() && formModel_->contains(id))
        return;
    if (const json* fallback = ValueOf(*element_, "formdefault"))
        SetModelData(*fallback);
    else if (IsSwitchElement())
        SetModelData(0);
    else if (IsTextElement())
        SetModelData("");
}

// Carries state from the model to the view; SetModelData is the way back. A switch is on when its
// value converts to exactly 1, so 1, true and "1" are on while 0 and 2 are off. The on state is
// stored as the id "switch", so in these elements the skin's switch item needs that id for
// DrawRect to show it.
void LMSkinnedView::SyncFormToView()
{
    if (IsSwitchElement()) {
        const json value = ModelData();
        depressedButton_ = IntegerValue(value) == 1 ? std::optional<std::string>("switch") : std::nullopt;
        return;
    }
    if (!IsTextElement())
        return;
    // The field is built on the first call that finds a "textinput" item in the skin. It takes its
    // text from the model while being created, so nothing more is to be done in that call.
    if (!textField_) {
        if (const json* item = SkinItemForId("textinput", skin_))
            CreateTextField(*item);
        return;
    }
    const json value = ModelData();
    // While the user is typing, the field is ahead of the model, and writing to it on a redraw
    // would disturb the input.
    if (value.is_string() && !editing_)
        textField_->SetText(value.get<std::string>());
}

// Without a string under "depressedbutton" the current state is left alone, so an element that
// lacks the key does not release a pressed tab.
void LMSkinnedView::SyncDepressedButton()
{
    const std::string id = StringOf(*element_, "depressedbutton");
    if (ValueOf(*element_, "depressedbutton") && ValueOf(*element_, "depressedbutton")->is_string())
        depressedButton_ = id;
}

// The steps are ordered: for a password the model entry is emptied before the value is read below,
// so the field starts blank and the earlier password is gone from the form as well. The font size
// falls back to 17 when the item has no numeric "size".
void LMSkinnedView::CreateTextField(const json& item)
{
    const bool password = StringOf(*element_, "type") == "form_passwordinput";
    if (password)
        SetModelData("");  // a password is never shown again
    auto field = std::make_shared<TextField>(LMThemeLookups::DimensionsFromItem(item));
    const json value = ModelData();
    if (value.is_string())
        field->SetText(value.get<std::string>());
    const json* size = ValueOf(item, "size");
    field->SetFont(Font::SystemFont(size && size->is_number() ? size->get<float>() : 17.0f));
    if (const json* colour = ValueOf(item, "color"); colour && colour->is_string())
        if (std::optional<Color> c = LMThemeLookups::ColorFromString(colour->get<std::string>()))
            field->SetTextColor(*c);
    field->SetDelegate(this);
    // Sets the flag that keeps SyncFormToView away from the field until DidEndEditing clears it.
    // The notification carries the row and section, so its receiver can tell which cell is being
    // edited.
    field->AddAction(Control::EVENT_EDITING_DID_BEGIN, [this](Control&) {
        editing_ = true;
        NotificationCenter::Default().Post(kKeyboardWillAppear, this,
                                           {{"row", tableIndexPath_.row}, {"section", tableIndexPath_.section}});
    });
    textField_ = field;
    AddSubview(field);
}

// The field still holds the old text here, so the coming text is worked out on a copy and stored
// in the model. Replacing 2 characters at location 1 of "abcd" with "X" gives "aXd". The length is
// cut to what is left of the text, and a location past the end leaves it unchanged. Positions
// count bytes of the string.
bool LMSkinnedView::ShouldChangeCharacters(TextField& field, size_t location, size_t length,
                                           const std::string& replacement)
{
    std::string text = field.Text();
    if (location <= text.size())
        text.replace(location, std::min(length, text.size() - location), replacement);
    SetModelData(text);
    return true;
}

bool LMSkinnedView::ShouldReturn(TextField&)
{
    return true;
}

// The flag is cleared first, so later syncs may write to the field again. The field's final text
// is stored even if the last change did not pass through ShouldChangeCharacters.
void LMSkinnedView::DidEndEditing(TextField& field)
{
    editing_ = false;
    NotificationCenter::Default().Post(kKeyboardWillDisappear, this,
                                       {{"row", tableIndexPath_.row}, {"section", tableIndexPath_.section}});
    SetModelData(field.Text());
}

// --- activations and replacements ---------------------------------------------------------------------------

void LMSkinnedView::ReadActivations()
{
    // "activate" holds entries of the form token->image@item, joined by "|". With
    // "vip->gold.png@badge" and the token vip set in the data store, activations_["badge"] becomes
    // "gold.png", which DrawImageItem then prefers to the element's own value. Malformed entries
    // and tokens that are not set are passed over, and a later entry for the same item replaces an
    // earlier one.
    activations_.clear();
    deactivations_.clear();
    LMDataStore* store = LMDataStore::SharedInstanceIfExists();
    const std::string activate = StringOf(*element_, "activate");
    if (!activate.empty() && store)
        for (const std::string& part : Split(activate, "|")) {
            const std::vector<std::string> pieces = Split(part, "->");
            if (pieces.size() != 2 || !store->IsImageActivationSetForToken(pieces[0]))
                continue;
            const std::vector<std::string> target = Split(pieces[1], "@");
            if (target.size() == 2)
                activations_[target[1]] = target[0];
        }
    // Here the entries are token->item, and the items collected are left out by DrawRect.
    const std::string deactivate = StringOf(*element_, "deactivate");
    if (!deactivate.empty() && store)
        for (const std::string& part : Split(deactivate, "|")) {
            const std::vector<std::string> pieces = Split(part, "->");
            if (pieces.size() == 2 && store->IsImageActivationSetForToken(pieces[0]))
                deactivations_.insert(pieces[1]);
        }
    // Deactivating "disc" also takes away the row's link and its confirmation. They are erased
    // from the element itself, so whoever shares that element sees them gone too.
    if (deactivations_.count("disc") && element_->is_object()) {
        element_->erase("href");
        element_->erase("yesnoconfirm");
    }
}

// Entries are token->item: the data store's text for the token takes the place of the element's
// value for that item. A token without a text is left out of the map, so the item falls back to
// its normal value. DrawRect asks anew on each pass, so a changed text shows at the next redraw.
std::map<std::string, std::string> LMSkinnedView::Replacements() const
{
    std::map<std::string, std::string> replacements;
    const std::string replace = StringOf(*element_, "replace");
    LMDataStore* store = LMDataStore::SharedInstanceIfExists();
    if (replace.empty() || !store)
        return replacements;
    for (const std::string& part : Split(replace, "|")) {
        const std::vector<std::string> pieces = Split(part, "->");
        if (pieces.size() != 2)
            continue;
        const LMValue text = store->TextForToken(pieces[0]);
        if (text.IsString())
            replacements[pieces[1]] = text.AsString();
    }
    return replacements;
}

// --- geometry ------------------------------------------------------------------------------------------------

const json* LMSkinnedView::SkinItemForId(const std::string& id, const json& skin)
{
    return LMThemeLookups::ItemForId(id, &skin);
}

// The skin's "background" item sets the size and the size offered by the caller is ignored.
// Without that item the result is empty.
Size LMSkinnedView::SizeThatFits(const Size&) const
{
    const json* background = SkinItemForId("background", skin_);
    if (!background)
        return {};
    const Rect rect = LMThemeLookups::DimensionsFromItem(*background);
    return {rect.width, rect.height};
}

// The left edge stays and the right edge moves in: an item at x 10 that is 100 wide, with a shift
// of 20, spans 10 to 90. An unknown id gives an empty rectangle.
Rect LMSkinnedView::PopoverRectForSkinItem(const std::string& id, float shift) const
{
    const json* item = SkinItemForId(id, skin_);
    if (!item)
        return {};
    Rect rect = LMThemeLookups::DimensionsFromItem(*item);
    rect.width -= shift;
    return rect;
}

// Builds the stretchy label ahead of drawing, so that a row's height can be measured before the
// row is painted.
void LMSkinnedView::UpdateFrameForContent()
{
    const json* items = ValueOf(skin_, "items");
    if (!items || !items->is_array())
        return;
    for (const json& item : *items)
        if (StringOf(item, "type") == "stretchytext") {
            const json* value = ValueOf(*element_, StringOf(item, "id"));
            SetUpStretchyText(item, value && value->is_string() ? value->get<std::string>() : std::string());
        }
}

// The guard lets one label exist per view. Without it each redraw would stack another label.
void LMSkinnedView::SetUpStretchyText(const json& item, const std::string& text)
{
    if (stretchyLabel_)
        return;
    const Rect rect = LMThemeLookups::DimensionsFromItem(item);
    stretchyLabel_ = LMSkinnedItemRenderer::CreateLabelForStretchyItem(item, text, rect);
    if (const json* background = SkinItemForId("background", skin_)) {
        const Rect b = LMThemeLookups::DimensionsFromItem(*background);
        const Rect frame = Frame();
        // The view grows or shrinks by the difference between the label's real height and the
        // height the skin planned for it. With a background of 100, an item of 20 and a label of
        // 50 the view becomes 130 high.
        SetFrame({frame.x, frame.y, b.width, b.height - rect.height + stretchyLabel_->Frame().height});
    }
    AddSubview(stretchyLabel_);
}

void LMSkinnedView::SetUpSpinner(const json& item)
{
    // DrawRect comes here on each pass, and a second spinner would lie on top of the first.
    if (spinner_)
        return;
    const Rect rect = LMThemeLookups::DimensionsFromItem(item);
    auto spinner = std::make_shared<LMMarlixActivityIndicatorView>(rect);
    spinner->StartAnimating();
    spinner_ = spinner;
    AddSubview(spinner_);
}

// --- highlight -------------------------------------------------------------------------------------------------

void LMSkinnedView::SetHighlighted(bool highlighted)
{
    // The state is recorded even when touch highlighting is off. The overlay is a translucent
    // white view, built at most once per highlight and dropped afterwards, so the next one is made
    // for the bounds of that moment. It takes no touches itself.
    highlighted_ = highlighted;
    if (!shouldHighlightOnTouch_)
        return;
    if (highlighted && !highlightView_) {
        highlightView_ = std::make_shared<View>(Bounds());
        highlightView_->SetBackgroundColor(Color::White(1.0f));
        highlightView_->SetAlpha(0.4f);
        highlightView_->SetUserInteractionEnabled(false);
        AddSubview(highlightView_);
    } else if (!highlighted && highlightView_) {
        highlightView_->RemoveFromSuperview();
        highlightView_.reset();
    }
}

// --- touches --------------------------------------------------------------------------------------------------

const json* LMSkinnedView::ItemForTouch(const Point& point) const
{
    // The first match in skin order wins, so of two overlapping buttons the one listed earlier
    // gets the touch. The pointer returned leads into skin_ and is meant for immediate use.
    const json* items = ValueOf(skin_, "items");
    if (!items || !items->is_array())
        return nullptr;
    for (const json& item : *items) {
        const std::string type = StringOf(item, "type");
        const Rect rect = LMThemeLookups::DimensionsFromItem(item);
        if ((type == "button" || type == "tab") && rect.Contains(point))
            return &item;
        // While a video's play button is known, a multi-line text anywhere presses it.
        if (type == "multilinetext" && YoutubeButton())
            return &item;
        if (type == "switch") {
            const Rect grown{rect.x - kSwitchTouchMargin, rect.y - kSwitchTouchMargin,
                             rect.width + 2 * kSwitchTouchMargin, rect.height + 2 * kSwitchTouchMargin};
            if (grown.Contains(point))
                return &item;
        }
    }
    return nullptr;
}

// The view claims a point only where a subview or a touchable item lies. Elsewhere the answer is
// null, so the touch is free for what is around the view, such as its table row. Hits on the
// highlight overlay do not count as subview hits.
View* LMSkinnedView::HitTest(const Point& point)
{
    if (IsHidden() || !IsUserInteractionEnabled() || Alpha() <= 0.01f)
        return nullptr;
    // The form's text field first, then the skin's touchable items.
    if (View* hit = View::HitTest(point); hit && hit != this && hit != highlightView_.get())
        return hit;
    // Item rectangles are in bounds coordinates, which differ from the incoming point when the
    // bounds have an origin: with origin (0, 20) the point (5, 5) becomes (5, 25).
    const Point local{point.x + Bounds().x, point.y + Bounds().y};
    return ItemForTouch(local) ? this : nullptr;
}

// Acts when the finger goes down, without waiting for its release. Each touch takes one route:
// play button, switch, link notification or delegate.
void LMSkinnedView::TouchBegan(const Touch& touch)
{
    const Point point = ConvertFromLayer(touch.location);
    const json* item = ItemForTouch(point);
    if (!item)
        return;
    const std::string type = StringOf(*item, "type");
    if (type == "multilinetext") {
        // The pointer needs no check, because ItemForTouch returns a multi-line text only while
        // YoutubeButton() is not null.
        YoutubeButton()->SendActions(Control::EVENT_TOUCH_UP_INSIDE);
        return;
    }
    if (type == "switch") {
        // The model must change together with depressedButton_, since DrawRect reads a switch
        // element's state back from the model and would otherwise undo the touch.
        if (depressedButton_) {
            depressedButton_.reset();
            SetModelData(0);
        } else {
            depressedButton_ = StringOf(*item, "id");
            SetModelData(1);
        }
        SetNeedsDisplay();
        return;
    }
    const json* idValue = ValueOf(*item, "id");
    if (!idValue || !idValue->is_string())
        return;  // a button without an id swallows the touch
    const std::string id = idValue->get<std::string>();
    // A string in the element under the button's id is a link. It goes out as a notification and
    // the delegate is not called for it.
    const json* link = ValueOf(*element_, id);
    if (link && link->is_string()) {
        const Rect b = Bounds();
        // Gives text such as "{{0, 0}, {320, 44}}". With %g a float takes at most 12 characters,
        // so four of them and the punctuation stay well within the buffer.
        char rect[128];
        std::snprintf(rect, sizeof rect, "{{%g, %g}, {%g, %g}}", double(b.x), double(b.y), double(b.width),
                      double(b.height));
        // The view travels as a plain integer, which does not keep it alive; FromSender can tell
        // whether such an address still belongs to a live view.
        json record{{"url", link->get<std::string>()}, {"rect", rect}, {"view", reinterpret_cast<uintptr_t>(this)}};
        if (type == "tab")
            record["nostackpush"] = 1;
        NotificationCenter::Default().Post(kTableLinkNotification, this, record);
        return;
    }
    // A tab stays depressed after the touch, while a plain button does not change its look here.
    if (type == "tab") {
        depressedButton_ = id;
        SetNeedsDisplay();
    }
    if (delegate_)
        delegate_->SkinnedViewButtonPressed(*this, id, type, StringOf(*item, "href"));
}

// --- drawing -----------------------------------------------------------------------------------------------------

void LMSkinnedView::LogImpression() const
{
    // Strings and numbers are copied in their order and other JSON types are dropped. Integers are
    // tested before numbers in general, because is_number() is also true for them and they would
    // be logged as doubles.
    const json* impression = ValueOf(*element_, "impression");
    LMDataStore* store = LMDataStore::SharedInstanceIfExists();
    if (!impression || !impression->is_array() || !store)
        return;
    auto record = std::make_shared<LMArray>();
    for (const json& part : *impression) {
        if (part.is_string())
            record->push_back(LMValue::String(part.get<std::string>()));
        else if (part.is_number_integer())
            record->push_back(LMValue::Int(part.get<int64_t>()));
        else if (part.is_number())
            record->push_back(LMValue::Double(part.get<double>()));
    }
    store->LogImpressionData(record, StringOf(*element_, "type"), false);
}

std::string LMSkinnedView::MovieNameOfVideo(const std::string& address)
{
    // The address's last path part, without its query, fragment or extension.
    std::string path = address.substr(0, address.find_first_of("?#"));
    // Trailing slashes go first, so that "videos/intro/" still yields "intro" instead of an empty
    // last part.
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // Cut at the first dot, so "videos/intro.v2.mp4?t=3" gives "intro". A part that begins with a
    // dot becomes empty and is refused below.
    name = name.substr(0, name.find('.'));
    // The name becomes part of a theme file path, so just letters, digits, "_" and "-" are let
    // through, 64 at most. For anything else the result is empty and no file is looked up.
    const bool plain =
        !name.empty() && name.size() <= 64 &&
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") == std::string::npos;
    return plain ? name : std::string();
}

void LMSkinnedView::SetUpEmbeddedVideo(const json& item, const std::string& address)
{
    // The movie view is kept even when no movie is found, so a failed lookup is not repeated on
    // each redraw.
    if (movieView_)
        return;
    movieView_ = std::make_shared<MovieView>(LMThemeLookups::DimensionsFromItem(item));
    // Nothing is fetched from the address: the theme's movie of that name plays.
    const std::string name = MovieNameOfVideo(address);
    std::optional<std::string> bytes;
    if (!name.empty())
        bytes = LMTheming::SharedInstance().GetDataFromThemeForFilePath(
            std::string(kMovieFolder) + name + kMovieExtension, true, false);
    // This text is logged when no bytes were found; otherwise FromData is given the string to
    // report its own error.
    std::string error = "the theme has none";
    std::shared_ptr<::Movie> movie = bytes ? ::Movie::FromData(*bytes, &error) : nullptr;
    if (!movie)
        LMDebugLog("[LMSkinnedView] no movie for the video %.200s: %s", address.c_str(), error.c_str());
    movieView_->SetMovie(movie);
    AddSubview(movieView_);
}

// Null until a movie has really been loaded; ItemForTouch uses this to decide whether texts react
// to touches. The button belongs to movieView_.
Button* LMSkinnedView::YoutubeButton() const
{
    return movieView_ && movieView_->HasMovie() ? &movieView_->PlayButton() : nullptr;
}

std::shared_ptr<Image> LMSkinnedView::ContactPhoto(const std::string& recordNumber)
{
    // A record number is one to nine digits; anything else names nobody.
    if (recordNumber.empty() || recordNumber.size() > 9 ||
        recordNumber.find_first_not_of("0123456789") != std::string::npos)
        return nullptr;
    // Failures are cached as null too, so a contact without a photo is not looked up again on each
    // redraw. The limit of nine digits above keeps the number within an int: 999999999 is below
    // 2147483647.
    auto cached = contactPhotos_.find(recordNumber);
    if (cached == contactPhotos_.end()) {
        const std::string bytes = ContactsReader::PhotoData(std::atoi(recordNumber.c_str()));
        cached = contactPhotos_.emplace(recordNumber, bytes.empty() ? nullptr : Image::FromPngData(bytes)).first;
    }
    return cached->second;
}

// Finds out where the picture comes from and paints it. An activation beats the element's value;
// then follow, in this order, the placeholder for an empty source, a theme image, a video, a
// contact photo, "blank", and last a download by URL.
void LMSkinnedView::DrawImageItem(cairo_t* cr, const json& item, size_t index, const json& value)
{
    const std::string id = StringOf(item, "id");
    std::string source = value.is_string() ? value.get<std::string>() : std::string();
    if (auto activated = activations_.find(id); activated != activations_.end() && activated->second.size() > 1)
        source = activated->second;
    const std::string placeholder = StringOf(item, "themesrc");
    auto drawTheme = [&](const std::string& path, bool fill) {
        if (std::shared_ptr<Image> image = LMThemeLookups::GetImageFromPath(path))
            LMSkinnedItemRenderer::RenderImageItem(cr, item, *image, Bounds(), fill);
    };
    // With no source the skin's own "themesrc" is shown, and the item called "background" is
    // stretched over the whole view instead of its rectangle.
    if (source.empty()) {
        drawTheme(placeholder, id == "background");
        return;
    }
    if (Contains(source, "theme://")) {
        drawTheme(source, false);
        return;
    }
    if (const size_t at = source.find(kVideoScheme); at != std::string::npos) {
        SetUpEmbeddedVideo(item, source.substr(at + std::strlen(kVideoScheme)));
        return;
    }
    if (const size_t at = source.find(kContactImageScheme); at != std::string::npos) {
        if (std::shared_ptr<Image> photo = ContactPhoto(source.substr(at + std::strlen(kContactImageScheme))))
            LMSkinnedItemRenderer::RenderImageItem(cr, item, *photo, Bounds(), false);
        else if (placeholder.size() > 1)
            drawTheme(placeholder, false);
        return;
    }
    // Draws nothing, not even the placeholder, unlike an empty source.
    if (source == "blank")
        return;
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    // Drawing repeats, so the set keeps it to one observer per URL. The URL itself is the
    // notification's name. Observing starts before the request is queued below, so an arrival
    // cannot slip in between.
    if (!observedUrls_.count(source)) {
        observedUrls_.insert(source);
        NotificationCenter::Default().AddObserver(this, source, &fetch,
                                                  [this](const Notification&) { SetNeedsDisplay(); });
    }
    LMServerDataRef record = fetch.ServerDataForURL(source);
    // The cast gives null both for a missing record and for a record of another kind, and both end
    // at the placeholder.
    auto* picture = dynamic_cast<LMImageData*>(record.get());
    std::shared_ptr<LMImage> decoded = picture && picture->ReceivedData() ? picture->ImageDataAsUIImage() : nullptr;
    if (decoded) {
        if (std::shared_ptr<Image> image = ImageFromRgba(*decoded)) {
            const bool fill = StringOf(*element_, "type") == "lite_banner" && ValueOf(*element_, "height");
            LMSkinnedItemRenderer::RenderImageItem(cr, item, *image, Bounds(), fill);
            // Reached only after a downloaded image has been painted, so a placeholder does not
            // count as an impression.
            LogImpression();
            if (delegate_)
                delegate_->DataForRowReady(*this);
        }
        return;
    }
    // A record that exists but has no picture yet is not queued a second time; the observer above
    // redraws the view when its notification comes.
    if (!record) {
        auto request = std::make_shared<LMImageData>(source);
        // The images of cached views stay in the permanent cache.
        request->SetPlaceInPermanentCache(shouldCache_);
        fetch.QueueServerDataForFetch(request, 400, int(index));
    }
    if (placeholder.size() > 1)
        drawTheme(placeholder, false);
}

// The frame and the form state are brought up to date before any item is painted, since the items
// depend on both. Items are painted in skin order, so later ones cover earlier ones.
void LMSkinnedView::DrawRect(cairo_t* cr)
{
    UpdateFrameForContent();
    SyncFormToView();
    // -1 stands for badges being switched off, which keeps that case apart from a total of 0.
    int badgeTotal = badgesEnabled_ ? 0 : -1;
    const json* items = ValueOf(skin_, "items");
    if (items && items->is_array()) {
        const std::map<std::string, std::string> replacements = Replacements();
        // The order of preference is a replacement text, a string, a number written as JSON (5
        // gives "5"), and otherwise an empty text.
        auto textFor = [&](const std::string& id, const json* value) {
            if (auto it = replacements.find(id); it != replacements.end())
                return it->second;
            if (value && value->is_string())
                return value->get<std::string>();
            if (value && value->is_number())
                return value->dump();
            return std::string();
        };
        for (size_t index = 0; index < items->size(); ++index) {
            const json& item = (*items)[index];
            const std::string id = StringOf(item, "id");
            // Skipped items are neither painted nor counted in the badge total.
            if ((disabledItem_ && id == *disabledItem_) || deactivations_.count(id))
                continue;
            const std::string type = StringOf(item, "type");
            const json* value = ValueOf(*element_, id);
            if (type == "image") {
                DrawImageItem(cr, item, index, value ? *value : json());
            } else if (type == "onlinestatus") {
                if (std::shared_ptr<Image> image = LMThemeLookups::GetImageFromPath(
                        StringOf(item, IsReachable() ? "onlineimage" : "offlineimage")))
                    LMSkinnedItemRenderer::RenderImageItem(cr, item, *image, Bounds(), false);
            } else if (type == "onelinetext") {
                LMSkinnedItemRenderer::RenderOneLineTextItem(cr, item, textFor(id, value));
            } else if (type == "multilinetext") {
                LMSkinnedItemRenderer::RenderMultiLineTextItem(cr, item, textFor(id, value), Bounds());
            } else if (type == "stretchytext") {
                SetUpStretchyText(item, textFor(id, value));
            } else if (type == "spinner") {
                SetUpSpinner(item);
            } else if (type == "button" || type == "tab") {
                std::string depressed = StringOf(item, "depressedimage");
                std::string normal = StringOf(item, "image");
                // The delegate may replace either path; nullopt keeps the one from the skin.
                if (delegate_) {
                    if (std::optional<std::string> path = delegate_->DepressedImageForTabOrButton(item, id))
                        depressed = *path;
                    if (std::optional<std::string> path = delegate_->NormalImageForTabOrButton(item, id))
                        normal = *path;
                }
                std::shared_ptr<Image> image;
                if (!depressed.empty() && depressedButton_ && *depressedButton_ == id)
                    image = LMThemeLookups::GetImageFromPath(depressed);
                // Also covers a depressed image that the theme does not have: the button then
                // shows its normal image instead of vanishing.
                if (!image)
                    image = LMThemeLookups::GetImageFromPath(normal);
                if (image)
                    LMSkinnedItemRenderer::RenderImageItem(cr, item, *image, Bounds(), false);
            } else if (type == "switch") {
                // Only the on state has an image here; when off, whatever was painted beneath
                // stays visible.
                const std::string on = StringOf(item, "depressedimage");
                if (depressedButton_ && *depressedButton_ == id && !on.empty())
                    if (std::shared_ptr<Image> image = LMThemeLookups::GetImageFromPath(on))
                        LMSkinnedItemRenderer::RenderImageItem(cr, item, *image, Bounds(), false);
            }
            // Comes after the tab's image so that the badge lies on top of it. Values "3" and 4 on
            // two tabs add up to 7. A text without leading digits adds 0, yet is still passed on
            // as the badge's text.
            if (badgesEnabled_ && type == "tab" && value) {
                if (value->is_string()) {
                    badgeTotal += std::atoi(value->get<std::string>().c_str());
                    LMSkinnedItemRenderer::RenderBadgeForButton(cr, item, value->get<std::string>());
                } else if (value->is_number()) {
                    const int count = IntegerValue(*value);
                    badgeTotal += count;
                    LMSkinnedItemRenderer::RenderBadgeForButton(cr, item, std::to_string(count));
                }
            }
        }
    }
    lastBadgeTotal_ = badgeTotal;
}

// --- the table cell -----------------------------------------------------------------------------------------------

LMSkinnedTableViewCell::LMSkinnedTableViewCell(LMElementRef element, const json& skin,
                                               const std::string& reuseIdentifier, LMFormModelRef formModel,
                                               bool shouldCache, LMSkinnedViewDelegate* delegate, bool highlightOnTouch)
    : TableViewCell(reuseIdentifier)
{
    // The element is moved into the view, so it is read back from there afterwards. By then the
    // view has replaced a null element and may have erased "href", which means a row whose link
    // was deactivated does not light up when touched.
    const Rect content = ContentView().Bounds();
    view_ = std::make_shared<LMSkinnedView>(std::move(element), skin, Rect{0, 0, content.width, content.height},
                                            std::move(formModel), shouldCache);
    // The view is created at the content view's present size and has to follow when the cell is
    // resized.
    view_->SetAutoresizingMask(AUTORESIZE_FLEXIBLE_WIDTH | AUTORESIZE_FLEXIBLE_HEIGHT);
    view_->SetTag(kSkinnedViewTag);
    view_->SetDelegate(delegate);
    const json& shown = *view_->UIElement();
    if (highlightOnTouch && shown.is_object() && shown.contains("href"))
        view_->SetShouldHighlightOnTouch(true);
    ContentView().AddSubview(view_);
}

void LMSkinnedTableViewCell::UpdateWithUIElement(LMElementRef element, LMFormModelRef formModel, bool shouldCache)
{
    view_->UpdateWithUIElement(std::move(element), std::move(formModel), shouldCache);
    SetNeedsDisplay();
}

void LMSkinnedTableViewCell::SetSelected(bool selected)
{
    view_->SetHighlighted(selected);
    TableViewCell::SetSelected(selected);
}

// Measuring may build the stretchy label and change the view's frame, so the height returned
// already includes the real text height. Without a stretchy item it is the frame's current height.
float LMSkinnedTableViewCell::DetermineHeightForRow()
{
    view_->UpdateFrameForContent();
    return view_->Frame().height;
}
