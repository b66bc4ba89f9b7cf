#pragma once
// Names of the notifications the view layer and the shell post on the
// default notification centre (platform/services/NotificationCenter.h), as
// the phone names them. The sender is the text field for the text field's
// notification, null for the others.

namespace ViewNotifications {

constexpr const char* kTextFieldTextDidChange = "UITextFieldTextDidChangeNotification";
constexpr const char* kKeyboardWillShow = "UIKeyboardWillShowNotification";
constexpr const char* kKeyboardDidShow = "UIKeyboardDidShowNotification";
constexpr const char* kKeyboardWillHide = "UIKeyboardWillHideNotification";
constexpr const char* kKeyboardDidHide = "UIKeyboardDidHideNotification";
// Posted by the game's application delegate as the shell's lifecycle moves.
constexpr const char* kApplicationWillEnterForeground = "UIApplicationWillEnterForegroundNotification";
constexpr const char* kApplicationDidEnterBackground = "UIApplicationDidEnterBackgroundNotification";
constexpr const char* kApplicationDidBecomeActive = "UIApplicationDidBecomeActiveNotification";
constexpr const char* kApplicationWillResignActive = "UIApplicationWillResignActiveNotification";
constexpr const char* kApplicationWillTerminate = "UIApplicationWillTerminateNotification";
constexpr const char* kApplicationSignificantTimeChange = "UIApplicationSignificantTimeChangeNotification";

}  // namespace ViewNotifications
