#pragma once
// LMSkinnedView: one element of a server-described page drawn with a skin
// of the theme. The element (a JSON object shared with its page) says what
// to show: its value under a skin item's id is that item's text, image
// source, link or badge count, and reserved keys ("type", "href", "formid",
// "formdefault", "depressedbutton", "activate", "deactivate", "replace",
// "impression", ...) say the rest. The skin's "items" say where and how,
// visited in order when the view draws and when it is touched:
//
//   "image"        a theme image ("theme://" or "themesrc"), a contact's
//                  photo ("lumeret-contactimage://N", the address book's
//                  record N; "themesrc" when it has none), an embedded video
//                  ("lumeret-uiwebview://ADDRESS": a movie view playing the
//                  theme's movie "movies/NAME.tmovie", NAME the address's
//                  last part; nothing is fetched), or a download
//                  through the fetch queue (placeholder "themesrc" meanwhile)
//   "onlinestatus" "onlineimage" or "offlineimage" by reachability
//   "multilinetext" while a video's play button is known, a touch anywhere
//                  presses it (the video starts)
//   "onelinetext", "multilinetext", "stretchytext"   texts (LMSkinnedItemRenderer)
//   "spinner"      a spinner on the item
//   "button", "tab"   images "image"/"depressedimage"; a tap posts the
//                  element's link ("tablelink") or tells the delegate
//   "switch"       a form switch (drawn on when depressed), touched with a
//                  12-point margin
//
// Form elements keep their value in the screen's form model (a JSON object
// shared by the views of one screen): switches 0 or 1, text fields a text.
//
// A touch that no item takes is not the view's (HitTest answers nothing),
// so it goes on to what lies below, the table.
//
// Main thread.

#include "platform/views/TableView.h"
#include "platform/views/TextField.h"
#include "platform/views/View.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class Button;
class Label;
class MovieView;
class LMSkinnedView;

class LMSkinnedViewDelegate {
public:
    virtual ~LMSkinnedViewDelegate() = default;
    virtual void SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id, const std::string& itemType,
                                          const std::string& themeUrl) = 0;
    // A downloaded image of the view was drawn.
    virtual void DataForRowReady(LMSkinnedView&) {}
    // Theme image paths replacing a button's or tab's "depressedimage" / "image"; nothing: keep it.
    virtual std::optional<std::string> DepressedImageForTabOrButton(const nlohmann::json& /*item*/,
                                                                    const std::string& /*id*/)
    {
        return std::nullopt;
    }
    virtual std::optional<std::string> NormalImageForTabOrButton(const nlohmann::json& /*item*/,
                                                                 const std::string& /*id*/)
    {
        return std::nullopt;
    }
};

using LMElementRef = std::shared_ptr<nlohmann::json>;
using LMFormModelRef = std::shared_ptr<nlohmann::json>;

class LMSkinnedView : public View, private TextFieldDelegate {
public:
    static constexpr const char* kTableLinkNotification = "tablelink";
    static constexpr const char* kKeyboardWillAppear = "LM_KeyboardWillAppear";
    static constexpr const char* kKeyboardWillDisappear = "LM_KeyboardWillDisappear";
    // An image source naming an address book record's photo: the scheme and the record number.
    static constexpr const char* kContactImageScheme = "lumeret-contactimage://";
    // An image source naming an embedded video: the scheme and the video's address.
    static constexpr const char* kVideoScheme = "lumeret-uiwebview://";
    // Where the theme keeps the videos' movies: "<folder><name><extension>" (platform/views/Movie.h).
    static constexpr const char* kMovieFolder = "movies/";
    static constexpr const char* kMovieExtension = ".tmovie";
    // The movie name of a video's address: its last path part without query,
    // fragment or extension, when that is a plain name (letters, digits, "_",
    // "-"; at most 64); empty otherwise.
    static std::string MovieNameOfVideo(const std::string& address);

    // formModel may be null (no form values). Runs the form default, the
    // form-to-view and the depressed-button syncs and reads the activations.
    LMSkinnedView(LMElementRef element, nlohmann::json skin, const Rect& frame, LMFormModelRef formModel,
                  bool shouldCache);
    ~LMSkinnedView() override;

    // Another element of the same skin (a reused cell); the activations of the first stay.
    void UpdateWithUIElement(LMElementRef element, LMFormModelRef formModel, bool shouldCache);

    void SetDelegate(LMSkinnedViewDelegate* delegate) { delegate_ = delegate; }
    LMSkinnedViewDelegate* Delegate() const { return delegate_; }
    void SetDepressedButton(std::optional<std::string> id);
    const std::optional<std::string>& DepressedButton() const { return depressedButton_; }
    void SetDisabledItem(std::optional<std::string> id);
    const std::optional<std::string>& DisabledItem() const { return disabledItem_; }
    void SetBadgesEnabled(bool enabled) { badgesEnabled_ = enabled; }
    void SetShouldHighlightOnTouch(bool enabled) { shouldHighlightOnTouch_ = enabled; }
    void SetTableIndexPath(const IndexPath& path) { tableIndexPath_ = path; }
    const IndexPath& TableIndexPath() const { return tableIndexPath_; }

    const LMElementRef& UIElement() const { return element_; }
    const nlohmann::json& SkinDescription() const { return skin_; }
    const LMFormModelRef& FormModel() const { return formModel_; }
    const std::map<std::string, std::string>& Activations() const { return activations_; }
    const std::set<std::string>& Deactivations() const { return deactivations_; }

    // The form model's value under the element's "formid"; null json when none.
    nlohmann::json ModelData() const;
    void SetModelData(const nlohmann::json& value);

    // Sets the stretchy texts up (the view grows by their extra height).
    void UpdateFrameForContent();
    // The skin's "background" item's size.
    Size SizeThatFits(const Size& size) const override;
    Rect PopoverRectForSkinItem(const std::string& id, float shift) const;
    static const nlohmann::json* SkinItemForId(const std::string& id, const nlohmann::json& skin);
    // The live skinned view that posted a notification with this sender, or null.
    static LMSkinnedView* FromSender(const void* sender);

    void SetHighlighted(bool highlighted);
    bool IsHighlighted() const { return highlighted_; }
    // The badge total of the last drawing pass (-1 when badges are off); the
    // application icon's number follows it.
    int LastBadgeTotal() const { return lastBadgeTotal_; }
    TextField* FormTextField() const { return textField_.get(); }
    View* Spinner() const { return spinner_.get(); }
    // The embedded video's movie view (null until an item names a video).
    MovieView* Movie() const { return movieView_.get(); }
    // The play button of the embedded video's movie, once a movie is loaded; null before.
    Button* YoutubeButton() const;

    View* HitTest(const Point& point) override;
    void TouchBegan(const Touch& touch) override;

protected:
    void DrawRect(cairo_t* cr) override;

private:
    static std::set<const void*>& LiveViews();
    bool IsSwitchElement() const;
    bool IsTextElement() const;
    std::string FormId() const;
    void SyncFormDefault();
    void SyncFormToView();
    void SyncDepressedButton();
    void ReadActivations();
    std::map<std::string, std::string> Replacements() const;
    // The item that takes a touch at the point (bounds space); null when none.
    const nlohmann::json* ItemForTouch(const Point& point) const;
    // The element's impression record, logged when a downloaded image of it is drawn.
    void LogImpression() const;
    void DrawImageItem(cairo_t* cr, const nlohmann::json& item, size_t index, const nlohmann::json& value);
    // Once per view: the movie view of an embedded video on the item.
    void SetUpEmbeddedVideo(const nlohmann::json& item, const std::string& address);
    // The photo of the address book's record with that number; null when there is none.
    std::shared_ptr<Image> ContactPhoto(const std::string& recordNumber);
    void SetUpStretchyText(const nlohmann::json& item, const std::string& text);
    void SetUpSpinner(const nlohmann::json& item);
    void CreateTextField(const nlohmann::json& item);
    // TextFieldDelegate
    bool ShouldChangeCharacters(TextField& field, size_t location, size_t length,
                                const std::string& replacement) override;
    bool ShouldReturn(TextField& field) override;
    void DidEndEditing(TextField& field) override;

    LMElementRef element_;
    nlohmann::json skin_;
    std::shared_ptr<TextField> textField_;
    std::shared_ptr<Label> stretchyLabel_;
    std::shared_ptr<View> highlightView_;
    std::shared_ptr<View> spinner_;
    std::shared_ptr<MovieView> movieView_;
    std::map<std::string, std::string> activations_;
    std::set<std::string> deactivations_;
    LMSkinnedViewDelegate* delegate_ = nullptr;
    std::optional<std::string> depressedButton_;
    std::optional<std::string> disabledItem_;
    IndexPath tableIndexPath_;
    LMFormModelRef formModel_;
    std::set<std::string> observedUrls_;
    std::map<std::string, std::shared_ptr<Image>> contactPhotos_;
    int lastBadgeTotal_ = -1;
    bool highlighted_ = false;
    bool badgesEnabled_ = false;
    bool shouldCache_ = false;
    bool shouldHighlightOnTouch_ = false;
    bool editing_ = false;
};

// LMSkinnedTableViewCell: the table row that hosts one skinned view (tag
// 3001 of its content view), filling the row.
class LMSkinnedTableViewCell : public TableViewCell {
public:
    static constexpr int kSkinnedViewTag = 3001;

    LMSkinnedTableViewCell(LMElementRef element, const nlohmann::json& skin, const std::string& reuseIdentifier,
                           LMFormModelRef formModel, bool shouldCache, LMSkinnedViewDelegate* delegate,
                           bool highlightOnTouch);

    void UpdateWithUIElement(LMElementRef element, LMFormModelRef formModel, bool shouldCache);
    void SetSelected(bool selected) override;
    LMSkinnedView& SkinnedView() const { return *view_; }
    void SetIndexPath(const IndexPath& path) { view_->SetTableIndexPath(path); }
    // The stretchy texts set up, the view's height.
    float DetermineHeightForRow();

private:
    std::shared_ptr<LMSkinnedView> view_;
};
