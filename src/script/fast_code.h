// The fast form of compiled code, as the inner loop makes it (see fast_code.cpp).
#pragma once

#include "script/interp.h"

namespace tarkel {

// The heap's cells stay the code: scripts read, patch and jump into them. Beside them the inner
// loop keeps a fast form, one slot per heap cell, made when the cell is first run as code: the
// routine to jump to, with its operands decoded, standing for that cell and, for a fused pair,
// the cells after it. Every write into the heap drops the slots whose cells it touches (and
// the slots that run on into them), so a slot never outlives the cells it was made from.

constexpr uint32_t kFastMaxCells = 6;  // cells one fast form may stand for

// Words fused with what comes before or after them.
// clang-format off
// (LIT) n op, (LIT) n op ?BRANCH, DUP (LIT) n op ?BRANCH
#define TARKEL_LITERAL_FUSED(X) \
    X(Add) X(Sub) X(Mul) X(And) X(Or) X(Xor) X(Eq) X(Ne) X(Gt) X(Lt) X(Ge) X(Le)
// a comparison then ?BRANCH
#define TARKEL_TEST_FUSED(X) X(Eq) X(Ne) X(Gt) X(Lt) X(Ge) X(Le) X(ZeroEq) X(ZeroNe)
// a variable then a memory word
#define TARKEL_VARIABLE_FUSED(X) X(Fetch) X(Store) X(TwoFetch) X(TwoStore) X(CFetch) X(CStore) X(PlusStore)
// two built-in words
#define TARKEL_PAIRS_FUSED(X) \
    X(I, J) X(I, Add) X(I, Float) X(Dup, Add) X(Dup, Mul) X(Over, Add) X(Over, Sub) X(TwoDup, FMul) \
    X(FMul, FAdd) X(FMul, FSub) X(FDiv, FAdd) X(FDiv, FSub)
// clang-format on

enum class FastKind : uint8_t {
    Raw,               // the cell's own routine, fetched from the heap
    Builtin,           // a built-in word (op), with its inline operand for (LIT), (FLIT) and branches
    Call,              // a colon word of the heap (value: its entry, target: its body)
    Variable,          // a variable or 2variable (value: its entry)
    Constant,          // a constant (value: its entry)
    TwoConstant,       // a 2constant (value: its entry)
    LiteralOp,         // (LIT) value op
    LiteralBranch,     // (LIT) value op ?BRANCH
    DupLiteralBranch,  // DUP (LIT) value op ?BRANCH
    TestBranch,        // op ?BRANCH
    VariableOp,        // a variable (value: its entry) then op
    Pair,              // the pair numbered pair in TARKEL_PAIRS_FUSED
};

// What translateCell finds at a cell: the form and the cells it stands for.
struct FastForm {
    FastKind kind = FastKind::Raw;
    Addr xt = 0;          // the cell: the entry it names
    Op op = Op::Invalid;  // Builtin and the fused kinds: the word's routine
    uint8_t pair = 0;
    uint32_t cells = 1;
    Cell value = 0;   // the literal, the first cell of a real, the entry, or the leave address of (XDO)
    Cell value2 = 0;  // the second cell of a real
    Addr target = 0;  // branches and calls: where control goes when it does not run on
};

FastForm translateCell(const InterpState& st, Addr a);
void coverCode(InterpState& st);  // forms for the heap up to HERE and a margin

}  // namespace tarkel
