// The fast form of compiled code: what a heap cell stands for when the inner loop runs it, the
// slots that hold the forms, and dropping them when the heap is written.
//
// A form depends only on the cells it was made from and on the cell after them (the next word
// fetched when it runs on); anything else it uses (a called word's code field, a constant's
// value) the inner loop reads again every time, as the cell's own routine would.
#include <algorithm>

#include "script/interp.h"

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

bool fusesWithLiteral(Op op)
{
    switch (op) {
#define TARKEL_FUSED_CASE(name) case Op::name:
        TARKEL_LITERAL_FUSED(TARKEL_FUSED_CASE)
#undef TARKEL_FUSED_CASE
        return true;
    default: return false;
    }
}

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

FastForm builtinForm(const InterpState& st, Addr a, Op op)
{
    FastForm f;
    f.kind = FastKind::Builtin;
    f.op = op;
    Cell operand = 0, next = 0;
    switch (op) {
    case Op::Lit:
        if (!heapCell(st, a + 4, f.value))
            return {};
        f.cells = 2;
        if (heapCell(st, a + 8, next) && fusesWithLiteral(builtinOp(st, static_cast<Addr>(next)))) {
            f.kind = FastKind::LiteralOp;
            f.op = builtinOp(st, static_cast<Addr>(next));
            f.cells = 3;
        }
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
    case Op::I:
        if (heapCell(st, a + 4, next) && builtinOp(st, static_cast<Addr>(next)) == Op::J) {
            f.kind = FastKind::IJ;
            f.cells = 2;
        }
        return f;
    default: return f;
    }
}

FastForm heapWordForm(const InterpState& st, Addr xt)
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
    case Op::PushBody: f.kind = FastKind::Variable; break;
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
    FastForm f = op != Op::Count ? builtinForm(st, a, op) : heapWordForm(st, static_cast<Addr>(x));
    f.xt = static_cast<Addr>(x);
    static_assert(kFastMaxCells >= 3);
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
