/*
 * Carries script calls over to the UI elements and hands elements back to Lua. Pushing picks the
 * most fitting bound class the Lua state knows and then registers the value for emptying, while
 * collecting forgets the value first and releases the element when it has no parent. The functions
 * between them are thin adapters that filter null pointers and out-of-range numbers before the
 * element is called. The partitioner class at the end writes subtitle parts through a small target
 * object that it owns and that holds the text element by a safe pointer.
 */
#include "Engine/scripting/bindings/UIScriptFunctions.h"

#include "core/localisation/StringManager.h"
#include "core/math/Quaternion.h"
#include "script/LuaWrapper.h"
#include "script/bindings/EntityKindScriptFunctions.h"
#include "script/bindings/ScriptBinding.h"
#include "ui/UIBlur.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UITemplateView.h"
#include "ui/UIText.h"
#include "ui/UITextBase.h"
#include "ui/UITextBox.h"
#include "ui/UIUniTextInput.h"

#include <tolua++.h>

#include <cfloat>
#include <cstring>
#include <vector>

namespace {

// The bound element classes, most derived first, each with the test that an
// element is one.
struct BoundClass {
    // Serves both as the text compared with the element's own class name and as the metatable name
    // looked up in the Lua state.
    const char* name;
    bool (*is)(UIElement*);
};

// Gives each class a plain function with the same signature, so the table below can hold the tests
// as pointers.
template <class T>
bool IsA(UIElement* element)
{
    return dynamic_cast<T*>(element) != nullptr;
}

// The order matters because the second search in ScriptClassOf takes the first match: with
// UIPicture above UIPictureAtlas, an atlas would reach scripts as a plain picture. UIElement
// stands last as the catch-all.
const BoundClass kBoundClasses[] = {
    {"UIUniTextInput", &IsA<UIUniTextInput>},
    {"UIText", &IsA<UIText>},
    {"UITextBox", &IsA<UITextBox>},
    {"UITextBase", &IsA<UITextBase>},
    {"UIPictureAtlas", &IsA<UIPictureAtlas>},
    {"UIPicture", &IsA<UIPicture>},
    {"UIBlur", &IsA<UIBlur>},
    {"UIVideo", &IsA<UIVideo>},
    {"UITemplateView", &IsA<UITemplateView>},
    {"UIRoundedRect", &IsA<UIRoundedRect>},
    {"UIScreen", &IsA<UIScreen>},
    {"UIElement", &IsA<UIElement>},
};

bool IsKnownToState(lua_State* L, const char* name)
{
    // Pushes the metatable registered under the name, or nil when there is none; the pop below
    // leaves the stack as it was found.
    luaL_getmetatable(L, name);
    const bool known = lua_istable(L, -1);
    lua_pop(L, 1);
    return known;
}

// The class an element reaches scripts under: the one it names when it is
// of that class, else the nearest bound class it is.
const char* ScriptClassOf(lua_State* L, UIElement* element)
{
    // May be null, in which case the first search finds nothing and the second decides.
    const char* named = element->GetLuaClassName();
    for (const BoundClass& bound : kBoundClasses) {
        // The name alone is not enough: an element that names a class it does not derive from
        // would get methods that cast it to the wrong type.
        if (named && std::strcmp(bound.name, named) == 0 && bound.is(element) && IsKnownToState(L, bound.name))
            return bound.name;
    }
    // An element of an unbound class derived from UIText stops at UIText, provided the state has
    // that class; otherwise the search goes on to UITextBase and then UIElement.
    for (const BoundClass& bound : kBoundClasses) {
        if (bound.is(element) && IsKnownToState(L, bound.name))
            return bound.name;
    }
    return nullptr;
}

}  // namespace

void ScriptPushUIElementValue(lua_State* L, UIElement* element, const char* declared)
{
    if (!element) {
        lua_pushnil(L);
        return;
    }
    // Without the UI module in the state: as declared.
    const char* className = ScriptClassOf(L, element);
    tolua_pushusertype(L, element, className ? className : declared);
    // Emptied when the engine releases the element.
    WatchScriptValue(element, "UIElement");
}

void ScriptPushUIElement(lua_State* L, void* element, const char* className)
{
    // The pointer must have been a UIElement* when it became void*, since this cast cannot adjust
    // the address of another base.
    ScriptPushUIElementValue(L, static_cast<UIElement*>(element), className);
}

void ScriptReleaseOwnedUIElement(lua_State* L, UIElement* element)
{
    // The value first: the release below would empty it again.
    ScriptForgetObject(L, 1);
    // A parented element stays alive although its script value is gone.
    if (!element || element->GetParent())
        return;
    element->Release();
}

// --- UIElement ---

void UIElementRemoveAllActions(UIElement* self, uint32_t channel)
{
    // A script's -1 arrives as 4294967295, so it is past the channel count and is passed on as -1,
    // as is every other channel out of range.
    self->RemoveAllActions(channel >= uint32_t(kUIActionChannelCount) ? -1 : int32_t(channel));
}

const char* UIElementGetName(UIElement* self)
{
    const char* name = self->GetName().c_str();
    // An empty name is returned as null, so the caller need not tell the two apart.
    return name && *name ? name : nullptr;
}

bool UIElementGetRecipeBoolProperty(UIElement* self, const char* property, const char* subrecipe)
{
    return property && self->GetRecipeBoolProperty(property, subrecipe);
}

void UIElementLoadRecipeVectorProperty(UIElement* self, Vector* out, const char* property, const char* subrecipe)
{
    // With no property name the output vector keeps what the caller put in it.
    if (out && property)
        self->LoadRecipeVectorProperty(*out, property, subrecipe);
}

void UIElementLoadRecipeLinearColorProperty(UIElement* self, Vector* out, const char* property, const char* subrecipe)
{
    if (out && property)
        self->LoadRecipeLinearColorProperty(*out, property, subrecipe);
}

// --- UIPicture and friends ---

void UIPictureSetSteamTexture(UIPicture*, const char*, const char*)
{
}

void UIPictureSetTexture(UIPicture* self, const char* name, int slot)
{
    // Slots other than 0 and 1 are ignored and leave the picture as it is.
    if (slot == 0 || slot == 1)
        self->SetTexture(name, slot);
}

void UIPictureSetTextureTile(UIPicture* self, uint32_t tileX, uint32_t tileY, uint32_t tilesX, uint32_t tilesY)
{
    self->SetTextureTile(float(tileX), float(tileY), float(tilesX), float(tilesY));
}

void UIPictureSetShader(UIPicture* self, const char* name, const char* options, int level, bool flag)
{
    // Missing options become an empty string, while a missing name leaves the current shader in
    // place.
    if (name)
        self->SetShader(name, options ? options : "", level, flag);
}

void UIPictureAtlasSetAtlasData(UIPictureAtlas* self, lua_State* L, int kind, int first, int count)
{
    // The table is the fifth argument (after the atlas, kind, first and count).
    const uint32_t width =
        kind >= PICTUREATLAS_POSITION3 && kind <= PICTUREATLAS_COLOR4 ? UIPictureAtlas::StreamWidth(kind) : 0;
    // The width stays 0 for a kind outside the range, which ends the call here before the table is
    // read.
    if (width == 0 || !lua_istable(L, 5))
        return;
    std::vector<float> values;
    for (int i = 1;; ++i) {
        lua_rawgeti(L, 5, i);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        // An entry that is neither a number nor a numeric string reads as 0 and still takes its
        // place, so the values after it keep their positions.
        values.push_back(float(lua_tonumber(L, -1)));
        lua_pop(L, 1);
    }
    if (values.empty())
        return;
    // An incomplete last element is dropped: at a width of 4, ten values give 10 / 4 * 4 = 8. The
    // data pointer is into the local vector and ends with this call.
    self->SetAtlasData(kind, first, count, values.data(), uint32_t(values.size() / width * width));
}

void UITemplateViewLocalRotateWithOffset(UITemplateView* self, float time, const Vector& rotation, const Vector& offset,
                                         uint32_t flags, int channel)
{
    // The rotation's four components are taken as a quaternion, not as angles, so the script has
    // to fill w as well.
    self->LocalRotateWithOffset(time, Quaternion(rotation.x, rotation.y, rotation.z, rotation.w), offset, flags,
                                channel);
}

// --- texts ---

void UITextBaseSetAlignment(UITextBase* self, int alignment, int value)
{
    self->SetAlignment(alignment, value);
}

void UITextBaseSetShadowPosition3(UITextBase* self, float x, float y, float z)
{
    self->SetShadowPosition(Vector(x, y, z, 1.0f));
}

void UITextBaseSetShadowColor4(UITextBase* self, float r, float g, float b, float a)
{
    self->SetShadowColor(Vector(r, g, b, a));
}

void UITextBaseSetLinearShadowColor4(UITextBase* self, float r, float g, float b, float a)
{
    self->SetLinearShadowColor(Vector(r, g, b, a));
}

void UITextSetTextFromInput(UIText* self, UIUniTextInput* input)
{
    // The input comes from UIUniTextInputGetInputString, so the character pointer is fetched here
    // and does not pass through the script.
    self->SetTextUnicharPtr(input ? input->GetInputStringUnicharPtr() : nullptr);
}

void UITextCopyText(UIText* self, UIText* source, bool a, bool b)
{
    if (source)
        self->CopyText(source, a, b);
}

void UITextGetTextSize(UIText* self, const char* text, Vector* out)
{
    // A missing text measures as a default vector, so the caller's old value does not remain.
    if (out)
        *out = text ? self->GetTextSize(text) : Vector();
}

void UITextGetLocalizedTextSize(UIText* self, const char* id, Vector* out)
{
    if (out)
        *out = id ? self->GetLocalizedTextSize(id) : Vector();
}

void UITextBoxAlignToBottom(UITextBox* self, UIElement* element, float a, float b)
{
    if (element)
        self->AlignToBottom(element, a, b);
}

void UIUniTextInputProcessKeyCharEvent(UIUniTextInput* self, uint32_t character)
{
    // The cast keeps 16 bits, so a larger character would turn into another one: 0x1F600 would
    // become 0xF600. Zero is dropped too.
    if (character != 0 && character <= 0xFFFF)
        self->ProcessKeyCharEvent(char16_t(character));
}

UIUniTextInput* UIUniTextInputGetInputString(UIUniTextInput* self)
{
    return self;
}

// --- UIScreen ---

uint32_t UIScreenGetElementAt(UIScreen* self, const Vector& position, bool* flag, float* value)
{
    // The search works on a copy, so whatever it writes on a miss does not reach the caller's
    // flag. Both pointers must be valid, as they are used unchecked.
    bool stored = *flag;
    float hitValue = FLT_MAX;
    const uint32_t id = self->GetElementAt(position, &stored, &hitValue);
    if (id != 0)
        *flag = stored;
    *value = id != 0 ? hitValue : FLT_MAX;
    return id;
}

void UIScreenEnableEntityTracking(UIScreen* self, UIElement* element, Entity* entity, uint32_t flags)
{
    if (element && entity)
        self->EnableEntityTracking(element, entity, flags);
}

void UIScreenEnableEntityTrackingAt(UIScreen* self, UIElement* element, Entity* entity, uint32_t flags,
                                    const Vector& offset, float value)
{
    // The script's number loses its fraction on the way: 2.9 is passed as 2.
    if (element && entity)
        self->EnableEntityTracking(element, entity, flags, offset, uint32_t(value));
}

// --- the subtitle partitioner ---

// The partitioner's text element, held by a safe pointer: a released element
// is simply no longer written.
class ScriptStringPartitioner::TextTarget : public PartitionedTextElement {
public:
    // Looked up again at each write below, because the element may be released between two parts.
    SafePointer<UITextBase> text;

    void RemoveAllActions(int channel) override
    {
        if (UITextBase* element = text.Get())
            element->RemoveAllActions(channel);
    }
    void SetTextSmooth(float fadeSeconds, const char16_t* value) override
    {
        if (UITextBase* element = text.Get())
            element->SetTextSmoothUnicharPtr(fadeSeconds, value);
    }
};

// The target exists from the start but has no element until StartGameStringPartitioning sets one.
ScriptStringPartitioner::ScriptStringPartitioner() : target_(new TextTarget()), partitioner_(gStringManager)
{
}

ScriptStringPartitioner::~ScriptStringPartitioner()
{
    // TextTarget is complete only in this source file, so the destructor has to be defined here
    // for the delete to run its destructor.
    delete target_;
}

bool ScriptStringPartitioner::StartGameStringPartitioning(const char* stringId, UITextBase* text, float totalTime)
{
    if (!stringId || !text)
        return false;
    // Set before Start, which receives the target and may already write through it. A failed start
    // therefore leaves the new element in the target.
    target_->text.Set(text);
    if (!partitioner_.Start(stringId, target_, totalTime))
        return false;
    // A string without text is reported (by the partitioner) and refused.
    return partitioner_.GetPartCount() > 0;
}

void ScriptStringPartitioner::Update(float time)
{
    partitioner_.Update(time);
}

void ScriptStringPartitioner::Clear()
{
    partitioner_.Clear();
}
