// The ATL interpreter: one state record and the free functions that work on it.
//
// Memory model. A cell is int32_t. Every address the language can see is a 32-bit offset into
// one address space that is allocated at initialisation and never moves:
//
//   [0, 16)                     null guard, never readable
//   [primStart, primEnd)        entries of the built-in words, then their flagged names
//   [recordsStart, recordsEnd)  cells the host hands out as record addresses (image handles)
//   [areaStart, heapBase)       the temporary string ring
//   [heapBase, heapTop)         the heap proper; its first cell is the compile-state cell
//   [heapTop, memSize)          the name pool (names of words defined at run time)
//
// The stacks are native arrays beside the address space. Every access through an address is
// checked against the space, so no script can touch memory the interpreter does not own.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string_view>
#include <vector>

namespace tarkel {

class Console;

using Cell = int32_t;
using Addr = uint32_t;

constexpr uint32_t kCellBytes = 4;
constexpr uint32_t kEntryBytes = 12;  // link, name, code
constexpr uint32_t kNullGuard = 16;
constexpr int kTokenChars = 259;      // longest word or string token
constexpr uint32_t kRecordCells = 65536;

enum ErrorCode : int {
    kStackOverflow = -1,
    kStackUnderflow = -2,
    kReturnStackOverflow = -3,
    kReturnStackUnderflow = -4,
    kHeapOverflow = -5,
    kBadPointer = -6,
    kUndefinedWord = -7,
    kForgetProtected = -8,
    kCompilerWordOutside = -9,
    kRunawayString = -10,
    kRunawayComment = -11,
    kBadFormat = -12,
    kDivideByZero = -13,
    kInterrupted = -14,
};

// Routines of the built-in words and of the word kinds made at run time. A WordEntry's code
// field holds one of these, or kApplicationBase + the index of an application routine.
enum class Op : uint32_t {
    // arithmetic and logic
    Add, Sub, Mul, Div, Mod, DivMod, Min, Max, Negate, Abs, Eq, Ne, Gt, Lt, Ge, Le,
    And, Or, Xor, Not, Shift,
    // stacks
    Depth, Clear, Dup, Drop, Swap, Over, Pick, Rot, MinusRot, Roll, ToR, RFrom, RFetch,
    // short forms
    OnePlus, TwoPlus, OneMinus, TwoMinus, TwoStar, TwoSlash, ZeroEq, ZeroNe, ZeroGt, ZeroLt,
    // cell pairs
    TwoDup, TwoDrop, TwoSwap, TwoOver, TwoRot, TwoVariable, TwoConstant, TwoStore, TwoFetch,
    // memory
    Variable, Constant, Store, Fetch, PlusStore, Allot, Comma, CStore, CFetch, CComma, CAlign,
    Here,
    // strings
    StrLit, String, StrCpy, StrCat, StrLen, StrCmp, StrChar, SubStr, StrForm, FStrForm, StrInt,
    StrReal,
    // reals
    FLit, FAdd, FSub, FMul, FDiv, FMin, FMax, FNegate, FAbs, FEq, FNe, FGt, FLt, FGe, FLe, FDot,
    Float, Fix,
    // run time and control
    Nest, Exit, Lit, Branch, QBranch, If, Else, Then, QDup, Begin, Until, Again, While, Repeat,
    Do, QDo, Loop, PlusLoop, XDo, XQDo, XLoop, XPlusLoop, Leave, I, J, Quit, Abort, AbortQuote,
    Trace, Walkback,
    // compiler and dictionary
    Colon, Semicolon, Immediate, LeftBracket, RightBracket, Create, Forget, Does, Tick,
    BracketTick, Execute, ToBody, State, Find, ToName, ToLink, BodyFrom, NameFrom, NToLink,
    LToName, NameToString, StringToName, BracketCompile, Literal, Compile, LessMark,
    LessResolve, GreaterMark, GreaterResolve,
    // output and evaluation
    Dot, Question, Cr, DotS, DotQuote, DotParen, Type, Words, Evaluate,
    // kinds of word made at run time
    PushBody, PushConstant, PushTwoConstant, DoesCode,
    Count
};

constexpr uint32_t kApplicationBase = 1000;

struct InterpState;
using WordRoutine = void (*)(InterpState&);

// One row of the PrimitiveTable: the name in upper case behind a flag character ("0"
// ordinary, "1" immediate), and the routine. Application rows use Op::Count as op and give
// their routine.
struct PrimitiveRow {
    const char* flaggedName;
    Op op;
    WordRoutine routine = nullptr;
};

struct SizeSettings {
    int64_t stack = 1000;     // STACK, cells
    int64_t rstack = 1000;    // RSTACK, cells (and walkback entries)
    int64_t heap = 1000000;   // HEAP, cells
    int64_t tempStrL = 260;   // TEMPSTRL, bytes per temporary string
    int64_t tempStrN = 10;    // TEMPSTRN, temporary strings in the ring
};

struct MarkSet {
    Cell* stackPointer = nullptr;
    Addr here = 0;
    Cell* returnPointer = nullptr;
    Addr head = 0;
};

// What `stringPending` asks of the next string token.
enum class StringRequest : uint8_t { None, Inline, Print };

struct InterpState {
    Cell* stackBottom = nullptr;
    Cell* stackPointer = nullptr;
    Cell* stackLimit = nullptr;
    Cell* returnBottom = nullptr;
    Cell* returnPointer = nullptr;
    Cell* returnLimit = nullptr;
    Addr* walkbackBottom = nullptr;
    Addr* walkbackPointer = nullptr;
    Addr* walkbackLimit = nullptr;

    uint8_t* mem = nullptr;   // the address space
    uint32_t memSize = 0;
    Addr primStart = 0, primEnd = 0, primNamesEnd = 0;
    Addr recordsStart = 0, recordsEnd = 0;
    Addr areaStart = 0;
    Addr heapBase = 0;
    Addr here = 0;
    Addr heapTop = 0;
    Addr namePoolNext = 0;
    std::vector<Addr> nameFreeLists;  // one list per size class of name blocks

    std::vector<Addr> tempStrings;
    uint32_t nextTempString = 0;

    Addr head = 0;
    Addr protectionBoundary = 0;
    Addr ip = 0;
    Addr currentWord = 0;
    int errorCode = 0;

    const char* inputPointer = nullptr;
    const char* inputEnd = nullptr;
    char tokenBuffer[kTokenChars + 1] = {};
    int32_t lastInteger = 0;
    double lastReal = 0.0;

    bool traceOn = false;
    bool walkbackOn = true;
    bool redefinitionWarning = true;
    bool createPending = false;
    bool forgetPending = false;
    bool tickPending = false;
    bool literalTickPending = false;
    bool compileNextPending = false;
    StringRequest stringPending = StringRequest::None;
    bool inComment = false;
    Addr wordBeingCreated = 0;
    int loadErrorLine = 0;
    SizeSettings sizes;

    bool initialised = false;
    int evaluateDepth = 0;
    Console* console = nullptr;
    std::atomic<bool> interruptRequested{false};

    // Entries the compiler and the inner interpreter lay down.
    Addr xtExit = 0, xtLit = 0, xtFLit = 0, xtStrLit = 0, xtDotParen = 0, xtQBranch = 0,
         xtBranch = 0, xtXDo = 0, xtXQDo = 0, xtXLoop = 0, xtXPlusLoop = 0, xtAbortQuote = 0;

    std::vector<PrimitiveRow> applicationRows;  // joined to the core rows at initialisation
    std::vector<WordRoutine> applicationRoutines;

    // Owned storage behind the raw pointers above.
    std::unique_ptr<Cell[]> dataStackStore, returnStackStore;
    std::unique_ptr<Addr[]> walkbackStore;
    struct FreeMemory { void operator()(uint8_t* p) const; };
    std::unique_ptr<uint8_t, FreeMemory> memoryStore;

    InterpState() = default;
    InterpState(const InterpState&) = delete;
    InterpState& operator=(const InterpState&) = delete;
};

// ---- the core word table ----
const PrimitiveRow* coreWordTable();
int coreWordCount();

// ---- memory and dictionary ----
void interpInit(InterpState& st);
bool applySizeDirective(InterpState& st, std::string_view line);  // true if the line was one
Addr lookupWord(InterpState& st, char* name);  // upper-cases name in place
bool attachName(InterpState& st, char* name);
void forgetWord(InterpState& st, char* name);
MarkSet saveMarks(const InterpState& st);
void restoreMarks(InterpState& st, const MarkSet& marks);
Addr allocName(InterpState& st, uint8_t flag, std::string_view text);  // 0 when the pool is full
void releaseName(InterpState& st, Addr name);

bool isEntry(const InterpState& st, Addr xt);
bool isValidCode(const InterpState& st, uint32_t code);
const char* entryName(const InterpState& st, Addr xt);    // text after the flag byte, "?" if unreadable
int entryFlags(const InterpState& st, Addr xt);           // flag byte, 0 if unreadable
bool isCompiling(const InterpState& st);
void setCompiling(InterpState& st, bool on);
uint32_t dictionaryWalkLimit(const InterpState& st);

// Raw cell access; callers check the range first.
inline Cell loadCell(const InterpState& st, Addr a)
{
    Cell v;
    std::memcpy(&v, st.mem + a, sizeof v);
    return v;
}
inline void storeCell(InterpState& st, Addr a, Cell v) { std::memcpy(st.mem + a, &v, sizeof v); }

// Any address of the space that is not the null guard.
inline bool isReadable(const InterpState& st, Addr a, uint32_t n)
{
    return a >= kNullGuard && a <= st.memSize && n <= st.memSize - a;
}
// What `!` may write: host records and the heap area.
inline bool isWritable(const InterpState& st, Addr a, uint32_t n)
{
    return a >= st.recordsStart && a <= st.heapTop && n <= st.heapTop - a;
}
// The heap area (temporary strings and heap proper): what the checking words accept.
inline bool inHeapArea(const InterpState& st, Addr a, uint32_t n)
{
    return a >= st.areaStart && a <= st.heapTop && n <= st.heapTop - a;
}
// Length of the NUL-terminated string at a in the heap area, or -1 if it runs out of it.
int64_t heapStringLength(const InterpState& st, Addr a);

// ---- inner interpreter and errors ----
void executeWord(InterpState& st, Addr xt);
void reportError(InterpState& st, const char* message);
void raiseError(InterpState& st, int code);   // the reporter of codes -1..-6, -9, -12..-14
void printWalkback(InterpState& st);
void abortWord(InterpState& st);               // ABORT: empty the data stack, then QUIT
void quitWord(InterpState& st);
void resetCompiler(InterpState& st);

// Stack checks for routines outside the inner loop; each reports the error and returns false.
bool needCells(InterpState& st, int64_t n);
bool roomCells(InterpState& st, int64_t n);
inline Cell pop(InterpState& st) { return *--st.stackPointer; }
inline void push(InterpState& st, Cell v) { *st.stackPointer++ = v; }
double popReal(InterpState& st);
void pushReal(InterpState& st, double r);

// ---- outer interpreter and compiler ----
enum class TokenKind { EndOfLine, Word, Integer, Real, String };
TokenKind nextToken(InterpState& st);
int evaluateLine(InterpState& st, std::string_view line);
int loadScriptStream(InterpState& st, std::istream& in);
bool compileCell(InterpState& st, Cell v);
bool compileInlineString(InterpState& st, std::string_view text);

// Number syntax shared by the tokenizer and STRINT / STRREAL.
bool parseIntegerToken(std::string_view text, int32_t& value);
bool parseRealToken(std::string_view text, double& value);
size_t scanInteger(std::string_view text, int32_t& value);   // chars read, 0 if none
size_t scanReal(std::string_view text, double& value);       // chars read, 0 if none

// Word routines that live outside the inner loop (one per Op that needs more than a few lines).
namespace words {
void colon(InterpState&);
void semicolon(InterpState&);
void create(InterpState&);
void variable(InterpState&);
void twoVariable(InterpState&);
void constant(InterpState&);
void twoConstant(InterpState&);
void string(InterpState&);
void does(InterpState&);
void immediate(InterpState&);
void tick(InterpState&);
void find(InterpState&);
void nameToString(InterpState&);
void stringToName(InterpState&);
void compileWord(InterpState&);
void controlWord(InterpState&, Op op);
void evaluate(InterpState&);
void allot(InterpState&);
void comma(InterpState&);
void cComma(InterpState&);
void strCpy(InterpState&);
void strCat(InterpState&);
void strLen(InterpState&);
void strCmp(InterpState&);
void strChar(InterpState&);
void subStr(InterpState&);
void strForm(InterpState&);
void fStrForm(InterpState&);
void strInt(InterpState&);
void strReal(InterpState&);
void dotS(InterpState&);
void type(InterpState&);
void wordsList(InterpState&);
void abortQuote(InterpState&);
void dotParen(InterpState&);
void dotQuote(InterpState&);
}  // namespace words

}  // namespace tarkel
