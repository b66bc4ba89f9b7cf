#pragma once
// How the engine and the game reach the push registration: Register and
// Unregister ask the platform's registration object (PushNotifications.h);
// SendToken tells the game maker's push server a device token
// (PushTokenRequest.h) with the server, tag, markers and key of the launch
// settings. Each does nothing until Install gave it its platform objects.
//
// Install, Uninstall: main thread, at start-up and exit. Register,
// Unregister: the application thread. SendToken: the main thread (where the
// platform hands over the token).

#include "platform/services/PushTokenRequest.h"

#include <string>

class PushNotifications;

class PushRegistration {
public:
    static void Install(PushNotifications* helper, PushTokenRequest* request, const PushServerSettings& settings);
    static void Uninstall();
    static void Register();
    static void Unregister();
    // token: the device token as hexadecimal text. False when nothing was sent.
    static bool SendToken(const std::string& token, bool remove);
};
