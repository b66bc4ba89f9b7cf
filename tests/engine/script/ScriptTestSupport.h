#pragma once
// The script tests' fixture: the one Lua wrapper (gLuaWrapper) started with
// the binding modules a test names, a console capture, and short ways to run
// a chunk and read the value of an expression.

#include "engine/core/files/TestSupport.h"
#include "script/LuaWrapper.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace scripttest {

using testsupport::ConsoleCapture;

class LuaTest : public ::testing::Test {
protected:
    void SetUp() override { console_ = std::make_unique<ConsoleCapture>(); }
    void TearDown() override
    {
        gLuaWrapper.Close();
        gLuaWrapper.SetMemoryLimit(0);
        gLuaWrapper.ClearSetup();
        console_.reset();
    }

    // Starts the wrapper with these modules (in order) and globals added before.
    void StartWith(std::initializer_list<LuaWrapper::BindingOpener> modules);
    // Runs the chunk; true when it ran without error.
    bool Run(const std::string& code) { return gLuaWrapper.ExecuteString(code.c_str()) == 1; }
    // The value of an expression (a failed evaluation fails the test).
    double Number(const std::string& expression);
    std::string Text(const std::string& expression);
    bool Truth(const std::string& expression);
    // The error message of a chunk that must fail (pcall inside the state).
    std::string ErrorOf(const std::string& code);
    ConsoleCapture& Console() { return *console_; }

private:
    bool Evaluate(const std::string& expression);
    std::unique_ptr<ConsoleCapture> console_;
};

}  // namespace scripttest
