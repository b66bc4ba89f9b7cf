/*
 * Checks a list of sox arguments against a fixed set of effects and works out an upper bound for
 * the sound's length. CheckSoxRecipe runs a RecipeReader, whose Check loop takes an effect name
 * and lets Effect consume the arguments it recognises by moving at_ forward. Whatever an effect
 * leaves is read as the next effect name, so a surplus or out-of-range argument is refused there.
 * Effects that lengthen the sound update seconds_ in list order, and the limit is tested once at
 * the end.
 */
#include "SoxRecipe.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Sox's generators (synth TYPE).
const char* const kWaveforms[] = {"sine",  "square",     "triangle",  "sawtooth",  "trapezium",  "exp",
                                  "noise", "whitenoise", "tpdfnoise", "pinknoise", "brownnoise", "pluck"};
const char* const kCombines[] = {"create", "mix", "amod", "fmod"};

bool OneOf(const std::string& token, const char* const* names, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (token == names[i])
            return true;
    return false;
}

// The whole token as a finite number.
bool Number(const std::string& token, double& out)
{
    // strtod skips leading blanks by itself, so they are refused here. The check after it refuses
    // trailing text, as in "3dB", and words such as "inf" and "nan" that strtod would accept.
    if (token.empty() || std::isspace(static_cast<unsigned char>(token[0])))
        return false;
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    if (*end || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// An out-of-range number is still written to out, so callers may use out only when this answers
// true.
bool NumberIn(const std::string& token, double low, double high, double& out)
{
    return Number(token, out) && out >= low && out <= high;
}

// A frequency of one end of a synth sweep: Hz (optionally "k"), a note
// ("C3", "F#4", "Bb2") or "%N" semitones from A4.
bool FrequencyEnd(const std::string& token)
{
    if (token.empty())
        return false;
    if (token[0] == '%') {
        double semitones = 0;
        return NumberIn(token.substr(1), -120, 120, semitones);
    }
    // A short token that begins with a note letter is judged as a note and nothing else. "F#4"
    // passes the sharp and ends on its one octave digit; "C-1" has a negative octave; "C" alone is
    // refused.
    if (std::strchr("ABCDEFGabcdefg", token[0]) && token.size() <= 4) {
        size_t at = 1;
        if (at < token.size() && (token[at] == '#' || token[at] == 'b'))
            ++at;
        if (at < token.size() && token[at] == '-')
            ++at;
        return at + 1 == token.size() && std::isdigit(static_cast<unsigned char>(token[at]));
    }
    double hz = 0;
    // The upper limit is the same either way: 100 with "k" and 100000 without it both mean 100
    // kHz.
    const bool kilo = token.back() == 'k';
    return NumberIn(kilo ? token.substr(0, token.size() - 1) : token, 0.001, kilo ? 100.0 : 100000.0, hz);
}

// One frequency or a sweep "A-B", "A:B", "A+B", "A/B".
bool Frequency(const std::string& token)
{
    // Starts at 1 because a sweep needs something before its separator. A "-" after "%", "#" or a
    // letter is a sign: "C-1-C3" splits at the second "-" into "C-1" and "C3", and "%-12:%5" at
    // the colon. Only the first separator splits, so "100-200-300" fails on its second half.
    for (size_t at = 1; at < token.size(); ++at) {
        if (std::strchr("-:+/", token[at]) && token[at - 1] != '%' &&
            !(token[at] == '-' && (token[at - 1] == '#' || std::isalpha(static_cast<unsigned char>(token[at - 1])))))
            return FrequencyEnd(token.substr(0, at)) && FrequencyEnd(token.substr(at + 1));
    }
    return FrequencyEnd(token);
}

// A remix output channel: "-" (mix all), "0" (silence) or input channels
// with optional volumes ("1", "1,2", "1v0.5,2").
bool RemixSpec(const std::string& token)
{
    if (token == "-" || token == "0")
        return true;
    size_t at = 0;
    // Each round reads one input channel, an optional volume and the comma. For "1v0.5,2" the
    // volume is the text between "v" and the comma, 0.5, and the next round reads "2". A trailing
    // comma, as in "1,", is refused.
    while (at < token.size()) {
        if (token[at] < '1' || token[at] > '2')
            return false;
        ++at;
        if (at < token.size() && (token[at] == 'v' || token[at] == 'p' || token[at] == 'i')) {
            const size_t end = token.find(',', at);
            double volume = 0;
            if (!NumberIn(token.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1), -100, 100,
                          volume))
                return false;
            at = end == std::string::npos ? token.size() : end;
        }
        if (at < token.size()) {
            if (token[at] != ',' || at + 1 == token.size())
                return false;
            ++at;
        }
    }
    return true;
}

// A filter width: a number with an optional unit (q, o, h, k).
bool Width(const std::string& token)
{
    if (token.empty())
        return false;
    // The unit letter is removed before the number is read, so "0.7q" is checked as 0.7, and a
    // unit without a number is refused.
    const bool unit = std::strchr("qohk", token.back()) != nullptr;
    double width = 0;
    return NumberIn(unit ? token.substr(0, token.size() - 1) : token, 0.0001, 100000, width);
}

// Reads the tokens once from left to right; at_ is the next unread token. Both references belong
// to the caller and must outlive the reader.
class RecipeReader {
public:
    RecipeReader(const std::vector<std::string>& effects, std::string& error) : tokens_(effects), error_(error) {}

    bool Check(double& seconds)
    {
        if (tokens_.size() > 256)
            return Fail("a recipe has at most 256 sox arguments");
        if (tokens_.empty() || tokens_[0] != "synth")
            return Fail("a recipe starts with \"synth\" and the sound's length in seconds");
        // Effect moves at_ past its own arguments, so each round begins at a name. In "vol 0.5 3"
        // the "3" is left over and refused as an unknown effect.
        while (at_ < tokens_.size()) {
            const std::string effect = tokens_[at_++];
            if (!Effect(effect))
                return false;
        }
        seconds = seconds_;
        // Tested after all effects because later ones can lengthen the sound. seconds_ never
        // shrinks once synth has set it, so even a length that overflowed to infinity is refused
        // here.
        if (seconds_ > kMaxRecipeSeconds) {
            char text[160];
            std::snprintf(text, sizeof(text), "the sound would last up to %.6g s; a recipe makes at most %.6g s",
                          seconds_, kMaxRecipeSeconds);
            return Fail(text);
        }
        return true;
    }

private:
    bool Fail(const std::string& message)
    {
        error_ = message;
        return false;
    }
    bool Expected(const std::string& effect, const char* what)
    {
        // The refused token has not been consumed at this point, so it can be quoted in the
        // message.
        const std::string got = at_ < tokens_.size() ? "\"" + tokens_[at_] + "\"" : "nothing";
        return Fail("sox effect \"" + effect + "\" expects " + what + ", got " + got);
    }
    bool Has() const { return at_ < tokens_.size(); }
    const std::string& Peek() const { return tokens_[at_]; }
    // The next token as a number in [low, high]; false leaves it.
    bool TakeNumber(double low, double high, double& out)
    {
        if (!Has() || !NumberIn(Peek(), low, high, out))
            return false;
        ++at_;
        return true;
    }
    bool TakeIf(const char* const* names, size_t count)
    {
        if (!Has() || !OneOf(Peek(), names, count))
            return false;
        ++at_;
        return true;
    }

    // Takes the arguments of one effect, whose name Check has already consumed. Required arguments
    // fail through Expected; optional ones are taken only if they match, and otherwise stay for
    // Check to read as a name. A new effect needs a branch here and its name in
    // SoxRecipeEffectNames.
    bool Effect(const std::string& effect)
    {
        double value = 0;
        if (effect == "synth") {
            // A second synth would overwrite seconds_ and lose the time that earlier effects
            // added.
            if (synthSeen_)
                return Fail("a recipe has one \"synth\", at its start");
            synthSeen_ = true;
            if (!TakeNumber(0.0001, 1e9, value))
                return Expected(effect, "the sound's length in seconds");
            seconds_ = value;
            int groups = 0;
            // Each waveform starts a group. In "synth 0.5 sine 440 square mix 880 0 25" the first
            // group is sine at 440, and the second is square, combined by mix, at 880 with the
            // parameters 0 and 25.
            while (TakeIf(kWaveforms, sizeof(kWaveforms) / sizeof(kWaveforms[0]))) {
                ++groups;
                TakeIf(kCombines, sizeof(kCombines) / sizeof(kCombines[0]));
                if (Has() && Frequency(Peek()))
                    ++at_;
                // Offset, phase and the waveform's shape parameters.
                int parameters = 0;
                while (parameters < 5 && TakeNumber(-100, 100, value))
                    ++parameters;
            }
            if (groups == 0)
                return Expected(effect, "a waveform (sine, square, whitenoise, pluck, ...)");
            return true;
        }
        if (effect == "lowpass" || effect == "highpass" || effect == "bandpass") {
            if (Has() && (Peek() == "-1" || Peek() == "-2" || Peek() == "-c"))
                ++at_;
            // FrequencyEnd also accepts notes and "%N", which are ruled out here; "800" and "2k"
            // remain.
            if (!Has() || !FrequencyEnd(Peek()) || Peek()[0] == '%' ||
                std::isalpha(static_cast<unsigned char>(Peek()[0])))
                return Expected(effect, "a frequency in Hz");
            ++at_;
            // An effect name that follows is not mistaken for a width: in "lowpass 800 tremolo"
            // the final "o" looks like a unit, but "tremol" is not a number, so the token stays.
            if (Has() && Width(Peek()))
                ++at_;
            else if (effect == "bandpass")
                return Expected(effect, "a width after the frequency");
            return true;
        }
        if (effect == "fade") {
            static const char* const kShapes[] = {"q", "h", "t", "l", "p"};
            TakeIf(kShapes, 5);
            if (!TakeNumber(0, kMaxRecipeSeconds, value))
                return Expected(effect, "a fade-in time in seconds");
            // The stop position and the fade-out time.
            int more = 0;
            // A stop position could shorten the sound, but seconds_ is left alone since it only
            // has to be an upper bound.
            while (more < 2 && TakeNumber(0, 1e9, value))
                ++more;
            return true;
        }
        if (effect == "gain") {
            static const char* const kOptions[] = {"-e", "-B", "-b", "-r", "-n", "-l", "-h"};
            int options = 0;
            // Options are taken before the level, so "-n -3" reads "-n" as an option and "-3" as
            // the level in dB.
            while (options < 7 && TakeIf(kOptions, 7))
                ++options;
            TakeNumber(-120, 60, value);
            return true;
        }
        if (effect == "vol") {
            if (!TakeNumber(0, 10, value))
                return Expected(effect, "a gain factor from 0 to 10");
            return true;
        }
        if (effect == "tremolo") {
            if (!TakeNumber(0.1, 1000, value))
                return Expected(effect, "a speed in Hz");
            TakeNumber(0, 100, value);
            return true;
        }
        if (effect == "delay" || effect == "pad") {
            double longest = 0;
            double total = 0;
            int count = 0;
            // delay: one per channel (the longest counts); pad: before and after.
            const int most = effect == "delay" ? 16 : 2;
            while (count < most && TakeNumber(0, 1e9, value)) {
                longest = value > longest ? value : longest;
                total += value;
                ++count;
            }
            if (count == 0)
                return Expected(effect, "seconds");
            // Channel delays overlap while padding adds up: "delay 0 0.5" adds 0.5 s, and "pad 1
            // 1" adds 2 s.
            seconds_ += effect == "delay" ? longest : total;
            return true;
        }
        if (effect == "remix") {
            int count = 0;
            while (count < 2 && Has() && RemixSpec(Peek())) {
                ++at_;
                ++count;
            }
            if (count == 0)
                return Expected(effect, "output channels (\"-\", \"1\", \"1,2\", \"1v0.5\")");
            return true;
        }
        if (effect == "repeat") {
            if (!TakeNumber(0, 1000, value) || value != std::floor(value))
                return Expected(effect, "a whole number of repeats from 0 to 1000");
            // The sound plays once plus the repeats, and only time added so far is multiplied: 2 s
            // with "delay 0 0.5" is 2.5 s, and "repeat 3" makes it 10 s. A delay after the repeat
            // would be added just once.
            seconds_ *= value + 1;
            return true;
        }
        if (effect == "reverb") {
            if (Has() && Peek() == "-w")
                ++at_;
            // Reverberance, damping, room scale, stereo depth, pre-delay, wet gain.
            int parameters = 0;
            while (parameters < 6 && TakeNumber(-10, 500, value))
                ++parameters;
            return true;
        }
        if (effect == "trim") {
            if (!TakeNumber(0, 1e9, value))
                return Expected(effect, "a start in seconds");
            // The optional length is read but not subtracted, so "synth 40 trim 0 5" is still
            // refused as a 40 s sound.
            TakeNumber(0, 1e9, value);
            return true;
        }
        if (effect == "reverse")
            return true;
        return Fail("sox effect \"" + effect + "\" is not one a recipe may use (" + SoxRecipeEffectNames() + ")");
    }

    const std::vector<std::string>& tokens_;
    std::string& error_;
    size_t at_ = 0;
    double seconds_ = 0;
    bool synthSeen_ = false;
};

}  // namespace

const char* SoxRecipeEffectNames()
{
    // Kept by hand in step with the branches of Effect; it is quoted when an effect is unknown.
    return "synth, lowpass, highpass, bandpass, fade, gain, vol, tremolo, delay, pad, remix, repeat, reverb, trim, "
           "reverse";
}

bool CheckSoxRecipe(const std::vector<std::string>& effects, double& seconds, std::string& error)
{
    // A recipe refused while its effects are read leaves this 0; one refused for its length leaves
    // the computed length.
    seconds = 0;
    return RecipeReader(effects, error).Check(seconds);
}
