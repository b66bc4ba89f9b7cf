#pragma once
// Shared pieces of the UI tests: a fixture that owns the elements a test
// makes (and releases what is left of them), and an element that counts its
// releases and destructions.

#include "engine/core/files/TestSupport.h"
#include "ui/UIElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using LogCapture = testsupport::ConsoleCapture;

// Counts OnRelease (application side) and destruction (render side).
class CountingElement : public UIElement {
public:
    static inline int released = 0;
    static inline int destroyed = 0;
    static void Reset()
    {
        released = 0;
        destroyed = 0;
    }
    ~CountingElement() override { ++destroyed; }

protected:
    void OnRelease() override
    {
        ++released;
        UIElement::OnRelease();
    }
};

// Elements made with New are released at the end of the test, unless the
// test released them (Release) or they went with an ancestor.
class UIElementOwner {
public:
    template <class T, class... Args>
    T* New(Args&&... args)
    {
        T* element = new T(std::forward<Args>(args)...);
        owned_.push_back(element);
        return element;
    }
    // Releases the element (with its subtree) and forgets them.
    template <class T>
    void Release(T*& element)
    {
        Forget(element);
        element->Release();
        element = nullptr;
    }
    // An element made elsewhere, released at the end like the others.
    void Own(UIElement* element) { owned_.push_back(element); }
    void ReleaseOwned()
    {
        std::vector<UIElement*> roots;
        for (UIElement* element : owned_)
            if (!element->GetParent())
                roots.push_back(element);
        owned_.clear();
        for (UIElement* root : roots)
            root->Release();
    }

    // The element and its subtree are no longer released at the end.
    void Forget(UIElement* element)
    {
        owned_.erase(std::remove_if(owned_.begin(), owned_.end(),
                                    [element](UIElement* e) { return e->IsDescendantOf(element); }),
                     owned_.end());
    }

private:
    std::vector<UIElement*> owned_;
};

// The application side without a renderer: commands run at once.
class UIAppSideTest : public ::testing::Test, public UIElementOwner {
protected:
    void TearDown() override { ReleaseOwned(); }
};
