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
//   [heapTop, +kHeapGuardBytes) guard bytes 0xFF: compiled code running past the heap top
//                               fetches no entry there
//   [.., memSize)               the name pool (names of words defined at run time)
//
// The stacks are native arrays beside the address space; the data stack has one spare cell
// below its bottom, which the inner loop writes its cached top cell to when the stack is empty.
// Every access through an address is checked against the space, so no script can touch memory
// the interpreter does not own.
#pragma once

#include <atomic>
#include <cassert>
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
constexpr int kTokenChars = 259;  // longest word or string token
constexpr uint32_t kRecordCells = 65536;
constexpr uint32_t kHeapGuardBytes = 16;
constexpr uint32_t kBuiltinSlots = 2048;  // cells of built-in entries the inner loop jumps to directly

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
    kNoImage = -15,
    kBadArgument = -16,           // an application word's argument it cannot work with
    kNoMask = -17,                // an image word that needs a mask on an entry without one
    kImageOperationFailed = -18,  // an image operation that failed inside the library
};

// Routines of the built-in words and of the word kinds made at run time. A WordEntry's code
// field holds one of these, or kApplicationBase + the index of an application routine.
// clang-format off
#define TARKEL_OPS(X) \
    X(Invalid) /* zero-filled memory is never a routine */ \
    /* arithmetic and logic */ \
    X(Add) X(Sub) X(Mul) X(Div) X(Mod) X(DivMod) X(Min) X(Max) X(Negate) X(Abs) X(Eq) X(Ne) X(Gt) X(Lt) X(Ge) X(Le) \
    X(And) X(Or) X(Xor) X(Not) X(Shift) \
    /* stacks */ \
    X(Depth) X(Clear) X(Dup) X(Drop) X(Swap) X(Over) X(Pick) X(Rot) X(MinusRot) X(Roll) X(ToR) X(RFrom) X(RFetch) \
    /* short forms */ \
    X(OnePlus) X(TwoPlus) X(OneMinus) X(TwoMinus) X(TwoStar) X(TwoSlash) X(ZeroEq) X(ZeroNe) X(ZeroGt) X(ZeroLt) \
    /* cell pairs */ \
    X(TwoDup) X(TwoDrop) X(TwoSwap) X(TwoOver) X(TwoRot) X(TwoVariable) X(TwoConstant) X(TwoStore) X(TwoFetch) \
    /* memory */ \
    X(Variable) X(Constant) X(Store) X(Fetch) X(PlusStore) X(Allot) X(Comma) X(CStore) X(CFetch) X(CComma) X(CAlign) \
    X(Here) \
    /* strings */ \
    X(StrLit) X(String) X(StrCpy) X(StrCat) X(StrLen) X(StrCmp) X(StrChar) X(SubStr) X(StrForm) X(FStrForm) X(StrInt) \
    X(StrReal) \
    /* reals */ \
    X(FLit) X(FAdd) X(FSub) X(FMul) X(FDiv) X(FMin) X(FMax) X(FNegate) X(FAbs) X(FEq) X(FNe) X(FGt) X(FLt) X(FGe) X(FLe) X(FDot) \
    X(Float) X(Fix) \
    /* run time and control */ \
    X(Nest) X(Exit) X(Lit) X(Branch) X(QBranch) X(If) X(Else) X(Then) X(QDup) X(Begin) X(Until) X(Again) X(While) X(Repeat) \
    X(Do) X(QDo) X(Loop) X(PlusLoop) X(XDo) X(XQDo) X(XLoop) X(XPlusLoop) X(Leave) X(I) X(J) X(Quit) X(Abort) X(AbortQuote) \
    X(Trace) X(Walkback) \
    /* compiler and dictionary */ \
    X(Colon) X(Semicolon) X(Immediate) X(LeftBracket) X(RightBracket) X(Create) X(Forget) X(Does) X(Tick) \
    X(BracketTick) X(Execute) X(ToBody) X(State) X(Find) X(ToName) X(ToLink) X(BodyFrom) X(NameFrom) X(NToLink) \
    X(LToName) X(NameToString) X(StringToName) X(BracketCompile) X(Literal) X(Compile) X(LessMark) \
    X(LessResolve) X(GreaterMark) X(GreaterResolve) \
    /* output and evaluation */ \
    X(Dot) X(Question) X(Cr) X(DotS) X(DotQuote) X(DotParen) X(Type) X(Words) X(Evaluate) \
    /* kinds of word made at run time */ \
    X(PushBody) X(PushConstant) X(PushTwoConstant) X(DoesCode)
// clang-format on

enum class Op : uint32_t {
#define TARKEL_OP_ENUMERATOR(name) name,
    TARKEL_OPS(TARKEL_OP_ENUMERATOR)
#undef TARKEL_OP_ENUMERATOR
        Count
};

constexpr uint32_t kApplicationBase = 1000;

struct InterpState;
using WordRoutine = void (*)(InterpState&);

// ---- the fast form of compiled code (fast_code.h) ----
// The heap's cells stay the code: scripts read, patch and jump into them. Beside them the inner
// loop keeps a fast form of each cell run as code; every write into the heap drops the forms
// made from the cells it touches.

struct FastSlot {
    void* routine;  // a label of the inner loop
    Cell a, b;      // its operands
};

struct FastCode {
    std::vector<FastSlot> forms;      // form i: the cell at heapBase + 4 i
    void* untranslated = nullptr;     // the routine of a slot not made yet
    Addr low = 0xFFFFFFFF, high = 0;  // the bytes some slot was made from lie in [low, high)
};

// One row of the PrimitiveTable: the name in upper case behind a flag character ("0"
// ordinary, "1" immediate), the routine, and what `atl --words` says of it.
struct PrimitiveRow {
    const char* flaggedName;
    Op op;
    const char* stackComment = "";  // empty for words that only compile or run compiled code
    const char* what = "";
};

// An application word as the interpreter sees it: its flagged name and its routine. The host
// declares its words with their arguments (see document/image_words.h).
struct ApplicationRow {
    const char* flaggedName;
    WordRoutine routine;
};

struct SizeSettings {
    int64_t stack = 1000;    // STACK, cells
    int64_t rstack = 1000;   // RSTACK, cells (and walkback entries)
    int64_t heap = 1000000;  // HEAP, cells
    int64_t tempStrL = 260;  // TEMPSTRL, bytes per temporary string
    int64_t tempStrN = 10;   // TEMPSTRN, temporary strings in the ring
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

    uint8_t* mem = nullptr;  // the address space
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
    void* host = nullptr;  // the document that application words work on
    std::atomic<bool> interruptRequested{false};
    // A host that evaluates on its own event thread (the workstation) asks the running line to
    // poll from a timer thread: it sets pollRequested, then interruptRequested, so the hot paths
    // test one flag. The line then calls pollHook, which sets interruptRequested again to stop,
    // at every poll until the line ends: a tick during the poll is no stop and is served next.
    std::atomic<bool> pollRequested{false};
    void (*pollHook)(InterpState&) = nullptr;

    // Entries the compiler and the inner interpreter lay down.
    Addr xtExit = 0, xtLit = 0, xtFLit = 0, xtStrLit = 0, xtDotParen = 0, xtQBranch = 0, xtBranch = 0, xtXDo = 0,
         xtXQDo = 0, xtXLoop = 0, xtXPlusLoop = 0, xtAbortQuote = 0;

    std::vector<ApplicationRow> applicationRows;  // joined to the core rows at initialisation
    // Jump targets of the inner loop for the first kBuiltinSlots cells from kNullGuard on, where
    // the built-in entries lie, plain and traced; the inner loop fills them on its first run.
    std::vector<void*> builtinTargets;
    std::vector<WordRoutine> applicationRoutines;
    FastCode fast;

    // Owned storage behind the raw pointers above.
    std::unique_ptr<Cell[]> dataStackStore, returnStackStore;
    std::unique_ptr<Addr[]> walkbackStore;
    struct FreeMemory {
        void operator()(uint8_t* p) const;
    };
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
Addr lookupWord(InterpState& st, char* name);                     // upper-cases name in place
bool attachName(InterpState& st, char* name);
void forgetWord(InterpState& st, char* name);
MarkSet saveMarks(const InterpState& st);
void restoreMarks(InterpState& st, const MarkSet& marks);
Addr allocName(InterpState& st, uint8_t flag, std::string_view text);  // 0 when the pool is full
void releaseName(InterpState& st, Addr name);

bool isEntry(const InterpState& st, Addr xt);
bool isValidCode(const InterpState& st, uint32_t code);
const char* entryName(const InterpState& st, Addr xt);  // text after the flag byte, "?" if unreadable
int entryFlags(const InterpState& st, Addr xt);         // flag byte, 0 if unreadable
bool isCompiling(const InterpState& st);
void setCompiling(InterpState& st, bool on);
uint32_t dictionaryWalkLimit(const InterpState& st);

// ---- the fast form (fast_code.cpp) ----
void dropFastForms(InterpState& st, Addr a, uint32_t n);  // the forms made from bytes [a, a+n)
// Every write into the address space after initialisation passes here.
inline void noteWrite(InterpState& st, Addr a, uint32_t n)
{
    const uint64_t end = uint64_t{a} + n;
    if (a < st.fast.high && end > st.fast.low)
        dropFastForms(st, a, n);
}

// Raw cell access; callers check the range first.
inline Cell loadCell(const InterpState& st, Addr a)
{
    assert(a >= kNullGuard && a <= st.memSize - kCellBytes);
    Cell v;
    std::memcpy(&v, st.mem + a, sizeof v);
    return v;
}
inline void storeCell(InterpState& st, Addr a, Cell v)
{
    assert(a >= kNullGuard && a <= st.memSize - kCellBytes);
    std::memcpy(st.mem + a, &v, sizeof v);
    noteWrite(st, a, kCellBytes);
}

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
void raiseError(InterpState& st, int code);  // the reporter of codes -1..-6, -9, -12..-18
void printWalkback(InterpState& st);
void abortWord(InterpState& st);  // ABORT: empty the data stack, then QUIT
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
// Where a running line may be stopped, once interruptRequested is seen: serves a pending poll
// request (clearing the flag that announced it), then reports whether an interrupt stands (not
// while another poll is due).
bool interruptPending(InterpState& st);
int loadScriptStream(InterpState& st, std::istream& in);
bool compileCell(InterpState& st, Cell v);
bool compileInlineString(InterpState& st, std::string_view text);

// Number syntax shared by the tokenizer and STRINT / STRREAL.
bool parseIntegerToken(std::string_view text, int32_t& value);
bool parseRealToken(std::string_view text, double& value);
size_t scanInteger(std::string_view text, int32_t& value);  // chars read, 0 if none
size_t scanReal(std::string_view text, double& value);      // chars read, 0 if none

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
