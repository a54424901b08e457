// The core word table and the routines of the heap, string, dictionary and output words
// that do more than the inner loop's few lines.
#include <algorithm>
#include <cstdio>
#include <string>

#include "script/console.h"
#include "script/interp.h"

namespace tarkel {

namespace {

// In table order: lookup meets the words in this order and WORDS lists them so.
// clang-format off
const PrimitiveRow kCoreWords[] = {
    {"0+", Op::Add}, {"0-", Op::Sub}, {"0*", Op::Mul}, {"0/", Op::Div}, {"0MOD", Op::Mod},
    {"0/MOD", Op::DivMod}, {"0MIN", Op::Min}, {"0MAX", Op::Max}, {"0NEGATE", Op::Negate},
    {"0ABS", Op::Abs}, {"0=", Op::Eq}, {"0<>", Op::Ne}, {"0>", Op::Gt}, {"0<", Op::Lt},
    {"0>=", Op::Ge}, {"0<=", Op::Le}, {"0AND", Op::And}, {"0OR", Op::Or}, {"0XOR", Op::Xor},
    {"0NOT", Op::Not}, {"0SHIFT", Op::Shift},

    {"0DEPTH", Op::Depth}, {"0CLEAR", Op::Clear}, {"0DUP", Op::Dup}, {"0DROP", Op::Drop},
    {"0SWAP", Op::Swap}, {"0OVER", Op::Over}, {"0PICK", Op::Pick}, {"0ROT", Op::Rot},
    {"0-ROT", Op::MinusRot}, {"0ROLL", Op::Roll}, {"0>R", Op::ToR}, {"0R>", Op::RFrom},
    {"0R@", Op::RFetch},

    {"01+", Op::OnePlus}, {"02+", Op::TwoPlus}, {"01-", Op::OneMinus}, {"02-", Op::TwoMinus},
    {"02*", Op::TwoStar}, {"02/", Op::TwoSlash}, {"00=", Op::ZeroEq}, {"00<>", Op::ZeroNe},
    {"00>", Op::ZeroGt}, {"00<", Op::ZeroLt},

    {"02DUP", Op::TwoDup}, {"02DROP", Op::TwoDrop}, {"02SWAP", Op::TwoSwap},
    {"02OVER", Op::TwoOver}, {"02ROT", Op::TwoRot}, {"02VARIABLE", Op::TwoVariable},
    {"02CONSTANT", Op::TwoConstant}, {"02!", Op::TwoStore}, {"02@", Op::TwoFetch},

    {"0VARIABLE", Op::Variable}, {"0CONSTANT", Op::Constant}, {"0!", Op::Store},
    {"0@", Op::Fetch}, {"0+!", Op::PlusStore}, {"0ALLOT", Op::Allot}, {"0,", Op::Comma},
    {"0C!", Op::CStore}, {"0C@", Op::CFetch}, {"0C,", Op::CComma}, {"0C=", Op::CAlign},
    {"0HERE", Op::Here},

    {"0(STRLIT)", Op::StrLit}, {"0STRING", Op::String}, {"0STRCPY", Op::StrCpy},
    {"0S!", Op::StrCpy}, {"0STRCAT", Op::StrCat}, {"0S+", Op::StrCat}, {"0STRLEN", Op::StrLen},
    {"0STRCMP", Op::StrCmp}, {"0STRCHAR", Op::StrChar}, {"0SUBSTR", Op::SubStr},
    {"0COMPARE", Op::StrCmp}, {"0STRFORM", Op::StrForm}, {"0FSTRFORM", Op::FStrForm},
    {"0STRINT", Op::StrInt}, {"0STRREAL", Op::StrReal},

    {"0(FLIT)", Op::FLit}, {"0F+", Op::FAdd}, {"0F-", Op::FSub}, {"0F*", Op::FMul},
    {"0F/", Op::FDiv}, {"0FMIN", Op::FMin}, {"0FMAX", Op::FMax}, {"0FNEGATE", Op::FNegate},
    {"0FABS", Op::FAbs}, {"0F=", Op::FEq}, {"0F<>", Op::FNe}, {"0F>", Op::FGt},
    {"0F<", Op::FLt}, {"0F>=", Op::FGe}, {"0F<=", Op::FLe}, {"0F.", Op::FDot},
    {"0FLOAT", Op::Float}, {"0FIX", Op::Fix},

    {"0(NEST)", Op::Nest}, {"0EXIT", Op::Exit}, {"0(LIT)", Op::Lit}, {"0BRANCH", Op::Branch},
    {"0?BRANCH", Op::QBranch}, {"1IF", Op::If}, {"1ELSE", Op::Else}, {"1THEN", Op::Then},
    {"0?DUP", Op::QDup}, {"1BEGIN", Op::Begin}, {"1UNTIL", Op::Until}, {"1AGAIN", Op::Again},
    {"1WHILE", Op::While}, {"1REPEAT", Op::Repeat}, {"1DO", Op::Do}, {"1?DO", Op::QDo},
    {"1LOOP", Op::Loop}, {"1+LOOP", Op::PlusLoop}, {"0(XDO)", Op::XDo}, {"0(X?DO)", Op::XQDo},
    {"0(XLOOP)", Op::XLoop}, {"0(+XLOOP)", Op::XPlusLoop}, {"0LEAVE", Op::Leave},
    {"0I", Op::I}, {"0J", Op::J}, {"0QUIT", Op::Quit}, {"0ABORT", Op::Abort},
    {"1ABORT\"", Op::AbortQuote}, {"0TRACE", Op::Trace}, {"0WALKBACK", Op::Walkback},

    {"0:", Op::Colon}, {"1;", Op::Semicolon}, {"0IMMEDIATE", Op::Immediate},
    {"1[", Op::LeftBracket}, {"0]", Op::RightBracket}, {"0CREATE", Op::Create},
    {"0FORGET", Op::Forget}, {"0DOES>", Op::Does}, {"0'", Op::Tick}, {"1[']", Op::BracketTick},
    {"0EXECUTE", Op::Execute}, {"0>BODY", Op::ToBody}, {"0STATE", Op::State}, {"0FIND", Op::Find},
    {"0>NAME", Op::ToName}, {"0>LINK", Op::ToLink}, {"0BODY>", Op::BodyFrom},
    {"0NAME>", Op::NameFrom}, {"0LINK>", Op::ToLink}, {"0N>LINK", Op::NToLink},
    {"0L>NAME", Op::LToName}, {"0NAME>S!", Op::NameToString}, {"0S>NAME!", Op::StringToName},
    {"1[COMPILE]", Op::BracketCompile}, {"1LITERAL", Op::Literal}, {"0COMPILE", Op::Compile},
    {"0<MARK", Op::LessMark}, {"0<RESOLVE", Op::LessResolve}, {"0>MARK", Op::GreaterMark},
    {"0>RESOLVE", Op::GreaterResolve},

    {"0.", Op::Dot}, {"0?", Op::Question}, {"0CR", Op::Cr}, {"0.S", Op::DotS},
    {"1.\"", Op::DotQuote}, {"1.(", Op::DotParen}, {"0TYPE", Op::Type}, {"0WORDS", Op::Words},
    {"0EVALUATE", Op::Evaluate},
};
// clang-format on

// A string argument: an address in the heap area with its NUL inside it.
bool stringArg(InterpState& st, Cell cell, Addr& a, int64_t& length)
{
    a = static_cast<Addr>(cell);
    length = heapStringLength(st, a);
    if (length >= 0)
        return true;
    raiseError(st, kBadPointer);
    return false;
}

// A destination for n bytes.
bool destination(InterpState& st, Addr a, uint64_t n)
{
    if (n <= UINT32_MAX && inHeapArea(st, a, static_cast<uint32_t>(n)))
        return true;
    raiseError(st, kBadPointer);
    return false;
}

const char* text(const InterpState& st, Addr a) { return reinterpret_cast<const char*>(st.mem + a); }

// How many bytes a formatted result may fill at s: the rest of its temporary buffer, or the
// data space of the word it lies in (up to the next entry or HERE), and never more than a token.
uint32_t formatCapacity(const InterpState& st, Addr s)
{
    Addr limit = st.heapTop;
    if (s < st.heapBase) {
        uint32_t slice = static_cast<uint32_t>(st.sizes.tempStrL);
        limit = st.areaStart + ((s - st.areaStart) / slice + 1) * slice;
    } else {
        if (s < st.here)
            limit = st.here;
        uint32_t steps = dictionaryWalkLimit(st);
        for (Addr xt = st.head; xt >= st.heapBase && steps--;) {
            Addr start = static_cast<Addr>(loadCell(st, xt + 8)) == static_cast<Addr>(Op::DoesCode) ? xt - 4 : xt;
            if (start > s && start < limit)
                limit = start;
            Addr link = static_cast<Addr>(loadCell(st, xt));
            if (!isEntry(st, link) || link >= xt)
                break;
            xt = link;
        }
    }
    return std::min<uint32_t>(limit - s, kTokenChars + 1);
}

// Checks that a printf format takes exactly one argument of the wanted kind and returns it
// without length modifiers, so the argument can be passed as int or double.
bool oneArgumentFormat(std::string_view format, bool real, std::string& clean)
{
    const std::string_view conversions = real ? "eEfFgGaA" : "diouxXc";
    int arguments = 0;
    clean.clear();
    for (size_t i = 0; i < format.size(); ++i) {
        clean.push_back(format[i]);
        if (format[i] != '%')
            continue;
        if (++i >= format.size())
            return false;
        if (format[i] == '%') {
            clean.push_back('%');
            continue;
        }
        while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos)
            clean.push_back(format[i++]);
        while (i < format.size() && ((format[i] >= '0' && format[i] <= '9') || format[i] == '.'))
            clean.push_back(format[i++]);
        while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos)
            ++i;
        if (i >= format.size() || conversions.find(format[i]) == std::string_view::npos)
            return false;
        clean.push_back(format[i]);
        ++arguments;
    }
    return arguments == 1;
}

template <typename Value>
void formatInto(InterpState& st, Value value, bool real)
{
    Addr fmt = 0, dest = 0;
    int64_t fmtLength = 0, destLength = 0;
    if (!stringArg(st, st.stackPointer[-2], fmt, fmtLength))
        return;
    dest = static_cast<Addr>(st.stackPointer[-1]);
    if (!inHeapArea(st, dest, 1)) {
        raiseError(st, kBadPointer);
        return;
    }
    (void)destLength;
    std::string clean;
    char result[kTokenChars + 1];
    if (!oneArgumentFormat(std::string_view(text(st, fmt), static_cast<size_t>(fmtLength)), real, clean) ||
        std::snprintf(result, sizeof result, clean.c_str(), value) < 0) {
        raiseError(st, kBadFormat);
        return;
    }
    uint32_t capacity = formatCapacity(st, dest);
    size_t length = std::min<size_t>(std::strlen(result), capacity - 1);
    std::memcpy(st.mem + dest, result, length);
    st.mem[dest + length] = 0;
    noteWrite(st, dest, static_cast<uint32_t>(length) + 1);
}

}  // namespace

const PrimitiveRow* coreWordTable() { return kCoreWords; }
int coreWordCount() { return static_cast<int>(sizeof kCoreWords / sizeof kCoreWords[0]); }

namespace words {

void allot(InterpState& st)
{
    if (!needCells(st, 1))
        return;
    int64_t n = st.stackPointer[-1];
    n = n >= 0 ? (n + 3) / 4 * 4 : -((-n) / 4 * 4);
    int64_t target = static_cast<int64_t>(st.here) + n;
    if (target > st.heapTop) {
        raiseError(st, kHeapOverflow);
        return;
    }
    pop(st);
    st.here = static_cast<Addr>(std::max<int64_t>(target, st.heapBase + kCellBytes));
}

void comma(InterpState& st)
{
    if (!needCells(st, 1) || !compileCell(st, st.stackPointer[-1]))
        return;
    pop(st);
}

void cComma(InterpState& st)
{
    if (!needCells(st, 1))
        return;
    if (st.heapTop - st.here < 4) {
        raiseError(st, kHeapOverflow);
        return;
    }
    st.mem[st.here] = static_cast<uint8_t>(pop(st));
    noteWrite(st, st.here++, 1);
}

void strCpy(InterpState& st)
{
    Addr s1, s2;
    int64_t n1, n2;
    if (!needCells(st, 2) || !stringArg(st, st.stackPointer[-2], s1, n1))
        return;
    s2 = static_cast<Addr>(st.stackPointer[-1]);
    (void)n2;
    if (!destination(st, s2, n1 + 1))
        return;
    std::memmove(st.mem + s2, st.mem + s1, static_cast<size_t>(n1) + 1);
    noteWrite(st, s2, static_cast<uint32_t>(n1) + 1);
    st.stackPointer -= 2;
}

void strCat(InterpState& st)
{
    Addr s1, s2;
    int64_t n1, n2;
    if (!needCells(st, 2) || !stringArg(st, st.stackPointer[-2], s1, n1) ||
        !stringArg(st, st.stackPointer[-1], s2, n2) || !destination(st, s2, n2 + n1 + 1))
        return;
    std::memmove(st.mem + s2 + n2, st.mem + s1, static_cast<size_t>(n1) + 1);
    noteWrite(st, s2 + static_cast<Addr>(n2), static_cast<uint32_t>(n1) + 1);
    st.stackPointer -= 2;
}

void strLen(InterpState& st)
{
    Addr s;
    int64_t n;
    if (!needCells(st, 1) || !stringArg(st, st.stackPointer[-1], s, n))
        return;
    st.stackPointer[-1] = static_cast<Cell>(n);
}

void strCmp(InterpState& st)
{
    Addr s1, s2;
    int64_t n1, n2;
    if (!needCells(st, 2) || !stringArg(st, st.stackPointer[-2], s1, n1) || !stringArg(st, st.stackPointer[-1], s2, n2))
        return;
    int c = std::strcmp(text(st, s1), text(st, s2));  // strcmp compares as unsigned char
    st.stackPointer -= 1;
    st.stackPointer[-1] = c < 0 ? -1 : c > 0 ? 1 : 0;
}

void strChar(InterpState& st)
{
    Addr s1, s2;
    int64_t n1, n2;
    if (!needCells(st, 2) || !stringArg(st, st.stackPointer[-2], s1, n1) || !stringArg(st, st.stackPointer[-1], s2, n2))
        return;
    const char* found = std::strchr(text(st, s1), st.mem[s2]);
    st.stackPointer -= 1;
    st.stackPointer[-1] = found ? static_cast<Cell>(s1 + (found - text(st, s1))) : 0;
}

void subStr(InterpState& st)
{
    Addr s1;
    int64_t n1;
    if (!needCells(st, 4) || !stringArg(st, st.stackPointer[-4], s1, n1))
        return;
    int64_t i = st.stackPointer[-3];
    int64_t n = st.stackPointer[-2];
    Addr s2 = static_cast<Addr>(st.stackPointer[-1]);
    if (i < 0) {
        raiseError(st, kBadPointer);
        return;
    }
    int64_t available = std::max<int64_t>(0, n1 - i);
    int64_t count = n < 0 ? available : std::min(n, available);
    if (!destination(st, s2, count + 1))
        return;
    if (count > 0)
        std::memmove(st.mem + s2, st.mem + s1 + i, static_cast<size_t>(count));
    st.mem[s2 + count] = 0;
    noteWrite(st, s2, static_cast<uint32_t>(count) + 1);
    st.stackPointer -= 4;
}

void strForm(InterpState& st)
{
    if (!needCells(st, 3))
        return;
    formatInto(st, static_cast<int>(st.stackPointer[-3]), false);
    if (!st.errorCode)
        st.stackPointer -= 3;
}

void fStrForm(InterpState& st)
{
    if (!needCells(st, 4))
        return;
    double r;
    std::memcpy(&r, st.stackPointer - 4, sizeof r);
    formatInto(st, r, true);
    if (!st.errorCode)
        st.stackPointer -= 4;
}

void strInt(InterpState& st)
{
    Addr s;
    int64_t n;
    if (!needCells(st, 1) || !roomCells(st, 1) || !stringArg(st, st.stackPointer[-1], s, n))
        return;
    int32_t value = 0;
    size_t used = scanInteger(std::string_view(text(st, s), static_cast<size_t>(n)), value);
    st.stackPointer[-1] = static_cast<Cell>(s + used);
    push(st, value);
}

void strReal(InterpState& st)
{
    Addr s;
    int64_t n;
    if (!needCells(st, 1) || !roomCells(st, 2) || !stringArg(st, st.stackPointer[-1], s, n))
        return;
    double value = 0.0;
    size_t used = scanReal(std::string_view(text(st, s), static_cast<size_t>(n)), value);
    st.stackPointer[-1] = static_cast<Cell>(s + used);
    pushReal(st, value);
}

void find(InterpState& st)
{
    Addr s;
    int64_t n;
    if (!needCells(st, 1) || !roomCells(st, 1) || !stringArg(st, st.stackPointer[-1], s, n))
        return;
    char name[kTokenChars + 1];
    size_t length = std::min<size_t>(static_cast<size_t>(n), kTokenChars);
    std::memcpy(name, text(st, s), length);
    name[length] = 0;
    Addr xt = lookupWord(st, name);
    if (!xt) {
        push(st, 0);
        return;
    }
    st.stackPointer[-1] = static_cast<Cell>(xt);
    push(st, (entryFlags(st, xt) & 1) ? 1 : -1);
}

void nameToString(InterpState& st)
{
    if (!needCells(st, 2))
        return;
    Addr nfa = static_cast<Addr>(st.stackPointer[-2]);
    Addr s = static_cast<Addr>(st.stackPointer[-1]);
    if (!inHeapArea(st, nfa, 4) || !inHeapArea(st, s, 1)) {
        raiseError(st, kBadPointer);
        return;
    }
    const char* name = entryName(st, nfa - 4);
    if (name[0] == '?' && name[1] == 0) {
        raiseError(st, kBadPointer);
        return;
    }
    size_t length = std::strlen(name);
    if (!destination(st, s, length + 1))
        return;
    std::memmove(st.mem + s, name, length + 1);
    noteWrite(st, s, static_cast<uint32_t>(length) + 1);
    st.stackPointer -= 2;
}

void stringToName(InterpState& st)
{
    Addr s;
    int64_t n;
    if (!needCells(st, 2) || !stringArg(st, st.stackPointer[-2], s, n))
        return;
    Addr nfa = static_cast<Addr>(st.stackPointer[-1]);
    if (!inHeapArea(st, nfa, 4)) {
        raiseError(st, kBadPointer);
        return;
    }
    Addr old = static_cast<Addr>(loadCell(st, nfa));
    uint8_t flag = static_cast<uint8_t>(entryFlags(st, nfa - 4));
    Addr name = allocName(st, flag, std::string_view(text(st, s), static_cast<size_t>(n)));
    if (!name) {
        raiseError(st, kHeapOverflow);
        return;
    }
    releaseName(st, old);
    storeCell(st, nfa, static_cast<Cell>(name));
    st.stackPointer -= 2;
}

void dotS(InterpState& st)
{
    consolePrint(st.console, "Stack: ");
    if (st.stackPointer == st.stackBottom)
        consolePrint(st.console, "Empty.");
    for (const Cell* p = st.stackBottom; p < st.stackPointer; ++p)
        consolePrint(st.console, "%ld ", static_cast<long>(*p));
}

void type(InterpState& st)
{
    Addr s;
    int64_t n;
    if (!needCells(st, 1) || !stringArg(st, st.stackPointer[-1], s, n))
        return;
    pop(st);
    consolePrint(st.console, "%s", text(st, s));
}

void wordsList(InterpState& st)
{
    Addr xt = st.head;
    for (int i = 0; i < 20 && xt; ++i) {
        consolePrint(st.console, "\n%s", entryName(st, xt));
        Addr link = static_cast<Addr>(loadCell(st, xt));
        xt = isEntry(st, link) ? link : 0;
    }
    consolePrint(st.console, "\n");
}

}  // namespace words

}  // namespace tarkel
