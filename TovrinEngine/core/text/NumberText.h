#pragma once
// Numbers a person types (command-line options of the game and the tools):
// the whole text is the number, with no blank, no sign where none is
// allowed and nothing after it. Whole numbers are decimal digits only ("0x10",
// "2x", "1e3" and "-1" are not whole numbers); other numbers are plain
// decimal ("-1.5", "2e-3"), finite and never hexadecimal, "inf" or "nan".
// An empty text is no number. Any thread.

#include <cstdint>

// Digits only, from low to high.
bool ParseWholeNumberText(const char* text, uint64_t low, uint64_t high, uint64_t& out);
// An optional "-" then digits, from low to high.
bool ParseSignedWholeNumberText(const char* text, int64_t low, int64_t high, int64_t& out);
// [-]digits[.digits][e[+|-]digits] (or [-].digits...), finite, from low to high.
bool ParseFiniteNumberText(const char* text, double low, double high, double& out);
