// The inner interpreter: the fetch-and-dispatch loop over compiled cells, the run-time words,
// and the error routine with its walkback.
#include <cinttypes>
#include <climits>
#include <cmath>

#include "script/console.h"
#include "script/interp.h"

namespace tarkel {

namespace {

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
    const Addr primStart = st.primStart;
    const uint32_t primBytes = st.primEnd - st.primStart;
    Addr w = xt;
    int err = 0;
    Cell a, b, x;
    double r1, r2;

#define SYNC() (st.stackPointer = sp, st.returnPointer = rp, st.ip = ip)
#define RELOAD() (sp = st.stackPointer, rp = st.returnPointer, ip = st.ip)
#define CALL(f) do { SYNC(); f; RELOAD(); } while (0)
#define FAIL(code) do { err = (code); goto fail; } while (0)
#define NEED(n) if (sp - sb < (n)) FAIL(kStackUnderflow)
#define ROOM(n) if (sl - sp < (n)) FAIL(kStackOverflow)
#define CELL_AT(addr) ([&] { Cell v_; std::memcpy(&v_, mem + (addr), 4); return v_; }())
#define SET_CELL(addr, v) do { Cell v_ = (v); std::memcpy(mem + (addr), &v_, 4); } while (0)
// Every loop a script can write runs through a branch that does not move forward (or deep
// recursion, which the return stack stops), so that is where an interrupt is noticed.
#define BRANCH_BY_OFFSET() do { \
        Addr from_ = ip; \
        ip = ip + static_cast<uint32_t>(CELL_AT(ip)) * 4u; \
        if (ip <= from_ && st.interruptRequested.load(std::memory_order_relaxed)) FAIL(kInterrupted); \
    } while (0)
#define NEXT goto next

    goto dispatch;

next:
    if (ip == 0)
        goto done;
    if (ip < hb || ip > ht - 4)
        FAIL(kBadPointer);
    std::memcpy(&w, mem + ip, 4);
    ip += 4;

dispatch:
    if (!((w - primStart < primBytes && (w - primStart) % kEntryBytes == 0) ||
          (w >= hb + kCellBytes && w <= st.here - kEntryBytes)))
        FAIL(kBadPointer);
    st.currentWord = w;
    if (st.traceOn)
        consolePrint(st.console, "\nTrace: %s ", entryName(st, w));

    switch (static_cast<Op>(CELL_AT(w + 8))) {
    // ---- arithmetic and logic ----
    case Op::Add: NEED(2); sp[-2] = wrapAdd(sp[-2], sp[-1]); --sp; NEXT;
    case Op::Sub: NEED(2); sp[-2] = wrapSub(sp[-2], sp[-1]); --sp; NEXT;
    case Op::Mul: NEED(2); sp[-2] = wrapMul(sp[-2], sp[-1]); --sp; NEXT;
    case Op::Div: NEED(2); if (sp[-1] == 0) FAIL(kDivideByZero); sp[-2] = quotient(sp[-2], sp[-1]); --sp; NEXT;
    case Op::Mod: NEED(2); if (sp[-1] == 0) FAIL(kDivideByZero); sp[-2] = remainder(sp[-2], sp[-1]); --sp; NEXT;
    case Op::DivMod:
        NEED(2);
        if (sp[-1] == 0)
            FAIL(kDivideByZero);
        a = sp[-2]; b = sp[-1];
        sp[-2] = remainder(a, b);
        sp[-1] = quotient(a, b);
        NEXT;
    case Op::Min: NEED(2); sp[-2] = sp[-1] < sp[-2] ? sp[-1] : sp[-2]; --sp; NEXT;
    case Op::Max: NEED(2); sp[-2] = sp[-1] > sp[-2] ? sp[-1] : sp[-2]; --sp; NEXT;
    case Op::Negate: NEED(1); sp[-1] = wrapSub(0, sp[-1]); NEXT;
    case Op::Abs: NEED(1); if (sp[-1] < 0) sp[-1] = wrapSub(0, sp[-1]); NEXT;
    case Op::Eq: NEED(2); sp[-2] = flag(sp[-2] == sp[-1]); --sp; NEXT;
    case Op::Ne: NEED(2); sp[-2] = flag(sp[-2] != sp[-1]); --sp; NEXT;
    case Op::Gt: NEED(2); sp[-2] = flag(sp[-2] > sp[-1]); --sp; NEXT;
    case Op::Lt: NEED(2); sp[-2] = flag(sp[-2] < sp[-1]); --sp; NEXT;
    case Op::Ge: NEED(2); sp[-2] = flag(sp[-2] >= sp[-1]); --sp; NEXT;
    case Op::Le: NEED(2); sp[-2] = flag(sp[-2] <= sp[-1]); --sp; NEXT;
    case Op::And: NEED(2); sp[-2] &= sp[-1]; --sp; NEXT;
    case Op::Or: NEED(2); sp[-2] |= sp[-1]; --sp; NEXT;
    case Op::Xor: NEED(2); sp[-2] ^= sp[-1]; --sp; NEXT;
    case Op::Not: NEED(1); sp[-1] = ~sp[-1]; NEXT;
    case Op::Shift: NEED(2); sp[-2] = shiftCell(sp[-2], sp[-1]); --sp; NEXT;

    // ---- stacks ----
    case Op::Depth: ROOM(1); *sp = static_cast<Cell>(sp - sb); ++sp; NEXT;
    case Op::Clear: sp = sb; NEXT;
    case Op::Dup: NEED(1); ROOM(1); *sp = sp[-1]; ++sp; NEXT;
    case Op::Drop: NEED(1); --sp; NEXT;
    case Op::Swap: NEED(2); x = sp[-1]; sp[-1] = sp[-2]; sp[-2] = x; NEXT;
    case Op::Over: NEED(2); ROOM(1); *sp = sp[-2]; ++sp; NEXT;
    case Op::Pick:
        NEED(1);
        a = sp[-1];
        if (a < 0 || static_cast<int64_t>(a) + 2 > sp - sb)
            FAIL(kStackUnderflow);
        sp[-1] = sp[-2 - a];
        NEXT;
    case Op::Rot: NEED(3); x = sp[-3]; sp[-3] = sp[-2]; sp[-2] = sp[-1]; sp[-1] = x; NEXT;
    case Op::MinusRot: NEED(3); x = sp[-1]; sp[-1] = sp[-2]; sp[-2] = sp[-3]; sp[-3] = x; NEXT;
    case Op::Roll:
        NEED(1);
        a = sp[-1];
        if (a < 0 || static_cast<int64_t>(a) + 2 > sp - sb)
            FAIL(kStackUnderflow);
        --sp;
        x = sp[-1 - a];
        std::memmove(sp - 1 - a, sp - a, static_cast<size_t>(a) * sizeof(Cell));
        sp[-1] = x;
        NEXT;
    case Op::ToR:
        if (rp >= rl)
            FAIL(kReturnStackOverflow);
        NEED(1);
        *rp++ = *--sp;
        NEXT;
    case Op::RFrom: if (rp == rb) FAIL(kReturnStackUnderflow); ROOM(1); *sp++ = *--rp; NEXT;
    case Op::RFetch: if (rp == rb) FAIL(kReturnStackUnderflow); ROOM(1); *sp++ = rp[-1]; NEXT;

    // ---- short forms ----
    case Op::OnePlus: NEED(1); sp[-1] = wrapAdd(sp[-1], 1); NEXT;
    case Op::TwoPlus: NEED(1); sp[-1] = wrapAdd(sp[-1], 2); NEXT;
    case Op::OneMinus: NEED(1); sp[-1] = wrapSub(sp[-1], 1); NEXT;
    case Op::TwoMinus: NEED(1); sp[-1] = wrapSub(sp[-1], 2); NEXT;
    case Op::TwoStar: NEED(1); sp[-1] = shiftCell(sp[-1], 1); NEXT;
    case Op::TwoSlash: NEED(1); sp[-1] /= 2; NEXT;
    case Op::ZeroEq: NEED(1); sp[-1] = flag(sp[-1] == 0); NEXT;
    case Op::ZeroNe: NEED(1); sp[-1] = flag(sp[-1] != 0); NEXT;
    case Op::ZeroGt: NEED(1); sp[-1] = flag(sp[-1] > 0); NEXT;
    case Op::ZeroLt: NEED(1); sp[-1] = flag(sp[-1] < 0); NEXT;

    // ---- cell pairs ----
    case Op::TwoDup: NEED(2); ROOM(2); sp[0] = sp[-2]; sp[1] = sp[-1]; sp += 2; NEXT;
    case Op::TwoDrop: NEED(2); sp -= 2; NEXT;
    case Op::TwoSwap:
        NEED(4);
        a = sp[-4]; b = sp[-3];
        sp[-4] = sp[-2]; sp[-3] = sp[-1]; sp[-2] = a; sp[-1] = b;
        NEXT;
    case Op::TwoOver: NEED(4); ROOM(2); sp[0] = sp[-4]; sp[1] = sp[-3]; sp += 2; NEXT;
    case Op::TwoRot:
        NEED(6);
        a = sp[-6]; b = sp[-5];
        std::memmove(sp - 6, sp - 4, 4 * sizeof(Cell));
        sp[-2] = a; sp[-1] = b;
        NEXT;
    case Op::TwoVariable: CALL(words::twoVariable(st)); NEXT;
    case Op::TwoConstant: CALL(words::twoConstant(st)); NEXT;
    case Op::TwoStore:
        NEED(3);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 8))
            FAIL(kBadPointer);
        SET_CELL(static_cast<Addr>(sp[-1]), sp[-3]);
        SET_CELL(static_cast<Addr>(sp[-1]) + 4, sp[-2]);
        sp -= 3;
        NEXT;
    case Op::TwoFetch:
        NEED(1); ROOM(1);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 8))
            FAIL(kBadPointer);
        a = static_cast<Cell>(sp[-1]);
        sp[-1] = CELL_AT(static_cast<Addr>(a));
        sp[0] = CELL_AT(static_cast<Addr>(a) + 4);
        ++sp;
        NEXT;

    // ---- memory ----
    case Op::Variable: CALL(words::variable(st)); NEXT;
    case Op::Constant: CALL(words::constant(st)); NEXT;
    case Op::Store:
        NEED(2);
        if (!isWritable(st, static_cast<Addr>(sp[-1]), 4))
            FAIL(kBadPointer);
        SET_CELL(static_cast<Addr>(sp[-1]), sp[-2]);
        sp -= 2;
        NEXT;
    case Op::Fetch:
        NEED(1);
        if (!isReadable(st, static_cast<Addr>(sp[-1]), 4))
            FAIL(kBadPointer);
        sp[-1] = CELL_AT(static_cast<Addr>(sp[-1]));
        NEXT;
    case Op::PlusStore:
        NEED(2);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 4))
            FAIL(kBadPointer);
        SET_CELL(static_cast<Addr>(sp[-1]), wrapAdd(CELL_AT(static_cast<Addr>(sp[-1])), sp[-2]));
        sp -= 2;
        NEXT;
    case Op::Allot: CALL(words::allot(st)); NEXT;
    case Op::Comma: CALL(words::comma(st)); NEXT;
    case Op::CStore:
        NEED(2);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 1))
            FAIL(kBadPointer);
        mem[static_cast<Addr>(sp[-1])] = static_cast<uint8_t>(sp[-2]);
        sp -= 2;
        NEXT;
    case Op::CFetch:
        NEED(1);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 1))
            FAIL(kBadPointer);
        sp[-1] = mem[static_cast<Addr>(sp[-1])];
        NEXT;
    case Op::CComma: CALL(words::cComma(st)); NEXT;
    case Op::CAlign:
        if ((st.here - hb) % kCellBytes)
            st.here += kCellBytes - (st.here - hb) % kCellBytes;
        NEXT;
    case Op::Here: ROOM(1); *sp++ = static_cast<Cell>(st.here); NEXT;

    // ---- strings ----
    case Op::StrLit:
        ROOM(1);
        if (ip == 0 || ip >= ht)
            FAIL(kBadPointer);
        *sp++ = static_cast<Cell>(ip + 1);
        if (st.traceOn && heapStringLength(st, ip + 1) >= 0)
            consolePrint(st.console, "\"%s\" ", reinterpret_cast<const char*>(mem + ip + 1));
        ip += mem[ip] * 4u;
        NEXT;
    case Op::String: CALL(words::string(st)); NEXT;
    case Op::StrCpy: CALL(words::strCpy(st)); NEXT;
    case Op::StrCat: CALL(words::strCat(st)); NEXT;
    case Op::StrLen: CALL(words::strLen(st)); NEXT;
    case Op::StrCmp: CALL(words::strCmp(st)); NEXT;
    case Op::StrChar: CALL(words::strChar(st)); NEXT;
    case Op::SubStr: CALL(words::subStr(st)); NEXT;
    case Op::StrForm: CALL(words::strForm(st)); NEXT;
    case Op::FStrForm: CALL(words::fStrForm(st)); NEXT;
    case Op::StrInt: CALL(words::strInt(st)); NEXT;
    case Op::StrReal: CALL(words::strReal(st)); NEXT;

    // ---- reals ----
    case Op::FLit:
        ROOM(2);
        if (ip == 0 || ip > ht - 8)
            FAIL(kBadPointer);
        std::memcpy(sp, mem + ip, 8);
        sp += 2;
        ip += 8;
        if (st.traceOn)
            consolePrint(st.console, "%g ", loadReal(sp - 2));
        NEXT;
    case Op::FAdd: NEED(4); storeReal(sp - 4, loadReal(sp - 4) + loadReal(sp - 2)); sp -= 2; NEXT;
    case Op::FSub: NEED(4); storeReal(sp - 4, loadReal(sp - 4) - loadReal(sp - 2)); sp -= 2; NEXT;
    case Op::FMul: NEED(4); storeReal(sp - 4, loadReal(sp - 4) * loadReal(sp - 2)); sp -= 2; NEXT;
    case Op::FDiv:
        NEED(4);
        r2 = loadReal(sp - 2);
        if (r2 == 0.0 || std::isnan(r2))
            FAIL(kDivideByZero);
        storeReal(sp - 4, loadReal(sp - 4) / r2);
        sp -= 2;
        NEXT;
    case Op::FMin: NEED(4); r1 = loadReal(sp - 4); r2 = loadReal(sp - 2); storeReal(sp - 4, r2 >= r1 ? r1 : r2); sp -= 2; NEXT;
    case Op::FMax: NEED(4); r1 = loadReal(sp - 4); r2 = loadReal(sp - 2); storeReal(sp - 4, r2 >= r1 ? r2 : r1); sp -= 2; NEXT;
    case Op::FNegate: NEED(2); storeReal(sp - 2, -loadReal(sp - 2)); NEXT;
    case Op::FAbs: NEED(2); storeReal(sp - 2, std::fabs(loadReal(sp - 2))); NEXT;
    case Op::FEq: NEED(4); sp[-4] = flag(loadReal(sp - 4) == loadReal(sp - 2)); sp -= 3; NEXT;
    case Op::FNe: NEED(4); sp[-4] = flag(loadReal(sp - 4) != loadReal(sp - 2)); sp -= 3; NEXT;
    case Op::FGt: NEED(4); sp[-4] = flag(loadReal(sp - 4) > loadReal(sp - 2)); sp -= 3; NEXT;
    case Op::FLt: NEED(4); sp[-4] = flag(loadReal(sp - 4) < loadReal(sp - 2)); sp -= 3; NEXT;
    case Op::FGe: NEED(4); sp[-4] = flag(loadReal(sp - 4) >= loadReal(sp - 2)); sp -= 3; NEXT;
    case Op::FLe: NEED(4); sp[-4] = flag(loadReal(sp - 4) <= loadReal(sp - 2)); sp -= 3; NEXT;
    case Op::FDot: NEED(2); sp -= 2; consolePrint(st.console, "%g ", loadReal(sp)); NEXT;
    case Op::Float: NEED(1); ROOM(1); storeReal(sp - 1, static_cast<double>(sp[-1])); ++sp; NEXT;
    case Op::Fix: NEED(2); sp[-2] = fixReal(loadReal(sp - 2)); --sp; NEXT;

    // ---- run time and control ----
    case Op::Nest:
        if (rp >= rl || st.walkbackPointer >= st.walkbackLimit)
            FAIL(kReturnStackOverflow);
        *st.walkbackPointer++ = w;
        *rp++ = static_cast<Cell>(ip);
        ip = w + kEntryBytes;
        NEXT;
    case Op::Exit:
        if (rp == rb)
            FAIL(kReturnStackUnderflow);
        if (st.walkbackPointer > st.walkbackBottom)
            --st.walkbackPointer;
        ip = static_cast<Addr>(*--rp);
        NEXT;
    case Op::Lit:
        ROOM(1);
        if (ip == 0 || ip > ht - 4)
            FAIL(kBadPointer);
        *sp++ = CELL_AT(ip);
        ip += 4;
        if (st.traceOn)
            consolePrint(st.console, "%ld ", static_cast<long>(sp[-1]));
        NEXT;
    case Op::Branch:
        if (ip == 0 || ip > ht - 4)
            FAIL(kBadPointer);
        BRANCH_BY_OFFSET();
        NEXT;
    case Op::QBranch:
        NEED(1);
        if (ip == 0 || ip > ht - 4)
            FAIL(kBadPointer);
        if (*--sp == 0)
            BRANCH_BY_OFFSET();
        else
            ip += 4;
        NEXT;
    case Op::QDup: NEED(1); if (sp[-1] != 0) { ROOM(1); *sp = sp[-1]; ++sp; } NEXT;
    case Op::XQDo:
        NEED(2);
        if (ip == 0 || ip > ht - 4)
            FAIL(kBadPointer);
        if (sp[-1] == sp[-2]) {
            sp -= 2;
            BRANCH_BY_OFFSET();
            NEXT;
        }
        [[fallthrough]];
    case Op::XDo:
        NEED(2);
        if (rl - rp < 3)
            FAIL(kReturnStackOverflow);
        if (ip == 0 || ip > ht - 4)
            FAIL(kBadPointer);
        rp[0] = static_cast<Cell>(ip + static_cast<uint32_t>(CELL_AT(ip)) * 4u);
        rp[1] = sp[-2];
        rp[2] = sp[-1];
        rp += 3;
        sp -= 2;
        ip += 4;
        NEXT;
    case Op::XLoop:
        if (rp - rb < 3)
            FAIL(kReturnStackUnderflow);
        if (ip == 0 || ip > ht - 4)
            FAIL(kBadPointer);
        a = wrapAdd(rp[-1], 1);
        if (a == rp[-2]) {
            rp -= 3;
            ip += 4;
        } else {
            rp[-1] = a;
            BRANCH_BY_OFFSET();
        }
        NEXT;
    case Op::XPlusLoop:
        NEED(1);
        if (rp - rb < 3)
            FAIL(kReturnStackUnderflow);
        if (ip == 0 || ip > ht - 4)
            FAIL(kBadPointer);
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
    case Op::Leave:
        if (rp - rb < 3)
            FAIL(kReturnStackUnderflow);
        ip = static_cast<Addr>(rp[-3]);
        rp -= 3;
        NEXT;
    case Op::I: if (rp - rb < 3) FAIL(kReturnStackUnderflow); ROOM(1); *sp++ = rp[-1]; NEXT;
    case Op::J: if (rp - rb < 6) FAIL(kReturnStackUnderflow); ROOM(1); *sp++ = rp[-4]; NEXT;
    case Op::Quit: CALL(quitWord(st)); NEXT;
    case Op::Abort: CALL(abortWord(st)); NEXT;
    case Op::AbortQuote: CALL(words::abortQuote(st)); NEXT;
    case Op::Trace: NEED(1); st.traceOn = *--sp != 0; NEXT;
    case Op::Walkback: NEED(1); st.walkbackOn = *--sp != 0; NEXT;

    // ---- compiler and dictionary ----
    case Op::If: case Op::Else: case Op::Then: case Op::Begin: case Op::Until: case Op::Again:
    case Op::While: case Op::Repeat: case Op::Do: case Op::QDo: case Op::Loop: case Op::PlusLoop:
    case Op::LeftBracket: case Op::BracketTick: case Op::BracketCompile: case Op::Literal:
    case Op::LessMark: case Op::LessResolve: case Op::GreaterMark: case Op::GreaterResolve:
    case Op::Compile:
        CALL(words::controlWord(st, static_cast<Op>(CELL_AT(w + 8))));
        NEXT;
    case Op::Colon: CALL(words::colon(st)); NEXT;
    case Op::Semicolon: CALL(words::semicolon(st)); NEXT;
    case Op::Immediate: CALL(words::immediate(st)); NEXT;
    case Op::RightBracket: setCompiling(st, true); NEXT;
    case Op::Create: CALL(words::create(st)); NEXT;
    case Op::Forget: st.forgetPending = true; NEXT;
    case Op::Does: CALL(words::does(st)); NEXT;
    case Op::Tick: CALL(words::tick(st)); NEXT;
    case Op::Execute:
        NEED(1);
        w = static_cast<Addr>(*--sp);
        goto dispatch;
    case Op::ToBody: NEED(1); sp[-1] = wrapAdd(sp[-1], kEntryBytes); NEXT;
    case Op::State: ROOM(1); *sp++ = static_cast<Cell>(hb); NEXT;
    case Op::Find: CALL(words::find(st)); NEXT;
    case Op::ToName: case Op::LToName: NEED(1); sp[-1] = wrapAdd(sp[-1], kCellBytes); NEXT;
    case Op::ToLink: NEXT;
    case Op::BodyFrom: NEED(1); sp[-1] = wrapSub(sp[-1], kEntryBytes); NEXT;
    case Op::NameFrom: case Op::NToLink: NEED(1); sp[-1] = wrapSub(sp[-1], kCellBytes); NEXT;
    case Op::NameToString: CALL(words::nameToString(st)); NEXT;
    case Op::StringToName: CALL(words::stringToName(st)); NEXT;

    // ---- output and evaluation ----
    case Op::Dot: NEED(1); --sp; consolePrint(st.console, "%ld ", static_cast<long>(*sp)); NEXT;
    case Op::Question:
        NEED(1);
        if (!inHeapArea(st, static_cast<Addr>(sp[-1]), 4))
            FAIL(kBadPointer);
        --sp;
        consolePrint(st.console, "%ld ", static_cast<long>(CELL_AT(static_cast<Addr>(*sp))));
        NEXT;
    case Op::Cr: consolePrint(st.console, "\n"); NEXT;
    case Op::DotS: CALL(words::dotS(st)); NEXT;
    case Op::DotQuote: CALL(words::dotQuote(st)); NEXT;
    case Op::DotParen: CALL(words::dotParen(st)); NEXT;
    case Op::Type: CALL(words::type(st)); NEXT;
    case Op::Words: CALL(words::wordsList(st)); NEXT;
    case Op::Evaluate:
        CALL(words::evaluate(st));
        st.currentWord = w;
        NEXT;

    // ---- kinds of word made at run time ----
    case Op::PushBody: ROOM(1); *sp++ = static_cast<Cell>(w + kEntryBytes); NEXT;
    case Op::PushConstant:
        ROOM(1);
        if (!isReadable(st, w + kEntryBytes, 4))
            FAIL(kBadPointer);
        *sp++ = CELL_AT(w + kEntryBytes);
        NEXT;
    case Op::PushTwoConstant:
        ROOM(2);
        if (!isReadable(st, w + kEntryBytes, 8))
            FAIL(kBadPointer);
        sp[0] = CELL_AT(w + kEntryBytes);
        sp[1] = CELL_AT(w + kEntryBytes + 4);
        sp += 2;
        NEXT;
    case Op::DoesCode:
        if (rp >= rl || st.walkbackPointer >= st.walkbackLimit)
            FAIL(kReturnStackOverflow);
        ROOM(1);
        if (!isReadable(st, w - kCellBytes, 4))
            FAIL(kBadPointer);
        *rp++ = static_cast<Cell>(ip);
        *st.walkbackPointer++ = w;
        ip = static_cast<Addr>(CELL_AT(w - kCellBytes));
        *sp++ = static_cast<Cell>(w + kEntryBytes);
        NEXT;

    case Op::Count:
        break;
    }
    {
        // Application words, or a code field a script overwrote.
        uint32_t code = static_cast<uint32_t>(CELL_AT(w + 8));
        if (code >= kApplicationBase && code - kApplicationBase < st.applicationRoutines.size()) {
            CALL(st.applicationRoutines[code - kApplicationBase](st));
            NEXT;
        }
        FAIL(kBadPointer);
    }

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
}

}  // namespace tarkel
