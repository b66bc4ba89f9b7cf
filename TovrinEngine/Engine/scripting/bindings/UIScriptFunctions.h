#pragma once
// Script functions of the UI module (bindings/UIScript.pkg) that do more or
// less than call the element's operation of the same name.
//
// Elements reach scripts under the class they name (GetLuaClassName) when
// the element is of that class, else under the nearest bound class it is; a
// script value is emptied when its element is released. An element the
// script owns (new_local, the call form) is released through its own
// Release when its script value is collected, and only when it is in no
// tree: an element under a parent belongs to the parent's tree from then on.
// Texts reach other texts only as elements (never as raw addresses from a
// script); the subtitle partitioner keeps its text element by a safe pointer.
//
// Application thread only.

#include "core/containers/SafePointer.h"
#include "core/localisation/GameStringPartitioner.h"
#include "ui/UIElement.h"

#include <cstdint>
#include <type_traits>

struct lua_State;
class UIPicture;
class UIPictureAtlas;
class UIScreen;
class UIText;
class UITextBase;
class UITextBox;
class UITemplateView;
class UIUniTextInput;
class Entity;
struct Quaternion;

// Pushes the element (nil for null) under its script class (as declared
// when the state has no UI module).
void ScriptPushUIElementValue(lua_State* L, UIElement* element, const char* declared = "UIElement");
// The collector of script-owned elements (see above).
void ScriptReleaseOwnedUIElement(lua_State* L, UIElement* element);

// The generated collector and delete of the UI classes come here (a more
// constrained form than ScriptBinding.h's, so it is the one chosen).
template <class T>
requires std::is_base_of_v<UIElement, T>
void ScriptDeleteObject(lua_State* L, T* object)
{
    ScriptReleaseOwnedUIElement(L, object);
}

// --- UIElement ---
void UIElementRemoveAllActions(UIElement* self, uint32_t channel);
const char* UIElementGetName(UIElement* self);
bool UIElementGetRecipeBoolProperty(UIElement* self, const char* property, const char* subrecipe);
void UIElementLoadRecipeVectorProperty(UIElement* self, Vector* out, const char* property, const char* subrecipe);
void UIElementLoadRecipeLinearColorProperty(UIElement* self, Vector* out, const char* property, const char* subrecipe);

// --- UIPicture and friends ---
void UIPictureSetSteamTexture(UIPicture* self, const char* a, const char* b);
void UIPictureSetTexture(UIPicture* self, const char* name, int slot);
void UIPictureSetTextureTile(UIPicture* self, uint32_t tileX, uint32_t tileY, uint32_t tilesX, uint32_t tilesY);
void UIPictureSetShader(UIPicture* self, const char* name, const char* options, int level, bool flag);
// values: a script table read from index 1 up to the first nil; a kind
// outside 0 to 3 is ignored.
void UIPictureAtlasSetAtlasData(UIPictureAtlas* self, lua_State* L, int kind, int first, int count);
void UITemplateViewLocalRotateWithOffset(UITemplateView* self, float time, const Vector& rotation, const Vector& offset,
                                         uint32_t flags, int channel);

// --- texts ---
void UITextBaseSetAlignment(UITextBase* self, int alignment, int value);
void UITextBaseSetShadowPosition3(UITextBase* self, float x, float y, float z);
void UITextBaseSetShadowColor4(UITextBase* self, float r, float g, float b, float a);
void UITextBaseSetLinearShadowColor4(UITextBase* self, float r, float g, float b, float a);
// Shows the current text of an input element (nil clears the text).
void UITextSetTextFromInput(UIText* self, UIUniTextInput* input);
void UITextCopyText(UIText* self, UIText* source, bool a, bool b);
void UITextGetTextSize(UIText* self, const char* text, Vector* out);
void UITextGetLocalizedTextSize(UIText* self, const char* id, Vector* out);
void UITextBoxAlignToBottom(UITextBox* self, UIElement* element, float a, float b);
void UIUniTextInputProcessKeyCharEvent(UIUniTextInput* self, uint32_t character);
// The input element itself, for UIText:SetTextUnicharPtr (no raw address
// reaches scripts).
UIUniTextInput* UIUniTextInputGetInputString(UIUniTextInput* self);

// --- UIScreen ---
// The id hit (0: none); flag and value become the boolean stored with the
// hit and its value (flag unchanged and the largest float when none is hit).
uint32_t UIScreenGetElementAt(UIScreen* self, const Vector& position, bool* flag, float* value);
void UIScreenEnableEntityTracking(UIScreen* self, UIElement* element, Entity* entity, uint32_t flags);
void UIScreenEnableEntityTrackingAt(UIScreen* self, UIElement* element, Entity* entity, uint32_t flags,
                                    const Vector& offset, float value);

// --- the subtitle partitioner (script class GameStringPartitioner) ---
class ScriptStringPartitioner {
public:
    ScriptStringPartitioner();
    ~ScriptStringPartitioner();
    ScriptStringPartitioner(const ScriptStringPartitioner&) = delete;
    ScriptStringPartitioner& operator=(const ScriptStringPartitioner&) = delete;

    static ScriptStringPartitioner* Instance() { return new ScriptStringPartitioner(); }
    // False for a missing id, element or string (the last with a console
    // line); a total time of 0 shows the first part and finishes.
    bool StartGameStringPartitioning(const char* stringId, UITextBase* text, float totalTime);
    void Update(float time);
    void Clear();
    void SetTextFadeTime(float seconds) { partitioner_.SetTextFadeTime(seconds); }
    const char* GetSpeaker() const { return partitioner_.GetSpeaker(); }

private:
    class TextTarget;
    TextTarget* target_;
    GameStringPartitioner partitioner_;
};
