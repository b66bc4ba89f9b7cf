/*
 * Matches Lua patterns by recursive backtracking and charges the work to the running script.
 * FindOrMatch, GmatchNext and Gsub each set up their own Matcher, try Match at successive subject
 * positions and turn the captures into Lua values. Match loops over simple items and hands the
 * others to the expand and capture helpers, which call it again for the rest of the pattern. Null
 * means no match; the capture helpers then undo their changes so that another way can be tried.
 * Only the charger is shared between calls.
 */
#include "script/LuaPatternLibrary.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cctype>
#include <cstddef>
#include <cstring>

namespace {

constexpr int kMaxCaptures = 32;
// Negative, so neither marker can be taken for the length of a finished capture.
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
constexpr int kStepsPerCharge = 256;
constexpr const char* kSpecials = "^$*+?.([%-";

LuaStepCharger gCharger = nullptr;

// Only captures below level hold meaning, so lowering level drops the later ones without clearing
// them.
struct Matcher {
    const char* subject;     // first character
    const char* subjectEnd;  // one past the last
    const char* patternEnd;
    lua_State* L;
    int level;  // captures opened
    int depth;  // nested Match calls
    int steps;  // not yet charged
    struct {
        const char* start;
        ptrdiff_t length;
    } captures[kMaxCaptures];
};

// Counts one step and passes the count on at 256. The charger may raise a Lua error that leaves
// the matcher at once, so hold nothing that needs releasing across a step.
void Step(Matcher& m)
{
    if (++m.steps >= kStepsPerCharge) {
        if (gCharger)
            gCharger(m.L, m.steps);
        m.steps = 0;
    }
}

// Charges what is left below the threshold; otherwise a match of 40 steps would cost the script
// nothing.
void ChargeRest(Matcher& m)
{
    if (m.steps > 0 && gCharger)
        gCharger(m.L, m.steps);
    m.steps = 0;
}

// Tests c against the character after a '%'. An upper-case class letter gives the complement: %D
// with '7' finds isdigit true and returns false. A character that names no class stands for
// itself. The ctype functions need c in 0 to 255, so callers cast through unsigned char.
bool MatchesClass(int c, int classLetter)
{
    bool result;
    switch (std::tolower(classLetter)) {
    case 'a': result = std::isalpha(c); break;
    case 'c': result = std::iscntrl(c); break;
    case 'd': result = std::isdigit(c); break;
    case 'l': result = std::islower(c); break;
    case 'p': result = std::ispunct(c); break;
    case 's': result = std::isspace(c); break;
    case 'u': result = std::isupper(c); break;
    case 'w': result = std::isalnum(c); break;
    case 'x': result = std::isxdigit(c); break;
    case 'z': result = c == 0; break;
    default: return classLetter == c;
    }
    return std::isupper(classLetter) ? !result : result;
}

// The end of the single-character class at p.
const char* ClassEnd(Matcher& m, const char* p)
{
    const char c = *p++;
    if (c == '%') {
        if (p >= m.patternEnd)
            luaL_error(m.L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        if (p < m.patternEnd && *p == '^')
            ++p;
        // The first character of a set is itself even when it is ']'.
        do {
            if (p >= m.patternEnd)
                luaL_error(m.L, "malformed pattern (missing ']')");
            const char d = *p++;
            // The escaped character is skipped too, so the first ']' in [%]] does not close the
            // set.
            if (d == '%' && p < m.patternEnd)
                ++p;
        } while (p >= m.patternEnd || *p != ']');
        return p + 1;
    }
    return p;
}

// p at '[', setEnd at its ']'.
bool MatchesSet(int c, const char* p, const char* setEnd)
{
    bool wanted = true;
    if (p[1] == '^') {
        wanted = false;
        // Moves onto the '^', so the loop's first increment lands on the first member.
        ++p;
    }
    while (++p < setEnd) {
        if (*p == '%') {
            ++p;
            if (MatchesClass(c, static_cast<unsigned char>(*p)))
                return wanted;
        } else if (p[1] == '-' && p + 2 < setEnd) {
            // A '-' makes a range only with a character after it inside the set: [a-c] spans a to
            // c, but in [+-] it matches itself.
            p += 2;
            if (static_cast<unsigned char>(p[-2]) <= c && c <= static_cast<unsigned char>(*p))
                return wanted;
        } else if (static_cast<unsigned char>(*p) == c) {
            return wanted;
        }
    }
    return !wanted;
}

bool MatchesSingle(int c, const char* p, const char* classEnd)
{
    switch (*p) {
    case '.': return true;
    case '%': return MatchesClass(c, static_cast<unsigned char>(p[1]));
    case '[': return MatchesSet(c, p, classEnd - 1);
    default: return static_cast<unsigned char>(*p) == c;
    }
}

const char* Match(Matcher& m, const char* s, const char* p);

// Greedy repetition: takes all the characters the item accepts, then gives them back one by one
// until the rest matches. For a*ab on aaab, count reaches 3, the rest fails at offset 3, then
// matches at offset 2 and ends at 4. For '+' the caller has already passed the one required
// character.
const char* MaxExpand(Matcher& m, const char* s, const char* p, const char* classEnd)
{
    ptrdiff_t count = 0;
    while (s + count < m.subjectEnd && MatchesSingle(static_cast<unsigned char>(s[count]), p, classEnd)) {
        ++count;
        Step(m);
    }
    while (count >= 0) {
        if (const char* result = Match(m, s + count, classEnd + 1))
            return result;
        --count;
        Step(m);
    }
    return nullptr;
}

// Lazy repetition: takes one more character only when the rest of the pattern fails. For <.-> on
// <a><b>, '>' is tried at offsets 1 and 2, giving <a>.
const char* MinExpand(Matcher& m, const char* s, const char* p, const char* classEnd)
{
    for (;;) {
        Step(m);
        if (const char* result = Match(m, s, classEnd + 1))
            return result;
        if (s < m.subjectEnd && MatchesSingle(static_cast<unsigned char>(*s), p, classEnd))
            ++s;
        else
            return nullptr;
    }
}

// Matches the rest of the pattern inside this call, so that a failure can take the capture back
// before the caller tries another way.
const char* StartCapture(Matcher& m, const char* s, const char* p, ptrdiff_t what)
{
    if (m.level >= kMaxCaptures)
        luaL_error(m.L, "too many captures");
    m.captures[m.level].start = s;
    m.captures[m.level].length = what;
    ++m.level;
    const char* result = Match(m, s, p);
    if (!result)
        --m.level;
    return result;
}

// Closes the innermost open capture: in ((a)b) the first ')' finds index 1, the second index 0. On
// failure it is opened again, because an earlier item may reach this ')' at another position.
const char* EndCapture(Matcher& m, const char* s, const char* p)
{
    int open = -1;
    for (int i = m.level - 1; i >= 0; --i)
        if (m.captures[i].length == kCaptureUnfinished) {
            open = i;
            break;
        }
    if (open < 0)
        luaL_error(m.L, "invalid pattern capture");
    m.captures[open].length = s - m.captures[open].start;
    const char* result = Match(m, s, p);
    if (!result)
        m.captures[open].length = kCaptureUnfinished;
    return result;
}

// Turns the digit of a back reference into an index, '1' giving 0. An unclosed capture is refused,
// since its length is only a marker.
int CheckCapture(Matcher& m, int letter)
{
    const int index = letter - '1';
    if (index < 0 || index >= m.level || m.captures[index].length == kCaptureUnfinished)
        return luaL_error(m.L, "invalid capture index");
    return index;
}

const char* MatchBackReference(Matcher& m, const char* s, int letter)
{
    const int index = CheckCapture(m, letter);
    const size_t length = size_t(m.captures[index].length);
    // The room left is compared first, so memcmp stays inside the subject. A position capture's -2
    // becomes a huge size_t, so a reference to one fails to match.
    if (size_t(m.subjectEnd - s) >= length && std::memcmp(m.captures[index].start, s, length) == 0)
        return s + length;
    return nullptr;
}

// Matches %bxy, with p at the x. The close character is tested first, so two equal delimiters
// still end the match. For %b() on (a(b)c), depth goes 1, 2, 1, 0.
const char* MatchBalance(Matcher& m, const char* s, const char* p)
{
    if (p + 1 >= m.patternEnd)
        luaL_error(m.L, "unbalanced pattern");
    if (s >= m.subjectEnd || *s != *p)
        return nullptr;
    const char open = p[0];
    const char close = p[1];
    int depth = 1;
    while (++s < m.subjectEnd) {
        Step(m);
        if (*s == close) {
            if (--depth == 0)
                return s + 1;
        } else if (*s == open) {
            ++depth;
        }
    }
    return nullptr;
}

// Returns the end of the match of p at s, or null. Simple items loop without recursion; depth
// counts nested calls and so bounds the C stack. Leave the loop by break, not return, or depth
// would stay too high.
const char* Match(Matcher& m, const char* s, const char* p)
{
    if (++m.depth > kMaxPatternDepth)
        luaL_error(m.L, "pattern too complex");
    const char* result = nullptr;
    for (;;) {
        Step(m);
        if (p == m.patternEnd) {
            result = s;
            break;
        }
        if (*p == '(') {
            result = p + 1 < m.patternEnd && p[1] == ')' ? StartCapture(m, s, p + 2, kCapturePosition)
                                                         : StartCapture(m, s, p + 1, kCaptureUnfinished);
            break;
        }
        if (*p == ')') {
            result = EndCapture(m, s, p + 1);
            break;
        }
        // Elsewhere than at the pattern's end, '$' falls through and matches itself.
        if (*p == '$' && p + 1 == m.patternEnd) {
            result = s == m.subjectEnd ? s : nullptr;
            break;
        }
        if (*p == '%' && p + 1 < m.patternEnd) {
            if (p[1] == 'b') {
                s = MatchBalance(m, s, p + 2);
                if (!s)
                    break;
                p += 4;
                continue;
            }
            if (p[1] == 'f') {
                p += 2;
                if (p >= m.patternEnd || *p != '[')
                    luaL_error(m.L, "missing '[' after '%%f' in pattern");
                const char* setEnd = ClassEnd(m, p);
                // The edges of the subject count as a zero byte, so %f[%w] can match at the very
                // start and %f[%W] at the very end. A search that begins later still sees the
                // character before it.
                const int previous = s == m.subject ? 0 : static_cast<unsigned char>(s[-1]);
                const int current = s < m.subjectEnd ? static_cast<unsigned char>(*s) : 0;
                if (MatchesSet(previous, p, setEnd - 1) || !MatchesSet(current, p, setEnd - 1))
                    break;
                p = setEnd;
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(p[1]))) {
                s = MatchBackReference(m, s, static_cast<unsigned char>(p[1]));
                if (!s)
                    break;
                p += 2;
                continue;
            }
        }
        const char* classEnd = ClassEnd(m, p);
        const bool single = s < m.subjectEnd && MatchesSingle(static_cast<unsigned char>(*s), p, classEnd);
        const char quantifier = classEnd < m.patternEnd ? *classEnd : '\0';
        if (quantifier == '?') {
            // Tries with the optional character first; if the rest fails, the loop goes on without
            // it at the same s.
            if (single && (result = Match(m, s + 1, classEnd + 1)) != nullptr)
                break;
            p = classEnd + 1;
            continue;
        }
        if (quantifier == '*') {
            result = MaxExpand(m, s, p, classEnd);
            break;
        }
        if (quantifier == '+') {
            result = single ? MaxExpand(m, s + 1, p, classEnd) : nullptr;
            break;
        }
        if (quantifier == '-') {
            result = MinExpand(m, s, p, classEnd);
            break;
        }
        if (!single)
            break;
        ++s;
        p = classEnd;
    }
    --m.depth;
    return result;
}

// When the pattern has no captures, index 0 stands for the whole match, so %1 works in a
// replacement for such a pattern. A position capture is 1-based: () at offset 2 pushes 3.
void PushCapture(Matcher& m, int index, const char* s, const char* e)
{
    if (index >= m.level) {
        if (index != 0)
            luaL_error(m.L, "invalid capture index");
        lua_pushlstring(m.L, s, size_t(e - s));
        return;
    }
    const ptrdiff_t length = m.captures[index].length;
    if (length == kCaptureUnfinished)
        luaL_error(m.L, "unfinished capture");
    if (length == kCapturePosition)
        lua_pushinteger(m.L, m.captures[index].start - m.subject + 1);
    else
        lua_pushlstring(m.L, m.captures[index].start, size_t(length));
}

// Find passes null for s because it has already pushed the match's positions; a pattern without
// captures then adds nothing.
int PushCaptures(Matcher& m, const char* s, const char* e)
{
    const int count = m.level == 0 && s ? 1 : m.level;
    luaL_checkstack(m.L, count, "too many captures");
    for (int i = 0; i < count; ++i)
        PushCapture(m, i, s, e);
    return count;
}

// The strings are not copied, so they must stay on the Lua stack or in an upvalue while the
// matcher runs.
void Prepare(Matcher& m, lua_State* L, const char* subject, size_t subjectLength, const char* pattern,
             size_t patternLength)
{
    m.subject = subject;
    m.subjectEnd = subject + subjectLength;
    m.patternEnd = pattern + patternLength;
    m.L = L;
    m.level = 0;
    m.depth = 0;
    m.steps = 0;
}

// Counts negative positions from the end: with length 5, -2 gives 4, while -9 gives 0, which the
// caller raises to the first character.
ptrdiff_t RelativePosition(ptrdiff_t position, size_t length)
{
    if (position < 0)
        position += ptrdiff_t(length) + 1;
    return position >= 0 ? position : 0;
}

const char* FindPlain(const char* subject, size_t subjectLength, const char* text, size_t textLength)
{
    if (textLength == 0)
        return subject;
    if (textLength > subjectLength)
        return nullptr;
    const char* last = subject + (subjectLength - textLength);
    for (const char* s = subject; s <= last; ++s)
        if (*s == *text && std::memcmp(s + 1, text + 1, textLength - 1) == 0)
            return s;
    return nullptr;
}

int FindOrMatch(lua_State* L, bool find)
{
    size_t subjectLength = 0;
    size_t patternLength = 0;
    const char* subject = luaL_checklstring(L, 1, &subjectLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    // 0-based from here. A start past the end is cut to the length, so finding an empty text in
    // abc from 10 gives 4 and 3.
    ptrdiff_t start = RelativePosition(luaL_optinteger(L, 3, 1), subjectLength) - 1;
    if (start < 0)
        start = 0;
    else if (size_t(start) > subjectLength)
        start = ptrdiff_t(subjectLength);
    if (find && (lua_toboolean(L, 4) || std::strpbrk(pattern, kSpecials) == nullptr)) {
        const char* found = FindPlain(subject + start, subjectLength - size_t(start), pattern, patternLength);
        if (found) {
            lua_pushinteger(L, found - subject + 1);
            lua_pushinteger(L, ptrdiff_t(found - subject) + ptrdiff_t(patternLength));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    Matcher m;
    const bool anchored = patternLength > 0 && *pattern == '^';
    if (anchored) {
        ++pattern;
        --patternLength;
    }
    Prepare(m, L, subject, subjectLength, pattern, patternLength);
    const char* s = subject + start;
    // An attempt is made at subjectEnd too, so a pattern that can match nothing succeeds even in
    // an empty subject.
    do {
        m.level = 0;
        m.depth = 0;
        if (const char* e = Match(m, s, pattern)) {
            ChargeRest(m);
            if (find) {
                lua_pushinteger(L, s - subject + 1);
                lua_pushinteger(L, e - subject);
                return PushCaptures(m, nullptr, nullptr) + 2;
            }
            return PushCaptures(m, s, e);
        }
    } while (s++ < m.subjectEnd && !anchored);
    ChargeRest(m);
    lua_pushnil(L);
    return 1;
}

int Find(lua_State* L)
{
    return FindOrMatch(L, true);
}

int MatchFunction(lua_State* L)
{
    return FindOrMatch(L, false);
}

// Upvalues: the subject, the pattern, the position to go on from.
int GmatchNext(lua_State* L)
{
    size_t subjectLength = 0;
    size_t patternLength = 0;
    const char* subject = lua_tolstring(L, lua_upvalueindex(1), &subjectLength);
    const char* pattern = lua_tolstring(L, lua_upvalueindex(2), &patternLength);
    Matcher m;
    Prepare(m, L, subject, subjectLength, pattern, patternLength);
    // A leading '^' is no anchor here; Match takes it as an ordinary character. After an empty
    // match at the end the stored offset is length + 1, so the loop is skipped and the iteration
    // ends.
    for (const char* s = subject + lua_tointeger(L, lua_upvalueindex(3)); s <= m.subjectEnd; ++s) {
        m.level = 0;
        m.depth = 0;
        if (const char* e = Match(m, s, pattern)) {
            ChargeRest(m);
            lua_Integer next = e - subject;
            if (e == s)
                ++next;  // an empty match: go on one character further
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(m, s, e);
        }
    }
    ChargeRest(m);
    return 0;
}

int Gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    // Drops extra arguments, so that the offset pushed next becomes upvalue 3.
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &GmatchNext, 3);
    return 1;
}

// Expands %0 to the match and %1 to %9 to captures; '%' before another character gives that
// character. With (a)(b) on ab, the text %2%1 gives ba.
void AddReplacementText(Matcher& m, luaL_Buffer* buffer, const char* s, const char* e)
{
    size_t length = 0;
    const char* text = lua_tolstring(m.L, 3, &length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '%') {
            luaL_addchar(buffer, text[i]);
            continue;
        }
        ++i;
        if (i >= length || !std::isdigit(static_cast<unsigned char>(text[i]))) {
            if (i < length)
                luaL_addchar(buffer, text[i]);
        } else if (text[i] == '0') {
            luaL_addlstring(buffer, s, size_t(e - s));
        } else {
            PushCapture(m, text[i] - '1', s, e);
            luaL_addvalue(buffer);
        }
    }
}

// Adds one value to the buffer; a nil or false result keeps the original match. The buffer may
// hold pieces on the stack, so the replacement is read at absolute index 3 and other pushed values
// must be gone before luaL_addvalue.
void AddReplacement(Matcher& m, luaL_Buffer* buffer, const char* s, const char* e)
{
    lua_State* L = m.L;
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING: AddReplacementText(m, buffer, s, e); return;
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int count = PushCaptures(m, s, e);
        lua_call(L, count, 1);
        break;
    }
    default:  // a table
        PushCapture(m, 0, s, e);
        lua_gettable(L, 3);
        break;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(buffer);
}

int Gsub(lua_State* L)
{
    size_t subjectLength = 0;
    size_t patternLength = 0;
    const char* subject = luaL_checklstring(L, 1, &subjectLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    const int replacementType = lua_type(L, 3);
    // At most one match starts at each character and one at the end, so length + 1 means no limit:
    // abc with an empty pattern and '-' gives -a-b-c- and 4.
    const lua_Integer maxReplacements = luaL_optinteger(L, 4, lua_Integer(subjectLength) + 1);
    luaL_argcheck(L,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    const bool anchored = patternLength > 0 && *pattern == '^';
    if (anchored) {
        ++pattern;
        --patternLength;
    }
    Matcher m;
    Prepare(m, L, subject, subjectLength, pattern, patternLength);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    const char* s = subject;
    lua_Integer count = 0;
    while (count < maxReplacements) {
        m.level = 0;
        m.depth = 0;
        const char* e = Match(m, s, pattern);
        if (e) {
            ++count;
            ChargeRest(m);
            AddReplacement(m, &buffer, s, e);
        }
        // An empty match also copies one character and moves on, or the next round would match at
        // the same place.
        if (e && e > s)
            s = e;
        else if (s < m.subjectEnd)
            luaL_addchar(&buffer, *s++);
        else
            break;
        if (anchored)
            break;
    }
    ChargeRest(m);
    luaL_addlstring(&buffer, s, size_t(m.subjectEnd - s));
    luaL_pushresult(&buffer);
    lua_pushinteger(L, count);
    return 2;
}

}  // namespace

// Changes the existing string table, which Lua's string metatable indexes, so s:find() gets the
// new functions too. The charger is one for the whole process: a later call replaces it for
// earlier states as well.
void OpenBoundedPatterns(lua_State* L, LuaStepCharger charger)
{
    gCharger = charger;
    lua_getglobal(L, LUA_STRLIBNAME);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const luaL_Reg functions[] = {
        {"find", &Find},
        {"match", &MatchFunction},
        {"gmatch", &Gmatch},
        {"gsub", &Gsub},
    };
    for (const luaL_Reg& function : functions) {
        lua_pushcfunction(L, function.func);
        lua_setfield(L, -2, function.name);
    }
    lua_pop(L, 1);
}
