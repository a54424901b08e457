// The fast form of compiled code: what a heap cell stands for when the inner loop runs it, the
// slots that hold the forms, and dropping them when the heap is written.
//
// A form depends only on the cells it was made from and on the cell after them (the next word
// fetched when it runs on); anything else it uses (a called word's code field, a constant's
// value) the inner loop reads again every time, as the cell's own routine would.
#include "script/fast_code.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tarkel {

namespace {

constexpr uint32_t kOpCount = static_cast<uint32_t>(Op::Count);
constexpr uint32_t kMarginCells = 256;           // slots made ahead of HERE
constexpr uint32_t kMaxCoveredCells = 1u << 22;  // code further up the heap runs from its cells

// The cell at a, when it lies wholly in the heap.
bool heapCell(const InterpState& st, Addr a, Cell& v)
{
    if (a < st.heapBase || a > st.heapTop - kCellBytes)
        return false;
    v = loadCell(st, a);
    return true;
}

// The routine of the built-in entry at xt, or Op::Count when xt is not one.
Op builtinOp(const InterpState& st, Addr xt)
{
    if (xt < st.primStart || xt >= st.primEnd || (xt - st.primStart) % kEntryBytes)
        return Op::Count;
    const uint32_t code = static_cast<uint32_t>(loadCell(st, xt + 8));
    return code < kOpCount ? static_cast<Op>(code) : Op::Count;
}

template <typename List>
bool listed(Op op, const List& list)
{
    return std::find(std::begin(list), std::end(list), op) != std::end(list);
}

#define TARKEL_OP_OF(name) Op::name,
const Op kLiteralFused[] = {TARKEL_LITERAL_FUSED(TARKEL_OP_OF)};
const Op kTestFused[] = {TARKEL_TEST_FUSED(TARKEL_OP_OF)};
const Op kVariableFused[] = {TARKEL_VARIABLE_FUSED(TARKEL_OP_OF)};
#undef TARKEL_OP_OF
#define TARKEL_PAIR_OF(first, second) {Op::first, Op::second},
const std::pair<Op, Op> kPairsFused[] = {TARKEL_PAIRS_FUSED(TARKEL_PAIR_OF)};
#undef TARKEL_PAIR_OF

// Words after which the next cell is never fetched by running on: they jump, or they leave
// the word they run in and say so in the walkback themselves.
bool neverRunsOn(const FastForm& f)
{
    return f.kind == FastKind::Builtin && (f.op == Op::Exit || f.op == Op::Branch || f.op == Op::Leave);
}

// A cell the inner loop can fetch as an entry. Running on into any other cell reports the word
// before it, which a form does not keep: such a form is left to the cells' own routines.
bool fetchable(const InterpState& st, Addr a)
{
    Cell x;
    return heapCell(st, a, x) && static_cast<uint32_t>(x) - kNullGuard <= st.memSize - kEntryBytes - kNullGuard;
}

// The built-in word at cell a, or Op::Count.
Op builtinAt(const InterpState& st, Addr a)
{
    Cell x;
    return heapCell(st, a, x) ? builtinOp(st, static_cast<Addr>(x)) : Op::Count;
}

// Where a ?BRANCH at cell a goes when taken; false if the cells are not (?BRANCH) offset.
bool testBranchAt(const InterpState& st, Addr a, Addr& target)
{
    Cell offset;
    if (builtinAt(st, a) != Op::QBranch || !heapCell(st, a + 4, offset))
        return false;
    target = a + 4 + static_cast<uint32_t>(offset) * 4u;
    return true;
}

// (LIT) n op [?BRANCH] at cell a, with or without the ?BRANCH.
bool literalForm(const InterpState& st, Addr a, FastForm& f, FastKind plain, FastKind branching)
{
    FastForm made = f;
    if (builtinAt(st, a) != Op::Lit || !heapCell(st, a + 4, made.value))
        return false;
    made.op = builtinAt(st, a + 8);
    if (!listed(made.op, kLiteralFused))
        return false;
    if (testBranchAt(st, a + 12, made.target)) {
        made.kind = branching;
        made.cells = 5;
    } else if (plain != FastKind::Raw) {
        made.kind = plain;
        made.cells = 3;
    } else {
        return false;
    }
    f = made;
    return true;
}

FastForm builtinForm(const InterpState& st, Addr a, Op op)
{
    FastForm f;
    f.kind = FastKind::Builtin;
    f.op = op;
    Cell operand = 0;
    switch (op) {
    case Op::Lit:
        if (literalForm(st, a, f, FastKind::LiteralOp, FastKind::LiteralBranch))
            return f;
        if (!heapCell(st, a + 4, f.value))
            return {};
        f.cells = 2;
        return f;
    case Op::FLit:
        if (!heapCell(st, a + 4, f.value) || !heapCell(st, a + 8, f.value2))
            return {};
        f.cells = 3;
        return f;
    case Op::XDo:
    case Op::XQDo:
    case Op::Branch:
    case Op::QBranch:
    case Op::XLoop:
    case Op::XPlusLoop:
        // The offset counts cells from the operand cell; (XDO) keeps the address as the leave
        // address, the others go there.
        if (!heapCell(st, a + 4, operand))
            return {};
        f.cells = 2;
        f.target = a + 4 + static_cast<uint32_t>(operand) * 4u;
        f.value = static_cast<Cell>(f.target);
        return f;
    default: break;
    }
    if (op == Op::Dup && literalForm(st, a + 4, f, FastKind::Raw, FastKind::DupLiteralBranch)) {
        f.kind = FastKind::DupLiteralBranch;
        f.cells = 6;
        return f;
    }
    if (listed(op, kTestFused) && testBranchAt(st, a + 4, f.target)) {
        f.kind = FastKind::TestBranch;
        f.cells = 3;
        return f;
    }
    const Op next = builtinAt(st, a + 4);
    for (size_t i = 0; i < std::size(kPairsFused); ++i) {
        if (kPairsFused[i] == std::pair{op, next}) {
            f.kind = FastKind::Pair;
            f.pair = static_cast<uint8_t>(i);
            f.cells = 2;
            return f;
        }
    }
    return f;
}

// A word of the heap named at cell a.
FastForm heapWordForm(const InterpState& st, Addr a, Addr xt)
{
    FastForm f;
    // the entry and the two cells of a 2constant's body
    if (xt < st.heapBase || st.heapTop - xt < kEntryBytes + 8)
        return f;
    f.value = static_cast<Cell>(xt);
    switch (static_cast<Op>(loadCell(st, xt + 8))) {
    case Op::Nest:
        f.kind = FastKind::Call;
        f.target = xt + kEntryBytes;
        break;
    case Op::PushBody:
        f.kind = FastKind::Variable;
        // the body lies in the heap, where every memory word may use it
        if (const Op next = builtinAt(st, a + 4); listed(next, kVariableFused)) {
            f.kind = FastKind::VariableOp;
            f.op = next;
            f.cells = 2;
        }
        break;
    case Op::PushConstant: f.kind = FastKind::Constant; break;
    case Op::PushTwoConstant: f.kind = FastKind::TwoConstant; break;
    default: break;
    }
    return f;
}

}  // namespace

FastForm translateCell(const InterpState& st, Addr a)
{
    Cell x;
    if (!heapCell(st, a, x))
        return {};
    const Op op = builtinOp(st, static_cast<Addr>(x));
    FastForm f = op != Op::Count ? builtinForm(st, a, op) : heapWordForm(st, a, static_cast<Addr>(x));
    f.xt = static_cast<Addr>(x);
    static_assert(kFastMaxCells >= 6);  // DUP (LIT) n op ?BRANCH offset
    if (f.kind != FastKind::Raw && !neverRunsOn(f) && !fetchable(st, a + f.cells * 4))
        return {};
    return f;
}

void coverCode(InterpState& st)
{
    FastCode& fast = st.fast;
    assert(fast.untranslated);
    const uint64_t heapCells = (st.heapTop - st.heapBase) / kCellBytes;
    const uint64_t wanted = std::min<uint64_t>(
        {heapCells, kMaxCoveredCells, (st.here - st.heapBase) / kCellBytes + kFastMaxCells + kMarginCells});
    if (wanted <= fast.forms.size())
        return;
    const uint64_t grown = std::min<uint64_t>({heapCells, kMaxCoveredCells, fast.forms.size() * 2});
    fast.forms.resize(std::max(wanted, grown), FastSlot{fast.untranslated, 0, 0});
}

void dropFastForms(InterpState& st, Addr a, uint32_t n)
{
    FastCode& fast = st.fast;
    if (fast.forms.empty() || n == 0)
        return;
    auto slotOf = [&](int64_t address) {
        const int64_t offset = address - st.heapBase;
        return offset >= 0 ? offset / kCellBytes : -((-offset + kCellBytes - 1) / kCellBytes);
    };
    // a form reads up to kFastMaxCells cells and the one after them
    const int64_t first = std::max<int64_t>(0, slotOf(a) - kFastMaxCells);
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(fast.forms.size()) - 1, slotOf(int64_t{a} + n - 1));
    for (int64_t i = first; i <= last; ++i)
        fast.forms[static_cast<size_t>(i)] = FastSlot{fast.untranslated, 0, 0};
}

}  // namespace tarkel
