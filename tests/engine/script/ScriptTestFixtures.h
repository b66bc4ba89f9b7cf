#pragma once
// Classes the binding tests reach from scripts (ScriptTestFixtures.pkg): a
// probe that records what its bound functions receive, with overloads and
// the ownership forms, and an unrelated class.

#include <string>

class ConversionProbe {
public:
    ConversionProbe() { ++live; }
    ConversionProbe(const ConversionProbe&) { ++live; }
    ~ConversionProbe() { --live; }
    ConversionProbe& operator=(const ConversionProbe&) = default;

    static ConversionProbe* Instance() { return new ConversionProbe; }

    void TakeInt(int value) { lastInt = value; }
    void TakeUnsigned(unsigned int value) { lastUnsigned = value; }
    void TakeByte(unsigned char value) { lastByte = value; }
    void TakeFloat(float value) { lastFloat = value; }
    void TakeBool(bool value) { lastBool = value; }
    void TakeString(const char* text) { lastString = text ? text : "(null)"; }
    void TakeProbe(ConversionProbe* other) { lastProbe = other; }
    void TakeDefaults(unsigned int u = 4294967295u, int i = -7, float f = 1.5f)
    {
        lastUnsigned = u;
        lastInt = i;
        lastFloat = f;
    }
    unsigned int BigNumber() const { return 16777217u; }

    // Overloads, registered in this order.
    const char* Add(ConversionProbe*) { return "probe"; }
    const char* Add(float) { return "number"; }
    const char* Add(ConversionProbe*, float) { return "probe and number"; }

    int lastInt = 0;
    unsigned int lastUnsigned = 0;
    unsigned char lastByte = 0;
    float lastFloat = 0.0f;
    bool lastBool = false;
    std::string lastString;
    ConversionProbe* lastProbe = nullptr;

    static int live;
};

class OtherProbe {
public:
    void Touch() { ++touched; }
    int touched = 0;
};
