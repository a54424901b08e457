// The inner interpreter: the fetch-and-dispatch loop over compiled cells, the run-time words,
// and the error routine with its walkback.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <utility>

#include "script/console.h"
#include "script/fast_code.h"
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
// A real from its two cells in memory order, and back.
inline double realOf(Cell deeper, Cell upper)
{
    const Cell cells[2] = {deeper, upper};
    double r;
    std::memcpy(&r, cells, sizeof r);
    return r;
}
inline void splitReal(double r, Cell& deeper, Cell& upper)
{
    Cell cells[2];
    std::memcpy(cells, &r, sizeof r);
    deeper = cells[0];
    upper = cells[1];
}

inline Cell wrapAdd(Cell a, Cell b) { return static_cast<Cell>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline Cell wrapSub(Cell a, Cell b) { return static_cast<Cell>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline Cell wrapMul(Cell a, Cell b) { return static_cast<Cell>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline Cell flag(bool b) { return b ? -1 : 0; }

// The two-cell words that fuse with a literal, a test or each other: l op r.
template <Op op>
inline Cell binary(Cell l, Cell r)
{
    if constexpr (op == Op::Add)
        return wrapAdd(l, r);
    else if constexpr (op == Op::Sub)
        return wrapSub(l, r);
    else if constexpr (op == Op::Mul)
        return wrapMul(l, r);
    else if constexpr (op == Op::And)
        return l & r;
    else if constexpr (op == Op::Or)
        return l | r;
    else if constexpr (op == Op::Xor)
        return l ^ r;
    else if constexpr (op == Op::Eq)
        return flag(l == r);
    else if constexpr (op == Op::Ne)
        return flag(l != r);
    else if constexpr (op == Op::Gt)
        return flag(l > r);
    else if constexpr (op == Op::Lt)
        return flag(l < r);
    else if constexpr (op == Op::Ge)
        return flag(l >= r);
    else if constexpr (op == Op::Le)
        return flag(l <= r);
    else
        static_assert(op == Op::Add, "not a two-cell word");
}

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
    // Both flags up means the timer ticked again meanwhile (it raises pollRequested first): a
    // poll is due, not a stop. Read in this order, a tick cannot pass for an interrupt.
    return st.interruptRequested.load() && !st.pollRequested.load();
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
    // The top cell of the data stack lives in `tos` while the loop runs; the memory cell under
    // the stack pointer is stale meanwhile and written back before anything else looks at the
    // stack. An empty stack reads and writes the spare cell below the bottom.
    Cell* sp = st.stackPointer;
    Cell tos = sp[-1];
    Cell* rp = st.returnPointer;
    Addr* wp = st.walkbackPointer;
    Addr ip = st.ip;
    Cell* const sb = st.stackBottom;
    Cell* const sl = st.stackLimit;
    Cell* const rb = st.returnBottom;
    Cell* const rl = st.returnLimit;
    Addr* const wb = st.walkbackBottom;
    Addr* const wl = st.walkbackLimit;
    uint8_t* const mem = st.mem;
    const Addr hb = st.heapBase;
    const Addr ht = st.heapTop;
    bool trace = st.traceOn;
    Addr w = xt;
    int err = 0;
    Cell a, b, x;
    double r1, r2;

    // The dispatch loop below is laid out by hand as a table of one-line routines.
    // clang-format off
    // Each range test is one unsigned compare of the distance from the range's start.
    const uint32_t ipSpan = ht - 4 - hb;                             // where compiled code may run
    const uint32_t entrySpan = st.memSize - kEntryBytes - kNullGuard; // where an entry can start
    const uint32_t readSpan = st.memSize - kNullGuard;               // what @ may read
    const uint32_t writeSpan = ht - st.recordsStart;                 // what ! may write
    const Addr rs = st.recordsStart;
    const Addr as = st.areaStart;
    const uint32_t areaSpan = ht - as;                               // what the checking words accept
#define IN_SPAN(addr, start, span, n) (static_cast<uint32_t>(addr) - (start) <= (span) - (n))
#define READABLE(addr, n) IN_SPAN(addr, kNullGuard, readSpan, n)
#define WRITABLE(addr, n) IN_SPAN(addr, rs, writeSpan, n)
#define IN_AREA(addr, n) IN_SPAN(addr, as, areaSpan, n)

#define SYNC() (sp[-1] = tos, st.stackPointer = sp, st.returnPointer = rp, st.walkbackPointer = wp, st.ip = ip, st.currentWord = w)
#define RELOAD() (sp = st.stackPointer, tos = sp[-1], rp = st.returnPointer, wp = st.walkbackPointer, ip = st.ip, \
                  trace = st.traceOn, routines = trace ? kTraced : kRoutines, builtins = builtinTable(trace), \
                  coverCode(st), base = st.fast.forms.data(), fastCells = fastCellsNow())
// A routine outside the loop may move ip anywhere (EXIT-like words, COMPILE, inline strings).
#define CALL(f) do { SYNC(); f; RELOAD(); CHECK_IP(); } while (0)
#define FAIL(code) do { err = (code); goto fail; } while (0)
#define NEED(n) if (sp - sb < (n)) FAIL(kStackUnderflow)
#define ROOM(n) if (sl - sp < (n)) FAIL(kStackOverflow)
#define PUSH(v) do { Cell v_ = (v); sp[-1] = tos; tos = v_; ++sp; } while (0)
#define POP_INTO(dst) do { dst = tos; tos = sp[-2]; --sp; } while (0)
#define CELL_AT(addr) ([&] { Cell v_; std::memcpy(&v_, mem + (addr), 4); return v_; }())
#define SET_CELL(addr, v) do { Cell v_ = (v); std::memcpy(mem + (addr), &v_, 4); } while (0)
// Compiled code runs only from the heap. Every jump, return and call checks the new ip here;
// running on in sequence needs no check, because the guard bytes above the heap top read as
// no entry at all (see NEXT).
#define CHECK_IP() do { if (ip - hb > ipSpan) goto endOrBadIp; } while (0)
// A loop runs through a branch that does not move forward, and a long computation without one
// through calls (each level of a recursion may call itself more than once), so branches back,
// calls and EVALUATE are where an interrupt is noticed.
#define BRANCH_BY_OFFSET() do { \
        Addr from_ = ip; \
        ip = ip + static_cast<uint32_t>(CELL_AT(ip)) * 4u; \
        CHECK_IP(); \
        if (ip <= from_ && attentionAsked(st) && interruptPending(st)) FAIL(kInterrupted); \
    } while (0)
// Every routine ends by fetching and dispatching the next word itself, so each has its own
// indirect jump (threaded dispatch) instead of all sharing one.
#define DISPATCH() do { \
        uint32_t code_ = static_cast<uint32_t>(CELL_AT(w + 8)); \
        if (code_ >= kOpCount) goto application; \
        goto *routines[code_]; \
    } while (0)
// The next word. A built-in entry (their code fields cannot be written) jumps straight through
// builtins, one slot per cell from kNullGuard on, found with one compare; the rotation makes
// an address between cells miss it. Any other cell must be readable as an
// entry, and its code field is checked by DISPATCH. A fetch reads at 0 after a word run alone
// (the zero cell of the null guard, which ends the run), in the heap, or at most 12 bytes past
// a fetch or operand that was in the heap (the widest inline operand is a real): there it reads
// the guard above the heap top, and any four bytes that take in a guard byte (0xFF) read as an
// address above 0xFF000000, beyond any address space the size limits allow.
#define RAW_NEXT do { \
        std::memcpy(&x, mem + ip, 4); \
        ip += 4; \
        if (uint32_t slot_ = std::rotr(static_cast<Addr>(x) - kNullGuard, 2); slot_ < kBuiltinSlots) { \
            w = static_cast<Addr>(x); \
            goto *builtins[slot_]; \
        } \
        if (static_cast<Addr>(x) - kNullGuard > entrySpan) goto noEntry; \
        w = static_cast<Addr>(x); \
        DISPATCH(); \
    } while (0)
// The next word from its fast form where the heap has a slot for ip (the rotation makes an ip
// between cells miss them; none while tracing), else from its cell.
#define NEXT do { \
        if (uint32_t slot_ = std::rotr(ip - hb, 2); slot_ < fastCells) { \
            tp = base + slot_; \
            goto *tp->routine; \
        } \
        RAW_NEXT; \
    } while (0)

    // Straight routines: they neither read nor move ip, and they fail only before they change
    // anything. A fast form runs the same body and leaves any failure to the cell's own routine,
    // which fails the same way and reports it.
#define WROTE(addr, n) noteWrite(st, static_cast<Addr>(addr), n)
#define STRAIGHT_ROUTINES(X) \
    /* arithmetic and logic */ \
    X(Add, NEED(2); tos = binary<Op::Add>(sp[-2], tos); --sp;) \
    X(Sub, NEED(2); tos = binary<Op::Sub>(sp[-2], tos); --sp;) \
    X(Mul, NEED(2); tos = binary<Op::Mul>(sp[-2], tos); --sp;) \
    X(Div, NEED(2); if (tos == 0) FAIL(kDivideByZero); tos = quotient(sp[-2], tos); --sp;) \
    X(Mod, NEED(2); if (tos == 0) FAIL(kDivideByZero); tos = remainder(sp[-2], tos); --sp;) \
    X(DivMod, \
        NEED(2); \
        if (tos == 0) \
            FAIL(kDivideByZero); \
        a = sp[-2]; b = tos; \
        sp[-2] = remainder(a, b); \
        tos = quotient(a, b);) \
    X(Min, NEED(2); tos = tos < sp[-2] ? tos : sp[-2]; --sp;) \
    X(Max, NEED(2); tos = tos > sp[-2] ? tos : sp[-2]; --sp;) \
    X(Negate, NEED(1); tos = wrapSub(0, tos);) \
    X(Abs, NEED(1); if (tos < 0) tos = wrapSub(0, tos);) \
    X(Eq, NEED(2); tos = binary<Op::Eq>(sp[-2], tos); --sp;) \
    X(Ne, NEED(2); tos = binary<Op::Ne>(sp[-2], tos); --sp;) \
    X(Gt, NEED(2); tos = binary<Op::Gt>(sp[-2], tos); --sp;) \
    X(Lt, NEED(2); tos = binary<Op::Lt>(sp[-2], tos); --sp;) \
    X(Ge, NEED(2); tos = binary<Op::Ge>(sp[-2], tos); --sp;) \
    X(Le, NEED(2); tos = binary<Op::Le>(sp[-2], tos); --sp;) \
    X(And, NEED(2); tos = binary<Op::And>(sp[-2], tos); --sp;) \
    X(Or, NEED(2); tos = binary<Op::Or>(sp[-2], tos); --sp;) \
    X(Xor, NEED(2); tos = binary<Op::Xor>(sp[-2], tos); --sp;) \
    X(Not, NEED(1); tos = ~tos;) \
    X(Shift, NEED(2); tos = shiftCell(sp[-2], tos); --sp;) \
    /* stacks */ \
    X(Depth, ROOM(1); PUSH(static_cast<Cell>(sp - sb));) \
    X(Clear, sp = sb;) \
    X(Dup, NEED(1); ROOM(1); sp[-1] = tos; ++sp;) \
    X(Drop, NEED(1); tos = sp[-2]; --sp;) \
    X(Swap, NEED(2); x = sp[-2]; sp[-2] = tos; tos = x;) \
    X(Over, NEED(2); ROOM(1); x = sp[-2]; sp[-1] = tos; tos = x; ++sp;) \
    X(Pick, \
        NEED(1); \
        a = tos; \
        if (a < 0 || static_cast<int64_t>(a) + 2 > sp - sb) \
            FAIL(kStackUnderflow); \
        tos = sp[-2 - a];) \
    X(Rot, NEED(3); x = sp[-3]; sp[-3] = sp[-2]; sp[-2] = tos; tos = x;) \
    X(MinusRot, NEED(3); x = tos; tos = sp[-2]; sp[-2] = sp[-3]; sp[-3] = x;) \
    X(Roll, \
        NEED(1); \
        a = tos; \
        if (a < 0 || static_cast<int64_t>(a) + 2 > sp - sb) \
            FAIL(kStackUnderflow); \
        --sp;  /* the count is gone; the cells below it are all in memory */ \
        x = sp[-1 - a]; \
        std::memmove(sp - 1 - a, sp - a, static_cast<size_t>(a) * sizeof(Cell)); \
        tos = x;) \
    X(ToR, \
        if (rp >= rl) \
            FAIL(kReturnStackOverflow); \
        NEED(1); \
        *rp++ = tos; \
        tos = sp[-2]; \
        --sp;) \
    X(RFrom, if (rp == rb) FAIL(kReturnStackUnderflow); ROOM(1); PUSH(*--rp);) \
    X(RFetch, if (rp == rb) FAIL(kReturnStackUnderflow); ROOM(1); PUSH(rp[-1]);) \
    X(QDup, NEED(1); if (tos != 0) { ROOM(1); sp[-1] = tos; ++sp; }) \
    X(I, if (rp - rb < 3) FAIL(kReturnStackUnderflow); ROOM(1); PUSH(rp[-1]);) \
    X(J, if (rp - rb < 6) FAIL(kReturnStackUnderflow); ROOM(1); PUSH(rp[-4]);) \
    /* short forms */ \
    X(OnePlus, NEED(1); tos = wrapAdd(tos, 1);) \
    X(TwoPlus, NEED(1); tos = wrapAdd(tos, 2);) \
    X(OneMinus, NEED(1); tos = wrapSub(tos, 1);) \
    X(TwoMinus, NEED(1); tos = wrapSub(tos, 2);) \
    X(TwoStar, NEED(1); tos = shiftCell(tos, 1);) \
    X(TwoSlash, NEED(1); tos /= 2;) \
    X(ZeroEq, NEED(1); tos = flag(tos == 0);) \
    X(ZeroNe, NEED(1); tos = flag(tos != 0);) \
    X(ZeroGt, NEED(1); tos = flag(tos > 0);) \
    X(ZeroLt, NEED(1); tos = flag(tos < 0);) \
    /* cell pairs */ \
    X(TwoDup, NEED(2); ROOM(2); sp[-1] = tos; sp[0] = sp[-2]; sp += 2;) \
    X(TwoDrop, NEED(2); tos = sp[-3]; sp -= 2;) \
    X(TwoSwap, \
        NEED(4); \
        a = sp[-4]; b = sp[-3]; \
        sp[-4] = sp[-2]; sp[-3] = tos; sp[-2] = a; tos = b;) \
    X(TwoOver, NEED(4); ROOM(2); sp[-1] = tos; sp[0] = sp[-4]; tos = sp[-3]; sp += 2;) \
    X(TwoRot, \
        NEED(6); \
        sp[-1] = tos; \
        a = sp[-6]; b = sp[-5]; \
        std::memmove(sp - 6, sp - 4, 4 * sizeof(Cell)); \
        sp[-2] = a; tos = b;) \
    X(TwoStore, \
        NEED(3); \
        if (!IN_AREA(tos, 8)) \
            FAIL(kBadPointer); \
        SET_CELL(static_cast<Addr>(tos), sp[-3]); \
        SET_CELL(static_cast<Addr>(tos) + 4, sp[-2]); \
        WROTE(tos, 8); \
        tos = sp[-4]; \
        sp -= 3;) \
    X(TwoFetch, \
        NEED(1); ROOM(1); \
        if (!IN_AREA(tos, 8)) \
            FAIL(kBadPointer); \
        a = tos; \
        sp[-1] = CELL_AT(static_cast<Addr>(a)); \
        tos = CELL_AT(static_cast<Addr>(a) + 4); \
        ++sp;) \
    /* memory */ \
    X(Store, \
        NEED(2); \
        if (!WRITABLE(tos, 4)) \
            FAIL(kBadPointer); \
        SET_CELL(static_cast<Addr>(tos), sp[-2]); \
        WROTE(tos, 4); \
        tos = sp[-3]; \
        sp -= 2;) \
    X(Fetch, \
        NEED(1); \
        if (!READABLE(tos, 4)) \
            FAIL(kBadPointer); \
        tos = CELL_AT(static_cast<Addr>(tos));) \
    X(PlusStore, \
        NEED(2); \
        if (!IN_AREA(tos, 4)) \
            FAIL(kBadPointer); \
        SET_CELL(static_cast<Addr>(tos), wrapAdd(CELL_AT(static_cast<Addr>(tos)), sp[-2])); \
        WROTE(tos, 4); \
        tos = sp[-3]; \
        sp -= 2;) \
    X(CStore, \
        NEED(2); \
        if (!IN_AREA(tos, 1)) \
            FAIL(kBadPointer); \
        mem[static_cast<Addr>(tos)] = static_cast<uint8_t>(sp[-2]); \
        WROTE(tos, 1); \
        tos = sp[-3]; \
        sp -= 2;) \
    X(CFetch, \
        NEED(1); \
        if (!IN_AREA(tos, 1)) \
            FAIL(kBadPointer); \
        tos = mem[static_cast<Addr>(tos)];) \
    X(Here, ROOM(1); PUSH(static_cast<Cell>(st.here));) \
    /* reals: the deeper cell of a real is sp[-2] (or deeper), its upper cell tos */ \
    X(FAdd, NEED(4); r1 = loadReal(sp - 4) + realOf(sp[-2], tos); sp -= 2; splitReal(r1, sp[-2], tos);) \
    X(FSub, NEED(4); r1 = loadReal(sp - 4) - realOf(sp[-2], tos); sp -= 2; splitReal(r1, sp[-2], tos);) \
    X(FMul, NEED(4); r1 = loadReal(sp - 4) * realOf(sp[-2], tos); sp -= 2; splitReal(r1, sp[-2], tos);) \
    X(FDiv, \
        NEED(4); \
        r2 = realOf(sp[-2], tos); \
        if (r2 == 0.0 || std::isnan(r2)) \
            FAIL(kDivideByZero); \
        r1 = loadReal(sp - 4) / r2; \
        sp -= 2; \
        splitReal(r1, sp[-2], tos);) \
    X(FMin, \
        NEED(4); \
        r1 = loadReal(sp - 4); r2 = realOf(sp[-2], tos); \
        sp -= 2; \
        splitReal(r2 >= r1 ? r1 : r2, sp[-2], tos);) \
    X(FMax, \
        NEED(4); \
        r1 = loadReal(sp - 4); r2 = realOf(sp[-2], tos); \
        sp -= 2; \
        splitReal(r2 >= r1 ? r2 : r1, sp[-2], tos);) \
    X(FNegate, NEED(2); splitReal(-realOf(sp[-2], tos), sp[-2], tos);) \
    X(FAbs, NEED(2); splitReal(std::fabs(realOf(sp[-2], tos)), sp[-2], tos);) \
    X(FEq, NEED(4); x = flag(loadReal(sp - 4) == realOf(sp[-2], tos)); sp -= 3; tos = x;) \
    X(FNe, NEED(4); x = flag(loadReal(sp - 4) != realOf(sp[-2], tos)); sp -= 3; tos = x;) \
    X(FGt, NEED(4); x = flag(loadReal(sp - 4) > realOf(sp[-2], tos)); sp -= 3; tos = x;) \
    X(FLt, NEED(4); x = flag(loadReal(sp - 4) < realOf(sp[-2], tos)); sp -= 3; tos = x;) \
    X(FGe, NEED(4); x = flag(loadReal(sp - 4) >= realOf(sp[-2], tos)); sp -= 3; tos = x;) \
    X(FLe, NEED(4); x = flag(loadReal(sp - 4) <= realOf(sp[-2], tos)); sp -= 3; tos = x;) \
    X(Float, NEED(1); ROOM(1); r1 = static_cast<double>(tos); ++sp; splitReal(r1, sp[-2], tos);) \
    X(Fix, NEED(2); tos = fixReal(realOf(sp[-2], tos)); --sp;) \
    /* addresses */ \
    X(ToBody, NEED(1); tos = wrapAdd(tos, kEntryBytes);) \
    X(State, ROOM(1); PUSH(static_cast<Cell>(hb));)

    static_assert(std::endian::native == std::endian::little, "the guard argument of NEXT reads little-endian");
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

    // The slots of the cells from kNullGuard on, where the built-in entries begin, made once per
    // interpreter: an entry's first cell leads to its routine (application words, and every word
    // while tracing, to the labels that handle them), every other cell to the general path.
    if (st.builtinTargets.size() != 2 * kBuiltinSlots) {
        st.builtinTargets.assign(2 * kBuiltinSlots, &&generalDispatch);
        for (Addr e = st.primStart; e < st.primEnd && (e - kNullGuard) / kCellBytes < kBuiltinSlots; e += kEntryBytes) {
            const uint32_t slot = (e - kNullGuard) / kCellBytes;
            const uint32_t code = static_cast<uint32_t>(loadCell(st, e + 8));
            st.builtinTargets[slot] = code < kOpCount ? kRoutines[code] : &&application;
            st.builtinTargets[kBuiltinSlots + slot] = code < kOpCount ? &&traced : &&application;
        }
    }
    auto builtinTable = [&](bool traced) { return st.builtinTargets.data() + (traced ? kBuiltinSlots : 0); };
    void* const* builtins = builtinTable(trace);

    // The routines of the fast forms: by the routine of a built-in word (the cell's own routine
    // where there is no fast one), and of a literal fused with the word after it.
    struct FastRoutines {
        void* builtins[kOpCount];
        void* literalOps[kOpCount];
        void* literalBranches[kOpCount];
        void* dupLiteralBranches[kOpCount];
        void* testBranches[kOpCount];
        void* variableOps[kOpCount];
        void* pairs[256];
    };
    static const FastRoutines kFast = ({
        FastRoutines t{};
        for (void*& routine : t.builtins)
            routine = &&slow;
#define TARKEL_FAST_STRAIGHT(name, ...) t.builtins[static_cast<uint32_t>(Op::name)] = &&fast_##name;
        STRAIGHT_ROUTINES(TARKEL_FAST_STRAIGHT)
#undef TARKEL_FAST_STRAIGHT
#define TARKEL_FAST_LITERAL(name) \
        t.literalOps[static_cast<uint32_t>(Op::name)] = &&fastLiteral_##name; \
        t.literalBranches[static_cast<uint32_t>(Op::name)] = &&fastLiteralBranch_##name; \
        t.dupLiteralBranches[static_cast<uint32_t>(Op::name)] = &&fastDupLiteralBranch_##name;
        TARKEL_LITERAL_FUSED(TARKEL_FAST_LITERAL)
#undef TARKEL_FAST_LITERAL
#define TARKEL_FAST_TEST(name) t.testBranches[static_cast<uint32_t>(Op::name)] = &&fastTest_##name;
        TARKEL_TEST_FUSED(TARKEL_FAST_TEST)
#undef TARKEL_FAST_TEST
#define TARKEL_FAST_VARIABLE(name) t.variableOps[static_cast<uint32_t>(Op::name)] = &&fastVariable_##name;
        TARKEL_VARIABLE_FUSED(TARKEL_FAST_VARIABLE)
#undef TARKEL_FAST_VARIABLE
        size_t pairCount = 0;
#define TARKEL_FAST_PAIR(first, second) t.pairs[pairCount++] = &&fastPair_##first##_##second;
        TARKEL_PAIRS_FUSED(TARKEL_FAST_PAIR)
#undef TARKEL_FAST_PAIR
        const std::pair<Op, void*> controls[] = {
            {Op::Lit, &&fastLit},       {Op::FLit, &&fastFLit},           {Op::Exit, &&fastExit},
            {Op::Branch, &&fastBranch}, {Op::QBranch, &&fastQBranch},     {Op::XDo, &&fastXDo},
            {Op::XLoop, &&fastXLoop},   {Op::XPlusLoop, &&fastXPlusLoop}, {Op::Leave, &&fastLeave},
        };
        for (const auto& [op, routine] : controls)
            t.builtins[static_cast<uint32_t>(op)] = routine;
        t;
    });
    st.fast.untranslated = &&translate;
    coverCode(st);
    FastSlot* base = st.fast.forms.data();
    auto fastCellsNow = [&] { return trace ? 0u : static_cast<uint32_t>(st.fast.forms.size()); };
    uint32_t fastCells = fastCellsNow();
    FastSlot* tp = base;

    if (!isEntry(st, w)) {
        w = st.currentWord;
        FAIL(kBadPointer);
    }
    if (ip != 0)
        CHECK_IP();
    DISPATCH();

generalDispatch:
    DISPATCH();

endOrBadIp:
    if (ip == 0)
        goto done;
    FAIL(kBadPointer);

noEntry:
    if (ip == 4) {  // the null cell at 0: the word ran alone, not from compiled code
        ip = 0;
        goto done;
    }
    FAIL(kBadPointer);

traced:
    SYNC();
    consolePrint(st.console, "\nTrace: %s ", entryName(st, w));
    goto *kRoutines[CELL_AT(w + 8)];

op_Invalid:
    FAIL(kBadPointer);

#define RAW_ROUTINE(name, ...) op_##name: __VA_ARGS__ NEXT;
    STRAIGHT_ROUTINES(RAW_ROUTINE)
#undef RAW_ROUTINE

    // ---- defining words and the heap ----
    op_TwoVariable: CALL(words::twoVariable(st)); NEXT;
    op_TwoConstant: CALL(words::twoConstant(st)); NEXT;
    op_Variable: CALL(words::variable(st)); NEXT;
    op_Constant: CALL(words::constant(st)); NEXT;
    op_Allot: CALL(words::allot(st)); NEXT;
    op_Comma: CALL(words::comma(st)); NEXT;
    op_CComma: CALL(words::cComma(st)); NEXT;
    op_CAlign:
        if ((st.here - hb) % kCellBytes)
            st.here += kCellBytes - (st.here - hb) % kCellBytes;
        NEXT;

    // ---- strings ----
    op_StrLit:
        ROOM(1);
        PUSH(static_cast<Cell>(ip + 1));
        if (trace && heapStringLength(st, ip + 1) >= 0)
            consolePrint(st.console, "\"%s\" ", reinterpret_cast<const char*>(mem + ip + 1));
        ip += mem[ip] * 4u;
        CHECK_IP();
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

    // ---- reals: the deeper cell of a real is sp[-2] (or deeper), its upper cell tos ----
    op_FLit:
        ROOM(2);
        sp[-1] = tos;
        sp[0] = CELL_AT(ip);
        tos = CELL_AT(ip + 4);
        sp += 2;
        ip += 8;
        if (trace)
            consolePrint(st.console, "%g ", realOf(sp[-2], tos));
        NEXT;
    op_FDot: NEED(2); r1 = realOf(sp[-2], tos); sp -= 2; tos = sp[-1]; consolePrint(st.console, "%g ", r1); NEXT;

    // ---- run time and control ----
    op_Nest:
        if (rp >= rl || wp >= wl)
            FAIL(kReturnStackOverflow);
        if (attentionAsked(st) && interruptPending(st))
            FAIL(kInterrupted);
        *wp++ = w;
        *rp++ = static_cast<Cell>(ip);
        ip = w + kEntryBytes;
        CHECK_IP();
        NEXT;
    op_Exit:
        if (rp == rb)
            FAIL(kReturnStackUnderflow);
        if (wp > wb)
            --wp;
        ip = static_cast<Addr>(*--rp);
        CHECK_IP();
        NEXT;
    op_Lit:
        ROOM(1);
        PUSH(CELL_AT(ip));
        ip += 4;
        if (trace)
            consolePrint(st.console, "%ld ", static_cast<long>(tos));
        NEXT;
    op_Branch:
        BRANCH_BY_OFFSET();
        NEXT;
    op_QBranch:
        NEED(1);
        x = tos;
        tos = sp[-2];
        --sp;
        if (x == 0)
            BRANCH_BY_OFFSET();
        else
            ip += 4;
        NEXT;
    op_XQDo:
        NEED(2);
        if (tos == sp[-2]) {
            tos = sp[-3];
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
        rp[2] = tos;
        rp += 3;
        tos = sp[-3];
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
        POP_INTO(x);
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
        CHECK_IP();
        NEXT;
    op_Quit: CALL(quitWord(st)); NEXT;
    op_Abort: CALL(abortWord(st)); NEXT;
    op_AbortQuote: CALL(words::abortQuote(st)); NEXT;
    op_Trace:
        NEED(1);
        POP_INTO(x);
        trace = st.traceOn = x != 0;
        routines = trace ? kTraced : kRoutines;
        builtins = builtinTable(trace);
        fastCells = fastCellsNow();
        NEXT;
    op_Walkback: NEED(1); POP_INTO(x); st.walkbackOn = x != 0; NEXT;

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
        if (!isEntry(st, static_cast<Addr>(tos)))
            FAIL(kBadPointer);
        POP_INTO(x);
        w = static_cast<Addr>(x);
        DISPATCH();
    op_Find: CALL(words::find(st)); NEXT;
    op_ToName: op_LToName: NEED(1); tos = wrapAdd(tos, kCellBytes); NEXT;
    op_ToLink: NEXT;
    op_BodyFrom: NEED(1); tos = wrapSub(tos, kEntryBytes); NEXT;
    op_NameFrom: op_NToLink: NEED(1); tos = wrapSub(tos, kCellBytes); NEXT;
    op_NameToString: CALL(words::nameToString(st)); NEXT;
    op_StringToName: CALL(words::stringToName(st)); NEXT;

    // ---- output and evaluation ----
    op_Dot: NEED(1); POP_INTO(x); consolePrint(st.console, "%ld ", static_cast<long>(x)); NEXT;
    op_Question:
        NEED(1);
        if (!IN_AREA(tos, 4))
            FAIL(kBadPointer);
        POP_INTO(x);
        consolePrint(st.console, "%ld ", static_cast<long>(CELL_AT(static_cast<Addr>(x))));
        NEXT;
    op_Cr: consolePrint(st.console, "\n"); NEXT;
    op_DotS: CALL(words::dotS(st)); NEXT;
    op_DotQuote: CALL(words::dotQuote(st)); NEXT;
    op_DotParen: CALL(words::dotParen(st)); NEXT;
    op_Type: CALL(words::type(st)); NEXT;
    op_Words: CALL(words::wordsList(st)); NEXT;
    op_Evaluate: CALL(words::evaluate(st)); NEXT;

    // ---- kinds of word made at run time ----
    op_PushBody: ROOM(1); PUSH(static_cast<Cell>(w + kEntryBytes)); NEXT;
    op_PushConstant:
        ROOM(1);
        if (!READABLE(w + kEntryBytes, 4))
            FAIL(kBadPointer);
        PUSH(CELL_AT(w + kEntryBytes));
        NEXT;
    op_PushTwoConstant:
        ROOM(2);
        if (!READABLE(w + kEntryBytes, 8))
            FAIL(kBadPointer);
        sp[-1] = tos;
        sp[0] = CELL_AT(w + kEntryBytes);
        tos = CELL_AT(w + kEntryBytes + 4);
        sp += 2;
        NEXT;
    op_DoesCode:
        if (rp >= rl || wp >= wl)
            FAIL(kReturnStackOverflow);
        ROOM(1);
        if (!READABLE(w - kCellBytes, 4))
            FAIL(kBadPointer);
        if (attentionAsked(st) && interruptPending(st))
            FAIL(kInterrupted);
        *rp++ = static_cast<Cell>(ip);
        *wp++ = w;
        ip = static_cast<Addr>(CELL_AT(w - kCellBytes));
        PUSH(static_cast<Cell>(w + kEntryBytes));
        CHECK_IP();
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

    // ---- the fast forms ----
    // tp is the slot of the form running; ip is not kept meanwhile, only made from tp where the
    // cell's own routine or a return address needs it. A form runs on without setting w: its
    // next cell was fetchable when it was made (translateCell), so no fetch can fail there;
    // every form that jumps sets w as its word's routine would.
#define IP_OF(slot) (hb + static_cast<Addr>((slot) - base) * 4u)
#define FAST_NEXT(k) do { tp += (k); goto *tp->routine; } while (0)
#define FAST_JUMP(slot) do { tp = base + (slot); goto *tp->routine; } while (0)
// A branch back is where an interrupt is noticed: the cell's own routine serves it.
// k: the cells from the form's first cell to the branch's offset cell.
#define FAST_BACK_CHECK(k) if (attentionAsked(st) && static_cast<uint32_t>(tp->b) <= static_cast<uint32_t>(tp - base) + (k)) goto slow
#undef NEED
#undef ROOM
#undef FAIL
#define NEED(n) if (sp - sb < (n)) goto slow
#define ROOM(n) if (sl - sp < (n)) goto slow
#define FAIL(code) goto slow
#define FAST_ROUTINE(name, ...) fast_##name: __VA_ARGS__ FAST_NEXT(1);
    STRAIGHT_ROUTINES(FAST_ROUTINE)
#undef FAST_ROUTINE

    fastLit: ROOM(1); PUSH(tp->a); FAST_NEXT(2);
    fastFLit: ROOM(2); sp[-1] = tos; sp[0] = tp->a; tos = tp->b; sp += 2; FAST_NEXT(3);
#define LITERAL_ROUTINES(name) \
    fastLiteral_##name: NEED(1); ROOM(1); tos = binary<Op::name>(tos, tp->a); FAST_NEXT(3); \
    fastLiteralBranch_##name: \
        NEED(1); ROOM(1); \
        if (binary<Op::name>(tos, tp->a) != 0) { tos = sp[-2]; --sp; FAST_NEXT(5); } \
        FAST_BACK_CHECK(4); \
        tos = sp[-2]; --sp; \
        w = st.xtQBranch; \
        FAST_JUMP(tp->b); \
    fastDupLiteralBranch_##name: \
        NEED(1); ROOM(2); \
        if (binary<Op::name>(tos, tp->a) != 0) FAST_NEXT(6); \
        FAST_BACK_CHECK(5); \
        w = st.xtQBranch; \
        FAST_JUMP(tp->b);
    TARKEL_LITERAL_FUSED(LITERAL_ROUTINES)
#undef LITERAL_ROUTINES

    // a comparison and ?BRANCH: the flag is never pushed
#define TEST_ROUTINE(name, cells, test) \
    fastTest_##name: \
        NEED(cells); \
        x = (test); \
        if (x == 0) \
            FAST_BACK_CHECK(2); \
        tos = sp[-1 - (cells)]; sp -= (cells); \
        if (x != 0) \
            FAST_NEXT(3); \
        w = st.xtQBranch; \
        FAST_JUMP(tp->b);
    TEST_ROUTINE(Eq, 2, binary<Op::Eq>(sp[-2], tos))
    TEST_ROUTINE(Ne, 2, binary<Op::Ne>(sp[-2], tos))
    TEST_ROUTINE(Gt, 2, binary<Op::Gt>(sp[-2], tos))
    TEST_ROUTINE(Lt, 2, binary<Op::Lt>(sp[-2], tos))
    TEST_ROUTINE(Ge, 2, binary<Op::Ge>(sp[-2], tos))
    TEST_ROUTINE(Le, 2, binary<Op::Le>(sp[-2], tos))
    TEST_ROUTINE(ZeroEq, 1, flag(tos == 0))
    TEST_ROUTINE(ZeroNe, 1, flag(tos != 0))
#undef TEST_ROUTINE

    // a variable and a memory word: its body lies in the heap, so no address test is needed
#define VARIABLE_BODY (static_cast<Addr>(tp->a) + kEntryBytes)
#define VARIABLE_CHECK() if (CELL_AT(static_cast<Addr>(tp->a) + 8) != static_cast<Cell>(Op::PushBody)) goto slow
    fastVariable_Fetch: VARIABLE_CHECK(); ROOM(1); PUSH(CELL_AT(VARIABLE_BODY)); FAST_NEXT(2);
    fastVariable_CFetch: VARIABLE_CHECK(); ROOM(1); PUSH(mem[VARIABLE_BODY]); FAST_NEXT(2);
    fastVariable_TwoFetch:
        VARIABLE_CHECK(); ROOM(2);
        sp[-1] = tos; sp[0] = CELL_AT(VARIABLE_BODY); tos = CELL_AT(VARIABLE_BODY + 4); sp += 2;
        FAST_NEXT(2);
    fastVariable_Store:
        VARIABLE_CHECK(); NEED(1); ROOM(1);
        SET_CELL(VARIABLE_BODY, tos); WROTE(VARIABLE_BODY, 4);
        tos = sp[-2]; --sp;
        FAST_NEXT(2);
    fastVariable_CStore:
        VARIABLE_CHECK(); NEED(1); ROOM(1);
        mem[VARIABLE_BODY] = static_cast<uint8_t>(tos); WROTE(VARIABLE_BODY, 1);
        tos = sp[-2]; --sp;
        FAST_NEXT(2);
    fastVariable_PlusStore:
        VARIABLE_CHECK(); NEED(1); ROOM(1);
        SET_CELL(VARIABLE_BODY, wrapAdd(CELL_AT(VARIABLE_BODY), tos)); WROTE(VARIABLE_BODY, 4);
        tos = sp[-2]; --sp;
        FAST_NEXT(2);
    fastVariable_TwoStore:
        VARIABLE_CHECK(); NEED(2); ROOM(1);
        SET_CELL(VARIABLE_BODY, sp[-2]); SET_CELL(VARIABLE_BODY + 4, tos); WROTE(VARIABLE_BODY, 8);
        tos = sp[-3]; sp -= 2;
        FAST_NEXT(2);
#undef VARIABLE_CHECK
#undef VARIABLE_BODY

    // pairs of built-in words; each checks what the first needs and what the second needs after it
    fastPair_I_J:
        if (rp - rb < 6)
            goto slow;
        ROOM(2);
        sp[-1] = tos; sp[0] = rp[-1]; tos = rp[-4]; sp += 2;
        FAST_NEXT(2);
    fastPair_I_Add:
        if (rp - rb < 3)
            goto slow;
        NEED(1); ROOM(1);
        tos = wrapAdd(tos, rp[-1]);
        FAST_NEXT(2);
    fastPair_I_Float:
        if (rp - rb < 3)
            goto slow;
        ROOM(2);
        sp[-1] = tos; sp += 2;
        splitReal(static_cast<double>(rp[-1]), sp[-2], tos);
        FAST_NEXT(2);
    fastPair_Dup_Add: NEED(1); ROOM(1); tos = wrapAdd(tos, tos); FAST_NEXT(2);
    fastPair_Dup_Mul: NEED(1); ROOM(1); tos = wrapMul(tos, tos); FAST_NEXT(2);
    fastPair_Over_Add: NEED(2); ROOM(1); tos = wrapAdd(tos, sp[-2]); FAST_NEXT(2);
    fastPair_Over_Sub: NEED(2); ROOM(1); tos = wrapSub(tos, sp[-2]); FAST_NEXT(2);
    fastPair_TwoDup_FMul: NEED(2); ROOM(2); r1 = realOf(sp[-2], tos); splitReal(r1 * r1, sp[-2], tos); FAST_NEXT(2);
    // a real operation on the top two reals, then one with the real under them
    fastPair_FMul_FAdd: NEED(6); r1 = loadReal(sp - 6) + loadReal(sp - 4) * realOf(sp[-2], tos); sp -= 4; splitReal(r1, sp[-2], tos); FAST_NEXT(2);
    fastPair_FMul_FSub: NEED(6); r1 = loadReal(sp - 6) - loadReal(sp - 4) * realOf(sp[-2], tos); sp -= 4; splitReal(r1, sp[-2], tos); FAST_NEXT(2);
    fastPair_FDiv_FAdd:
        NEED(6);
        r2 = realOf(sp[-2], tos);
        if (r2 == 0.0 || std::isnan(r2))
            goto slow;
        r1 = loadReal(sp - 6) + loadReal(sp - 4) / r2;
        sp -= 4;
        splitReal(r1, sp[-2], tos);
        FAST_NEXT(2);
    fastPair_FDiv_FSub:
        NEED(6);
        r2 = realOf(sp[-2], tos);
        if (r2 == 0.0 || std::isnan(r2))
            goto slow;
        r1 = loadReal(sp - 6) - loadReal(sp - 4) / r2;
        sp -= 4;
        splitReal(r1, sp[-2], tos);
        FAST_NEXT(2);
    fastExit:
        if (rp == rb)
            goto slow;
        w = static_cast<Addr>(tp->a);
        if (wp > wb)
            --wp;
        ip = static_cast<Addr>(*--rp);
        CHECK_IP();
        NEXT;
    fastLeave:
        if (rp - rb < 3)
            goto slow;
        w = static_cast<Addr>(tp->a);
        ip = static_cast<Addr>(rp[-3]);
        rp -= 3;
        CHECK_IP();
        NEXT;
    fastBranch:
        FAST_BACK_CHECK(1);
        w = static_cast<Addr>(tp->a);
        FAST_JUMP(tp->b);
    fastQBranch:
        NEED(1);
        x = tos;
        if (x == 0)
            FAST_BACK_CHECK(1);
        tos = sp[-2];
        --sp;
        if (x != 0)
            FAST_NEXT(2);
        w = static_cast<Addr>(tp->a);
        FAST_JUMP(tp->b);
    fastXDo:
        NEED(2);
        if (rl - rp < 3)
            goto slow;
        rp[0] = tp->a; rp[1] = sp[-2]; rp[2] = tos;
        rp += 3;
        tos = sp[-3];
        sp -= 2;
        FAST_NEXT(2);
    fastXLoop:
        if (rp - rb < 3)
            goto slow;
        a = wrapAdd(rp[-1], 1);
        if (a == rp[-2]) {
            rp -= 3;
            FAST_NEXT(2);
        }
        FAST_BACK_CHECK(1);
        rp[-1] = a;
        w = static_cast<Addr>(tp->a);
        FAST_JUMP(tp->b);
    fastXPlusLoop:
        NEED(1);
        if (rp - rb < 3)
            goto slow;
        a = rp[-1];
        b = wrapAdd(a, tos);
        if (b >= rp[-2] && a < rp[-2]) {
            tos = sp[-2]; --sp;
            rp -= 3;
            FAST_NEXT(2);
        }
        FAST_BACK_CHECK(1);
        tos = sp[-2]; --sp;
        rp[-1] = b;
        w = static_cast<Addr>(tp->a);
        FAST_JUMP(tp->b);
    // Words of the heap: their code field may have been overwritten since, so it is read again.
    fastCall:
        if (CELL_AT(static_cast<Addr>(tp->a) + 8) != static_cast<Cell>(Op::Nest) || rp >= rl || wp >= wl ||
            attentionAsked(st))
            goto slow;
        w = static_cast<Addr>(tp->a);
        *wp++ = w;
        *rp++ = static_cast<Cell>(IP_OF(tp) + 4);
        FAST_JUMP(tp->b);
    fastVariable:
        if (CELL_AT(static_cast<Addr>(tp->a) + 8) != static_cast<Cell>(Op::PushBody))
            goto slow;
        ROOM(1);
        PUSH(static_cast<Cell>(static_cast<Addr>(tp->a) + kEntryBytes));
        FAST_NEXT(1);
    fastConstant:
        if (CELL_AT(static_cast<Addr>(tp->a) + 8) != static_cast<Cell>(Op::PushConstant))
            goto slow;
        ROOM(1);
        PUSH(CELL_AT(static_cast<Addr>(tp->a) + kEntryBytes));
        FAST_NEXT(1);
    fastTwoConstant:
        if (CELL_AT(static_cast<Addr>(tp->a) + 8) != static_cast<Cell>(Op::PushTwoConstant))
            goto slow;
        ROOM(2);
        sp[-1] = tos;
        sp[0] = CELL_AT(static_cast<Addr>(tp->a) + kEntryBytes);
        tos = CELL_AT(static_cast<Addr>(tp->a) + kEntryBytes + 4);
        sp += 2;
        FAST_NEXT(1);

    // The cell's own routine, fetched from the heap: for a cell with no fast form, and for a
    // form whose check failed (it has changed nothing).
slow:
    ip = IP_OF(tp);
    RAW_NEXT;

    // A slot run for the first time since it was made or dropped.
translate: {
        ip = IP_OF(tp);
        const FastForm f = translateCell(st, ip);
        const uint32_t slot = static_cast<uint32_t>(tp - base);
        // a jump's target slot, when the target is a cell of the slots
        uint32_t to = 0;
        auto reaches = [&](Addr target) { return (to = std::rotr(target - hb, 2)) < fastCells; };
        FastSlot made{&&slow, 0, 0};
        if (slot + f.cells < fastCells) {
            switch (f.kind) {
            case FastKind::Raw: break;
            case FastKind::Builtin:
                switch (f.op) {
                case Op::Lit: made = {&&fastLit, f.value, 0}; break;
                case Op::FLit: made = {&&fastFLit, f.value, f.value2}; break;
                case Op::XDo: made = {&&fastXDo, f.value, 0}; break;
                case Op::Exit:
                case Op::Leave: made = {kFast.builtins[static_cast<uint32_t>(f.op)], static_cast<Cell>(f.xt), 0}; break;
                case Op::Branch:
                case Op::QBranch:
                case Op::XLoop:
                case Op::XPlusLoop:
                    if (reaches(f.target))
                        made = {kFast.builtins[static_cast<uint32_t>(f.op)], static_cast<Cell>(f.xt), static_cast<Cell>(to)};
                    break;
                default: made = {kFast.builtins[static_cast<uint32_t>(f.op)], 0, 0}; break;
                }
                break;
            case FastKind::Call:
                if (reaches(f.target))
                    made = {&&fastCall, f.value, static_cast<Cell>(to)};
                break;
            case FastKind::Variable: made = {&&fastVariable, f.value, 0}; break;
            case FastKind::Constant: made = {&&fastConstant, f.value, 0}; break;
            case FastKind::TwoConstant: made = {&&fastTwoConstant, f.value, 0}; break;
            case FastKind::LiteralOp: made = {kFast.literalOps[static_cast<uint32_t>(f.op)], f.value, 0}; break;
            case FastKind::LiteralBranch:
                if (reaches(f.target))
                    made = {kFast.literalBranches[static_cast<uint32_t>(f.op)], f.value, static_cast<Cell>(to)};
                break;
            case FastKind::DupLiteralBranch:
                if (reaches(f.target))
                    made = {kFast.dupLiteralBranches[static_cast<uint32_t>(f.op)], f.value, static_cast<Cell>(to)};
                break;
            case FastKind::TestBranch:
                if (reaches(f.target))
                    made = {kFast.testBranches[static_cast<uint32_t>(f.op)], 0, static_cast<Cell>(to)};
                break;
            case FastKind::VariableOp: made = {kFast.variableOps[static_cast<uint32_t>(f.op)], f.value, 0}; break;
            case FastKind::Pair: made = {kFast.pairs[f.pair], 0, 0}; break;
            }
        }
        *tp = made;
        st.fast.low = std::min(st.fast.low, ip);
        st.fast.high = std::max(st.fast.high, ip + (f.cells + 1) * 4);
        goto *tp->routine;
    }

fail:
    SYNC();
    if (err == kInterrupted)
        st.interruptRequested.store(false);
    raiseError(st, err);
    RELOAD();
    CHECK_IP();
    NEXT;

done:
    SYNC();
    st.currentWord = 0;

#undef IN_SPAN
#undef READABLE
#undef WRITABLE
#undef IN_AREA
#undef SYNC
#undef RELOAD
#undef CALL
#undef FAIL
#undef NEED
#undef ROOM
#undef PUSH
#undef POP_INTO
#undef CELL_AT
#undef SET_CELL
#undef CHECK_IP
#undef BRANCH_BY_OFFSET
#undef NEXT
#undef RAW_NEXT
#undef DISPATCH
#undef WROTE
#undef STRAIGHT_ROUTINES
#undef IP_OF
#undef FAST_NEXT
#undef FAST_JUMP
#undef FAST_BACK_CHECK
    // clang-format on
}

}  // namespace tarkel
