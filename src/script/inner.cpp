// The inner interpreter: the fetch-and-dispatch loop over compiled cells, the run-time words,
// and the error routine with its walkback.
#include <cinttypes>
#include <climits>
#include <cmath>

#include "script/console.h"
#include "script/interp.h"

namespace tarkel {

namespace {

// The cheap test on the hot paths: one relaxed load.
inline bool attentionAsked(const InterpState& st) { return st.interruptRequested.load(std::memory_order_relaxed); }

const char* errorMessage(int code)
{
    switch (code) {
    case kStackOverflow: return "Stack overflow";
    case kStackUnderflow: return "Stack underflow";
    case kReturnStackOverflow: return "Return stack overflow";
    case kReturnStackUnderflow: return "Return stack underflow";
    case kHeapOverflow: return "Heap overflow";
    case kBadPointer: return "Bad pointer";
    case kCompilerWordOutside: return "Compiler word outside definition";
    case kBadFormat: return "Bad format";
    case kDivideByZero: return "Divide by zero";
    case kInterrupted: return "Interrupted";
    case kNoImage: return "No image";
    case kBadArgument: return "Bad argument";
    case kNoMask: return "No mask";
    case kImageOperationFailed: return "Image operation failed";
    default: return "Error";
    }
}

inline double loadReal(const Cell* p)
{
    double r;
    std::memcpy(&r, p, sizeof r);
    return r;
}
inline void storeReal(Cell* p, double r) { std::memcpy(p, &r, sizeof r); }

inline Cell wrapAdd(Cell a, Cell b) { return static_cast<Cell>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline Cell wrapSub(Cell a, Cell b) { return static_cast<Cell>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline Cell wrapMul(Cell a, Cell b) { return static_cast<Cell>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline Cell flag(bool b) { return b ? -1 : 0; }

// -2147483648 / -1 wraps to -2147483648 with remainder 0, as the other arithmetic wraps.
inline Cell quotient(Cell a, Cell b) { return (b == -1) ? wrapSub(0, a) : a / b; }
inline Cell remainder(Cell a, Cell b) { return (b == -1) ? 0 : a % b; }

inline Cell shiftCell(Cell x, Cell n)
{
    uint32_t u = static_cast<uint32_t>(x);
    if (n >= 0)
        return static_cast<Cell>(u << (static_cast<uint32_t>(n) & 31));
    uint32_t distance = static_cast<uint32_t>(-static_cast<int64_t>(n)) & 31;
    return static_cast<Cell>(u >> distance);
}

// Real to cell, truncated toward zero; NaN gives 0 and values beyond the range saturate.
inline Cell fixReal(double r)
{
    if (std::isnan(r))
        return 0;
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return static_cast<Cell>(r);
}

}  // namespace

bool interruptPending(InterpState& st)
{
    if (st.pollRequested.exchange(false)) {
        st.interruptRequested.store(false);
        if (st.pollHook)
            st.pollHook(st);
    }
    return st.interruptRequested.load();
}

// ---- errors ----

void quitWord(InterpState& st)
{
    st.returnPointer = st.returnBottom;
    st.walkbackPointer = st.walkbackBottom;
    st.ip = 0;
}

void abortWord(InterpState& st)
{
    st.stackPointer = st.stackBottom;
    quitWord(st);
}

void resetCompiler(InterpState& st)
{
    setCompiling(st, false);
    st.inComment = false;
    st.literalTickPending = false;
    st.tickPending = false;
    st.stringPending = StringRequest::None;
    st.createPending = false;
    st.forgetPending = false;
}

void printWalkback(InterpState& st)
{
    bool something = st.currentWord || st.walkbackPointer > st.walkbackBottom;
    if (st.walkbackOn && something) {
        consolePrint(st.console, "Walkback:\n");
        if (st.currentWord)
            consolePrint(st.console, "   %s\n", entryName(st, st.currentWord));
        while (st.walkbackPointer > st.walkbackBottom)
            consolePrint(st.console, "   %s\n", entryName(st, *--st.walkbackPointer));
    }
    st.walkbackPointer = st.walkbackBottom;
}

void reportError(InterpState& st, const char* message)
{
    consolePrint(st.console, "\n%s.\n", message);
    printWalkback(st);
    abortWord(st);
    resetCompiler(st);
}

void raiseError(InterpState& st, int code)
{
    reportError(st, errorMessage(code));
    st.errorCode = code;
}

bool needCells(InterpState& st, int64_t n)
{
    if (st.stackPointer - st.stackBottom >= n)
        return true;
    raiseError(st, kStackUnderflow);
    return false;
}

bool roomCells(InterpState& st, int64_t n)
{
    if (st.stackLimit - st.stackPointer >= n)
        return true;
    raiseError(st, kStackOverflow);
    return false;
}

double popReal(InterpState& st)
{
    st.stackPointer -= 2;
    return loadReal(st.stackPointer);
}

void pushReal(InterpState& st, double r)
{
    storeReal(st.stackPointer, r);
    st.stackPointer += 2;
}

// ---- the inner loop ----

void executeWord(InterpState& st, Addr xt)
{
    Cell* sp = st.stackPointer;
    Cell* rp = st.returnPointer;
    Addr ip = st.ip;
    Cell* const sb = st.stackBottom;
    Cell* const sl = st.stackLimit;
    Cell* const rb = st.returnBottom;
    Cell* const rl = st.returnLimit;
    uint8_t* const mem = st.mem;
    const Addr hb = st.heapBase;
    const Addr ht = st.heapTop;
    const Addr memLast = st.memSize - kEntryBytes;  // highest address an entry can start at
    bool trace = st.traceOn;
    Addr w = xt;
    int err = 0;
    Cell a, b, x;
    double r1, r2;

#define SYNC() (st.stackPointer = sp, st.returnPointer = rp, st.ip = ip, st.currentWord = w)
#define RELOAD() (sp = st.stackPointer, rp = st.returnPointer, ip = st.ip, trace = st.traceOn, routines = trace ? kTraced : kRoutines)
#define CALL(f) do { SYNC(); f; RELOAD(); } while (0)
#define FAIL(code) do { err = (code); goto fail; } while (0)
#define NEED(n) if (sp - sb < (n)) FAIL(kStackUnderflow)
#define ROOM(n) if (sl - sp < (n)) FAIL(kStackOverflow)
#define CELL_AT(addr) ([&] { Cell v_; std::memcpy(&v_, mem + (addr), 4); return v_; }())
#define SET_CELL(addr, v) do { Cell v_ = (v); std::memcpy(mem + (addr), &v_, 4); } while (0)
// A loop runs through a branch that does not move forward, and a long computation without one
// through calls (each level of a recursion may call itself more than once), so branches back,
// calls and EVALUATE are where an interrupt is noticed.
#define BRANCH_BY_OFFSET() do { \
        Addr from_ = ip; \
        ip = ip + static_cast<uint32_t>(CELL_AT(ip)) * 4u; \
        if (ip <= from_ && attentionAsked(st) && interruptPending(st)) FAIL(kInterrupted); \
    } while (0)
// Every routine ends by fetching and dispatching the next word itself, so each has its own
// indirect jump (threaded dispatch) instead of all sharing one.
#define DISPATCH() do { \
        uint32_t code_ = static_cast<uint32_t>(CELL_AT(w + 8)); \
        if (code_ >= kOpCount) goto application; \
        goto *routines[code_]; \
    } while (0)
// Compiled code runs only from the heap. An inline operand is read at an ip that passed this
// check one cell earlier (or at 0 for a word typed alone), so it lies at most at the heap top,
// and the name pool beyond the heap keeps such reads inside the address space. The compiler
// lays down only entries; a cell a script overwrote may hold anything, so it must at least be
// readable as an entry, and its code field is checked by the dispatch.
#define NEXT do { \
        if (ip - hb > ipSpan) goto endOrBadIp; \
        std::memcpy(&x, mem + ip, 4); \
        if (static_cast<Addr>(x) - kNullGuard > entrySpan) FAIL(kBadPointer); \
        w = static_cast<Addr>(x); \
        ip += 4; \
        DISPATCH(); \
    } while (0)

    static void* const kRoutines[] = {
#define TARKEL_OP_LABEL(name) &&op_##name,
        TARKEL_OPS(TARKEL_OP_LABEL)
#undef TARKEL_OP_LABEL
    };
    constexpr uint32_t kOpCount = static_cast<uint32_t>(Op::Count);
    static_assert(sizeof kRoutines / sizeof kRoutines[0] == kOpCount);
    // While tracing, every routine is reached through the trace line.
    static void* const kTraced[] = {
#define TARKEL_OP_TRACED(name) &&traced,
        TARKEL_OPS(TARKEL_OP_TRACED)
#undef TARKEL_OP_TRACED
    };
    void* const* routines = trace ? kTraced : kRoutines;
    const uint32_t ipSpan = ht - 4 - hb;
    const uint32_t entrySpan = memLast - kNullGuard;

    if (!isEntry(st, w)) {
        w = st.currentWord;
        FAIL(kBadPointer);
    }
    DISPATCH();

endOrBadIp:
    if (ip == 0)
        goto done;
    FAIL(kBadPointer);

traced:
    SYNC();
    consolePrint(st.console, "\nTrace: %s ", entryName(st, w));
    goto *kRoutines[CELL_AT(w + 8)];

op_Invalid:
    FAIL(kBadPointer);

    // ---- arithmetic and logic ----
    op_Add: NEED(2); sp[-2] = wrapAdd(sp[-2], sp[-1]); --sp; NEXT;
    op_Sub: NEED(2); sp[-2] = wrapSub(sp[-2], sp[-1]); --sp; NEXT;
    op_Mul: NEED(2); sp[-2] = wrapMul(sp[-2], sp[-1]); --sp; NEXT;
    op_Div: NEED(2); if (sp[-1] == 0) FAIL(kDivideByZero); sp[-2] = quotient(sp[-2], sp[-1]); --sp; NEXT;
    op_Mod: NEED(2); if (sp[-1] == 0) FAIL(kDivideByZero); sp[-2] = remainder(sp[-2], sp[-1]); --sp; NEXT;
    op_DivMod:
        NEED(2);
        if (sp[-1] == 0)
            FAIL(kDivideByZero);
        a = sp[-2]; b = sp[-1];
        sp[-2] = remainder(a, b);
        sp[-1] = quotient(a, b);
        NEXT;
    op_Min: NEED(2); sp[-2] = sp[-1] < sp[-2] ? sp[-1] : sp[-2]; --sp; NEXT;
    op_Max: NEED(2); sp[-2] = sp[-1] > sp[-2] ? sp[-1] : sp[-2]; --sp; NEXT;
    op_Negate: NEED(1); sp[-1] = wrapSub(0, sp[-1]); NEXT;
    op_Abs: NEED(1); if (sp[-1] < 0) sp[-1] = wrapSub(0, sp[-1]); NEXT;
    op_Eq: NEED(2); sp[-2] = flag(sp[-2] == sp[-1]); --sp; NEXT;
    op_Ne: NEED(2); sp[-2] = flag(sp[-2] != sp[-1]); --sp; NEXT;
    op_Gt: NEED(2); sp[-2] = flag(sp[-2] > sp[-1]); --sp; NEXT;
    op_Lt: NEED(2); sp[-2] = flag(sp[-2] < sp[-1]); --sp; NEXT;
    op_Ge: NEED(2); sp[-2] = flag(sp[-2] >= sp[-1]); --sp; NEXT;
    op_Le: NEED(2); sp[-2] = flag(sp[-2] <= sp[-1]); --sp; NEXT;
    op_And: NEED(2); sp[-2] &= sp[-1]; --sp; NEXT;
    op_Or: NEED(2); sp[-2] |= sp[-1]; --sp; NEXT;
    op_Xor: NEED(2); sp[-2] ^= sp[-1]; --sp; NEXT;
    op_Not: NEED(1); sp[-1] = ~sp[-1]; NEXT;
    op_Shift: NEED(2); sp[-2] = shiftCell(sp[-2], sp[-1]); --sp; NEXT;

    // ---- stacks ----
    op_Depth: ROOM(1); *sp = static_cast<Cell>(sp - sb); ++sp; NEXT;
    op_Clear: sp = sb; NEXT;
    op_Dup: NEED(1); ROOM(1); *sp = sp[-1]; ++sp; NEXT;
    op_Drop: NEED(1); --sp; NEXT;
    op_Swap: NEED(2); x = sp[-1]; sp[-1] = sp[-2]; sp[-2] = x; NEXT;
    op_Over: NEED(2); ROOM(1); *sp = sp[-2]; ++sp; NEXT;
    op_Pick:
        NEED(1);
        a = sp[-1];
        if (a < 0 || static_cast<int64_t>(a) + 2 > sp - sb)
            FAIL(kStackUnderflow);
        sp[-1] = sp[-2 - a];
        NEXT;
    op_Rot: NEED(3); x = sp[-3]; sp[-3] = sp[-2]; sp[-2] = sp[-1]; sp[-1] = x; NEXT;
    op_MinusRot: NEED(3); x = sp[-1]; sp[-1] = sp[-2]; sp[-2] = sp[-3]; sp[-3] = x; NEXT;
    op_Roll:
        NEED(1);
        a = sp[-1];
        if (a < 0 || static_cast<int64_t>(a) + 2 > sp - sb)
            FAIL(kStackUnderflow);
        --sp;
        x = sp[-1 - a];
        std::memmove(sp - 1 - a, sp - a, static_cast<size_t>(a) * sizeof(Cell));
        sp[-1] = x;
        NEXT;
    op_ToR:
        if (rp >= rl)
            FAIL(kReturnStackOverflow);
        NEED(1);
        *rp++ = *--sp;
        NEXT;
    op_RFrom: if (rp == rb) FAIL(kReturnStackUnderflow); ROOM(1); *sp++ = *--rp; NEXT;
    op_RFetch: if (rp == rb) FAIL(kReturnStackUnderflow); ROOM(1); *sp++ = rp[-1]; NEXT;

    // ---- short forms ----
    op_OnePlus: NEED(1); sp[-1] = wrapAdd(sp[-1], 1); NEXT;
    op_TwoPlus: NEED(1); sp[-1] = wrapAdd(sp[-1], 2); NEXT;
    op_OneMinus: NEED(1); sp[-1] = wrapSub(sp[-1], 1); NEXT;
    op_TwoMinus: NEED(1); sp[-1] = wrapSub(sp[-1], 2); NEXT;
    op_TwoStar: NEED(1); sp[-1] = shiftCell(sp[-1], 1); NEXT;
    op_TwoSlash: NEED(1); sp[-1] /= 2; NEXT;
    op_ZeroEq: NEED(1); sp[-1] = flag(sp[-1] == 0); NEXT;
    op_ZeroNe: NEED(1); sp[-1] = flag(sp[-1] != 0); NEXT;
    op_ZeroGt: NEED(1); sp[-1] = flag(sp[-1] > 0); NEXT;
    op_ZeroLt: NEED(1); sp[-1] = flag(sp[-1] < 0); NEXT;

    // ---- cell pairs ----
    op_TwoDup: NEED(2); ROOM(2); sp[0] = sp[-2]; sp[1] = sp[-1]; sp += 2; NEXT;
    op_TwoDrop: NEED(2); sp -= 2; NEXT;
    op_TwoSwap:
        NEED(4);
        a = sp[-4]; b = sp[-3];
        sp[-4] = sp[-2]; sp[-3] = sp[-1]; sp[-2] = a; sp[-1] = b;
        NEXT;
    op_TwoOver: NEED(4); ROOM(2); sp[0] = sp[-4]; sp[1] = sp[-3]; sp += 2; NEXT;
    op_TwoRot:
        NEED(6);
        a = sp[-6]; b = sp[-5];
        std::memmove(sp - 6, sp - 4, 4 * sizeof(Cell));
        sp[-2] = a; sp[-1] = b;
        NEXT;
    op_TwoVariable: CALL(words::twoVariable(st)); NEXT;
    op_TwoConstant: CALL(words::twoConstant(st)); NEXT;
    op_TwoStore:
        NEED(3);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 8))
            FAIL(kBadPointer);
        SET_CELL(static_cast<Addr>(sp[-1]), sp[-3]);
        SET_CELL(static_cast<Addr>(sp[-1]) + 4, sp[-2]);
        sp -= 3;
        NEXT;
    op_TwoFetch:
        NEED(1); ROOM(1);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 8))
            FAIL(kBadPointer);
        a = static_cast<Cell>(sp[-1]);
        sp[-1] = CELL_AT(static_cast<Addr>(a));
        sp[0] = CELL_AT(static_cast<Addr>(a) + 4);
        ++sp;
        NEXT;

    // ---- memory ----
    op_Variable: CALL(words::variable(st)); NEXT;
    op_Constant: CALL(words::constant(st)); NEXT;
    op_Store:
        NEED(2);
        if (!isWritable(st, static_cast<Addr>(sp[-1]), 4))
            FAIL(kBadPointer);
        SET_CELL(static_cast<Addr>(sp[-1]), sp[-2]);
        sp -= 2;
        NEXT;
    op_Fetch:
        NEED(1);
        if (!isReadable(st, static_cast<Addr>(sp[-1]), 4))
            FAIL(kBadPointer);
        sp[-1] = CELL_AT(static_cast<Addr>(sp[-1]));
        NEXT;
    op_PlusStore:
        NEED(2);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 4))
            FAIL(kBadPointer);
        SET_CELL(static_cast<Addr>(sp[-1]), wrapAdd(CELL_AT(static_cast<Addr>(sp[-1])), sp[-2]));
        sp -= 2;
        NEXT;
    op_Allot: CALL(words::allot(st)); NEXT;
    op_Comma: CALL(words::comma(st)); NEXT;
    op_CStore:
        NEED(2);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 1))
            FAIL(kBadPointer);
        mem[static_cast<Addr>(sp[-1])] = static_cast<uint8_t>(sp[-2]);
        sp -= 2;
        NEXT;
    op_CFetch:
        NEED(1);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 1))
            FAIL(kBadPointer);
        sp[-1] = mem[static_cast<Addr>(sp[-1])];
        NEXT;
    op_CComma: CALL(words::cComma(st)); NEXT;
    op_CAlign:
        if ((st.here - hb) % kCellBytes)
            st.here += kCellBytes - (st.here - hb) % kCellBytes;
        NEXT;
    op_Here: ROOM(1); *sp++ = static_cast<Cell>(st.here); NEXT;

    // ---- strings ----
    op_StrLit:
        ROOM(1);
        *sp++ = static_cast<Cell>(ip + 1);
        if (trace && heapStringLength(st, ip + 1) >= 0)
            consolePrint(st.console, "\"%s\" ", reinterpret_cast<const char*>(mem + ip + 1));
        ip += mem[ip] * 4u;
        NEXT;
    op_String: CALL(words::string(st)); NEXT;
    op_StrCpy: CALL(words::strCpy(st)); NEXT;
    op_StrCat: CALL(words::strCat(st)); NEXT;
    op_StrLen: CALL(words::strLen(st)); NEXT;
    op_StrCmp: CALL(words::strCmp(st)); NEXT;
    op_StrChar: CALL(words::strChar(st)); NEXT;
    op_SubStr: CALL(words::subStr(st)); NEXT;
    op_StrForm: CALL(words::strForm(st)); NEXT;
    op_FStrForm: CALL(words::fStrForm(st)); NEXT;
    op_StrInt: CALL(words::strInt(st)); NEXT;
    op_StrReal: CALL(words::strReal(st)); NEXT;

    // ---- reals ----
    op_FLit:
        ROOM(2);
        std::memcpy(sp, mem + ip, 8);
        sp += 2;
        ip += 8;
        if (trace)
            consolePrint(st.console, "%g ", loadReal(sp - 2));
        NEXT;
    op_FAdd: NEED(4); storeReal(sp - 4, loadReal(sp - 4) + loadReal(sp - 2)); sp -= 2; NEXT;
    op_FSub: NEED(4); storeReal(sp - 4, loadReal(sp - 4) - loadReal(sp - 2)); sp -= 2; NEXT;
    op_FMul: NEED(4); storeReal(sp - 4, loadReal(sp - 4) * loadReal(sp - 2)); sp -= 2; NEXT;
    op_FDiv:
        NEED(4);
        r2 = loadReal(sp - 2);
        if (r2 == 0.0 || std::isnan(r2))
            FAIL(kDivideByZero);
        storeReal(sp - 4, loadReal(sp - 4) / r2);
        sp -= 2;
        NEXT;
    op_FMin: NEED(4); r1 = loadReal(sp - 4); r2 = loadReal(sp - 2); storeReal(sp - 4, r2 >= r1 ? r1 : r2); sp -= 2; NEXT;
    op_FMax: NEED(4); r1 = loadReal(sp - 4); r2 = loadReal(sp - 2); storeReal(sp - 4, r2 >= r1 ? r2 : r1); sp -= 2; NEXT;
    op_FNegate: NEED(2); storeReal(sp - 2, -loadReal(sp - 2)); NEXT;
    op_FAbs: NEED(2); storeReal(sp - 2, std::fabs(loadReal(sp - 2))); NEXT;
    op_FEq: NEED(4); sp[-4] = flag(loadReal(sp - 4) == loadReal(sp - 2)); sp -= 3; NEXT;
    op_FNe: NEED(4); sp[-4] = flag(loadReal(sp - 4) != loadReal(sp - 2)); sp -= 3; NEXT;
    op_FGt: NEED(4); sp[-4] = flag(loadReal(sp - 4) > loadReal(sp - 2)); sp -= 3; NEXT;
    op_FLt: NEED(4); sp[-4] = flag(loadReal(sp - 4) < loadReal(sp - 2)); sp -= 3; NEXT;
    op_FGe: NEED(4); sp[-4] = flag(loadReal(sp - 4) >= loadReal(sp - 2)); sp -= 3; NEXT;
    op_FLe: NEED(4); sp[-4] = flag(loadReal(sp - 4) <= loadReal(sp - 2)); sp -= 3; NEXT;
    op_FDot: NEED(2); sp -= 2; consolePrint(st.console, "%g ", loadReal(sp)); NEXT;
    op_Float: NEED(1); ROOM(1); storeReal(sp - 1, static_cast<double>(sp[-1])); ++sp; NEXT;
    op_Fix: NEED(2); sp[-2] = fixReal(loadReal(sp - 2)); --sp; NEXT;

    // ---- run time and control ----
    op_Nest:
        if (rp >= rl || st.walkbackPointer >= st.walkbackLimit)
            FAIL(kReturnStackOverflow);
        if (attentionAsked(st) && interruptPending(st))
            FAIL(kInterrupted);
        *st.walkbackPointer++ = w;
        *rp++ = static_cast<Cell>(ip);
        ip = w + kEntryBytes;
        NEXT;
    op_Exit:
        if (rp == rb)
            FAIL(kReturnStackUnderflow);
        if (st.walkbackPointer > st.walkbackBottom)
            --st.walkbackPointer;
        ip = static_cast<Addr>(*--rp);
        NEXT;
    op_Lit:
        ROOM(1);
        *sp++ = CELL_AT(ip);
        ip += 4;
        if (trace)
            consolePrint(st.console, "%ld ", static_cast<long>(sp[-1]));
        NEXT;
    op_Branch:
        BRANCH_BY_OFFSET();
        NEXT;
    op_QBranch:
        NEED(1);
        if (*--sp == 0)
            BRANCH_BY_OFFSET();
        else
            ip += 4;
        NEXT;
    op_QDup: NEED(1); if (sp[-1] != 0) { ROOM(1); *sp = sp[-1]; ++sp; } NEXT;
    op_XQDo:
        NEED(2);
        if (sp[-1] == sp[-2]) {
            sp -= 2;
            BRANCH_BY_OFFSET();
            NEXT;
        }

    op_XDo:
        NEED(2);
        if (rl - rp < 3)
            FAIL(kReturnStackOverflow);
        rp[0] = static_cast<Cell>(ip + static_cast<uint32_t>(CELL_AT(ip)) * 4u);
        rp[1] = sp[-2];
        rp[2] = sp[-1];
        rp += 3;
        sp -= 2;
        ip += 4;
        NEXT;
    op_XLoop:
        if (rp - rb < 3)
            FAIL(kReturnStackUnderflow);
        a = wrapAdd(rp[-1], 1);
        if (a == rp[-2]) {
            rp -= 3;
            ip += 4;
        } else {
            rp[-1] = a;
            BRANCH_BY_OFFSET();
        }
        NEXT;
    op_XPlusLoop:
        NEED(1);
        if (rp - rb < 3)
            FAIL(kReturnStackUnderflow);
        x = *--sp;
        a = rp[-1];
        b = wrapAdd(a, x);
        if (b >= rp[-2] && a < rp[-2]) {
            rp -= 3;
            ip += 4;
        } else {
            rp[-1] = b;
            BRANCH_BY_OFFSET();
        }
        NEXT;
    op_Leave:
        if (rp - rb < 3)
            FAIL(kReturnStackUnderflow);
        ip = static_cast<Addr>(rp[-3]);
        rp -= 3;
        NEXT;
    op_I: if (rp - rb < 3) FAIL(kReturnStackUnderflow); ROOM(1); *sp++ = rp[-1]; NEXT;
    op_J: if (rp - rb < 6) FAIL(kReturnStackUnderflow); ROOM(1); *sp++ = rp[-4]; NEXT;
    op_Quit: CALL(quitWord(st)); NEXT;
    op_Abort: CALL(abortWord(st)); NEXT;
    op_AbortQuote: CALL(words::abortQuote(st)); NEXT;
    op_Trace: NEED(1); trace = st.traceOn = *--sp != 0; routines = trace ? kTraced : kRoutines; NEXT;
    op_Walkback: NEED(1); st.walkbackOn = *--sp != 0; NEXT;

    // ---- compiler and dictionary ----
    op_If: op_Else: op_Then: op_Begin: op_Until: op_Again:
    op_While: op_Repeat: op_Do: op_QDo: op_Loop: op_PlusLoop:
    op_LeftBracket: op_BracketTick: op_BracketCompile: op_Literal:
    op_LessMark: op_LessResolve: op_GreaterMark: op_GreaterResolve:
    op_Compile:
        CALL(words::controlWord(st, static_cast<Op>(CELL_AT(w + 8))));
        NEXT;
    op_Colon: CALL(words::colon(st)); NEXT;
    op_Semicolon: CALL(words::semicolon(st)); NEXT;
    op_Immediate: CALL(words::immediate(st)); NEXT;
    op_RightBracket: setCompiling(st, true); NEXT;
    op_Create: CALL(words::create(st)); NEXT;
    op_Forget: st.forgetPending = true; NEXT;
    op_Does: CALL(words::does(st)); NEXT;
    op_Tick: CALL(words::tick(st)); NEXT;
    op_Execute:
        NEED(1);
        if (!isEntry(st, static_cast<Addr>(sp[-1])))
            FAIL(kBadPointer);
        w = static_cast<Addr>(*--sp);
        DISPATCH();
    op_ToBody: NEED(1); sp[-1] = wrapAdd(sp[-1], kEntryBytes); NEXT;
    op_State: ROOM(1); *sp++ = static_cast<Cell>(hb); NEXT;
    op_Find: CALL(words::find(st)); NEXT;
    op_ToName: op_LToName: NEED(1); sp[-1] = wrapAdd(sp[-1], kCellBytes); NEXT;
    op_ToLink: NEXT;
    op_BodyFrom: NEED(1); sp[-1] = wrapSub(sp[-1], kEntryBytes); NEXT;
    op_NameFrom: op_NToLink: NEED(1); sp[-1] = wrapSub(sp[-1], kCellBytes); NEXT;
    op_NameToString: CALL(words::nameToString(st)); NEXT;
    op_StringToName: CALL(words::stringToName(st)); NEXT;

    // ---- output and evaluation ----
    op_Dot: NEED(1); --sp; consolePrint(st.console, "%ld ", static_cast<long>(*sp)); NEXT;
    op_Question:
        NEED(1);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 4))
            FAIL(kBadPointer);
        --sp;
        consolePrint(st.console, "%ld ", static_cast<long>(CELL_AT(static_cast<Addr>(*sp))));
        NEXT;
    op_Cr: consolePrint(st.console, "\n"); NEXT;
    op_DotS: CALL(words::dotS(st)); NEXT;
    op_DotQuote: CALL(words::dotQuote(st)); NEXT;
    op_DotParen: CALL(words::dotParen(st)); NEXT;
    op_Type: CALL(words::type(st)); NEXT;
    op_Words: CALL(words::wordsList(st)); NEXT;
    op_Evaluate: CALL(words::evaluate(st)); NEXT;

    // ---- kinds of word made at run time ----
    op_PushBody: ROOM(1); *sp++ = static_cast<Cell>(w + kEntryBytes); NEXT;
    op_PushConstant:
        ROOM(1);
        if (!isReadable(st, w + kEntryBytes, 4))
            FAIL(kBadPointer);
        *sp++ = CELL_AT(w + kEntryBytes);
        NEXT;
    op_PushTwoConstant:
        ROOM(2);
        if (!isReadable(st, w + kEntryBytes, 8))
            FAIL(kBadPointer);
        sp[0] = CELL_AT(w + kEntryBytes);
        sp[1] = CELL_AT(w + kEntryBytes + 4);
        sp += 2;
        NEXT;
    op_DoesCode:
        if (rp >= rl || st.walkbackPointer >= st.walkbackLimit)
            FAIL(kReturnStackOverflow);
        ROOM(1);
        if (!isReadable(st, w - kCellBytes, 4))
            FAIL(kBadPointer);
        if (attentionAsked(st) && interruptPending(st))
            FAIL(kInterrupted);
        *rp++ = static_cast<Cell>(ip);
        *st.walkbackPointer++ = w;
        ip = static_cast<Addr>(CELL_AT(w - kCellBytes));
        *sp++ = static_cast<Cell>(w + kEntryBytes);
        NEXT;

application:
    // Application words, or a code field a script overwrote.
    if (uint32_t code = static_cast<uint32_t>(CELL_AT(w + 8)); code >= kApplicationBase && code - kApplicationBase < st.applicationRoutines.size()) {
        if (trace) {
            SYNC();
            consolePrint(st.console, "\nTrace: %s ", entryName(st, w));
        }
        CALL(st.applicationRoutines[code - kApplicationBase](st));
        NEXT;
    }
    FAIL(kBadPointer);

fail:
    SYNC();
    if (err == kInterrupted)
        st.interruptRequested.store(false);
    raiseError(st, err);
    RELOAD();
    NEXT;

done:
    SYNC();
    st.currentWord = 0;

#undef SYNC
#undef RELOAD
#undef CALL
#undef FAIL
#undef NEED
#undef ROOM
#undef CELL_AT
#undef SET_CELL
#undef BRANCH_BY_OFFSET
#undef NEXT
#undef DISPATCH
}

}  // namespace tarkel
