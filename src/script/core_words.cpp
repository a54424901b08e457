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
    {"0+", Op::Add, "( a b -- c )", "a + b."},
    {"0-", Op::Sub, "( a b -- c )", "a - b."},
    {"0*", Op::Mul, "( a b -- c )", "Low 32 bits of the product."},
    {"0/", Op::Div, "( a b -- c )", "Quotient truncated toward zero (-7 2 gives -3)."},
    {"0MOD", Op::Mod, "( a b -- c )", "Remainder with the sign of a (-7 2 gives -1)."},
    {"0/MOD", Op::DivMod, "( a b -- rem quot )", "Remainder deeper, quotient on top, as MOD and /."},
    {"0MIN", Op::Min, "( a b -- c )", "Signed minimum."},
    {"0MAX", Op::Max, "( a b -- c )", "Signed maximum."},
    {"0NEGATE", Op::Negate, "( n -- -n )", "Changes the sign of n."},
    {"0ABS", Op::Abs, "( n -- u )", "Absolute value; -2147483648 stays -2147483648."},
    {"0=", Op::Eq, "( a b -- flag )", "Equal."},
    {"0<>", Op::Ne, "( a b -- flag )", "Not equal."},
    {"0>", Op::Gt, "( a b -- flag )", "a > b, signed."},
    {"0<", Op::Lt, "( a b -- flag )", "a < b, signed."},
    {"0>=", Op::Ge, "( a b -- flag )", "a >= b, signed."},
    {"0<=", Op::Le, "( a b -- flag )", "a <= b, signed."},
    {"0AND", Op::And, "( x1 x2 -- x3 )", "Bitwise and."},
    {"0OR", Op::Or, "( x1 x2 -- x3 )", "Bitwise or."},
    {"0XOR", Op::Xor, "( x1 x2 -- x3 )", "Bitwise exclusive or."},
    {"0NOT", Op::Not, "( x -- x' )", "Bitwise complement: 0 gives -1, 1 gives -2 (not a logical not)."},
    {"0SHIFT", Op::Shift, "( x n -- x' )", "n >= 0: shift left by n; n < 0: logical (zero-filling) shift right by -n."},

    {"0DEPTH", Op::Depth, "( -- n )", "Number of cells on the stack before the push."},
    {"0CLEAR", Op::Clear, "( ... -- )", "Empties the data stack; never fails."},
    {"0DUP", Op::Dup, "( x -- x x )", "Copies the top cell."},
    {"0DROP", Op::Drop, "( x -- )", "Drops the top cell."},
    {"0SWAP", Op::Swap, "( x1 x2 -- x2 x1 )", "Swaps the two top cells."},
    {"0OVER", Op::Over, "( x1 x2 -- x1 x2 x1 )", "Copies the second cell to the top."},
    {"0PICK", Op::Pick, "( xu ... x0 u -- xu ... x0 xu )", "0 PICK is DUP, 1 PICK is OVER."},
    {"0ROT", Op::Rot, "( x1 x2 x3 -- x2 x3 x1 )", "Rotates the third cell to the top."},
    {"0-ROT", Op::MinusRot, "( x1 x2 x3 -- x3 x1 x2 )", "Rotates the top cell down to third."},
    {"0ROLL", Op::Roll, "( xu ... x0 u -- xu-1 ... x0 xu )", "Moves the u-th cell to the top; 0 ROLL does nothing, 1 ROLL is SWAP, 2 ROLL is ROT."},
    {"0>R", Op::ToR, "( x -- ) (R: -- x )", "Tests return-stack room before data-stack depth."},
    {"0R>", Op::RFrom, "( -- x ) (R: x -- )", "Moves a cell from the return stack."},
    {"0R@", Op::RFetch, "( -- x ) (R: x -- x )", "Copies the top of the return stack."},

    {"01+", Op::OnePlus, "( n -- n+1 )", "Adds 1."},
    {"02+", Op::TwoPlus, "( n -- n+2 )", "Adds 2."},
    {"01-", Op::OneMinus, "( n -- n-1 )", "Subtracts 1."},
    {"02-", Op::TwoMinus, "( n -- n-2 )", "Subtracts 2."},
    {"02*", Op::TwoStar, "( n -- n*2 )", "Shift left by one."},
    {"02/", Op::TwoSlash, "( n -- n/2 )", "Division by 2 truncated toward zero (-3 gives -1)."},
    {"00=", Op::ZeroEq, "( n -- flag )", "n = 0."},
    {"00<>", Op::ZeroNe, "( n -- flag )", "n not 0."},
    {"00>", Op::ZeroGt, "( n -- flag )", "n > 0."},
    {"00<", Op::ZeroLt, "( n -- flag )", "n < 0."},

    {"02DUP", Op::TwoDup, "( x1 x2 -- x1 x2 x1 x2 )", "Copies the top pair."},
    {"02DROP", Op::TwoDrop, "( x1 x2 -- )", "Drops the top pair."},
    {"02SWAP", Op::TwoSwap, "( x1 x2 x3 x4 -- x3 x4 x1 x2 )", "Swaps the two top pairs."},
    {"02OVER", Op::TwoOver, "( x1 x2 x3 x4 -- x1 x2 x3 x4 x1 x2 )", "Copies the second pair to the top."},
    {"02ROT", Op::TwoRot, "( x1 x2 x3 x4 x5 x6 -- x3 x4 x5 x6 x1 x2 )", "Rotates the third pair to the top."},
    {"02VARIABLE", Op::TwoVariable, "( -- )", "Defines a word holding two cells, set to 0, that pushes their address."},
    {"02CONSTANT", Op::TwoConstant, "( x1 x2 -- )", "Defines a word that pushes x1 x2."},
    {"02!", Op::TwoStore, "( x1 x2 addr -- )", "x1 to addr, x2 to the next cell."},
    {"02@", Op::TwoFetch, "( addr -- x1 x2 )", "The cell at addr, then the next cell on top."},

    {"0VARIABLE", Op::Variable, "( -- )", "Defines a word holding one cell, set to 0, that pushes its address."},
    {"0CONSTANT", Op::Constant, "( n -- )", "Defines a word that pushes n."},
    {"0!", Op::Store, "( x addr -- )", "Store x at addr."},
    {"0@", Op::Fetch, "( addr -- x )", "Fetch the cell at addr."},
    {"0+!", Op::PlusStore, "( n addr -- )", "Add n to the cell at addr."},
    {"0ALLOT", Op::Allot, "( n -- )", "Move HERE by n raised to a multiple of 4 (toward plus infinity; -5 moves it by -4)."},
    {"0,", Op::Comma, "( x -- )", "Store x at HERE, advance HERE by one cell."},
    {"0C!", Op::CStore, "( c addr -- )", "Store the low byte of c."},
    {"0C@", Op::CFetch, "( addr -- c )", "Fetch one byte, 0 to 255."},
    {"0C,", Op::CComma, "( c -- )", "Store the low byte at HERE, advance HERE by one byte."},
    {"0C=", Op::CAlign, "( -- )", "Align HERE: if its distance from the heap base is not a multiple of 4, raise it to the next multiple."},
    {"0HERE", Op::Here, "( -- addr )", "Push HERE."},

    {"0(STRLIT)", Op::StrLit, "( -- s )", "Pushes the string compiled after it."},
    {"0STRING", Op::String, "( n -- )", "Defines a buffer of n characters and a NUL that pushes its address."},
    {"0STRCPY", Op::StrCpy, "( s1 s2 -- )", "Copy s1 (with its NUL) to s2."},
    {"0S!", Op::StrCpy, "( s1 s2 -- )", "Same as STRCPY."},
    {"0STRCAT", Op::StrCat, "( s1 s2 -- )", "Append s1 to the end of s2."},
    {"0S+", Op::StrCat, "( s1 s2 -- )", "Same as STRCAT."},
    {"0STRLEN", Op::StrLen, "( s -- n )", "Number of characters before the NUL."},
    {"0STRCMP", Op::StrCmp, "( s1 s2 -- n )", "Compare byte by byte as unsigned characters: -1 if s1 sorts first, 0 if equal, 1 if s1 sorts last."},
    {"0STRCHAR", Op::StrChar, "( s1 s2 -- addr )", "Address of the first occurrence in s1 of the first character of s2, or 0."},
    {"0SUBSTR", Op::SubStr, "( s1 i n s2 -- )", "Copy to s2 at most n characters of s1 starting at index i, stopping at the end of s1; a negative n copies to the end of s1; s2 is always NUL-terminated."},
    {"0COMPARE", Op::StrCmp, "( s1 s2 -- n )", "Same as STRCMP."},
    {"0STRFORM", Op::StrForm, "( n s1 s2 -- )", "Format the integer n with the printf-style format s1 into s2."},
    {"0FSTRFORM", Op::FStrForm, "( r s1 s2 -- )", "Format the real r with the printf-style format s1 into s2."},
    {"0STRINT", Op::StrInt, "( s -- addr n )", "Read an integer from s: addr is the first character not read, n the value."},
    {"0STRREAL", Op::StrReal, "( s -- addr r )", "Read a real from s (decimal floating-point notation with optional sign, fraction and exponent, leading white space skipped): addr is the first character not read, r the value on top."},

    {"0(FLIT)", Op::FLit, "( -- r )", "Pushes the real compiled after it."},
    {"0F+", Op::FAdd, "( r1 r2 -- r3 )", "r1 + r2."},
    {"0F-", Op::FSub, "( r1 r2 -- r3 )", "r1 - r2."},
    {"0F*", Op::FMul, "( r1 r2 -- r3 )", "r1 * r2."},
    {"0F/", Op::FDiv, "( r1 r2 -- r3 )", "r1 / r2."},
    {"0FMIN", Op::FMin, "( r1 r2 -- r3 )", "r1 if r2 >= r1, else r2."},
    {"0FMAX", Op::FMax, "( r1 r2 -- r3 )", "r2 if r2 >= r1, else r1."},
    {"0FNEGATE", Op::FNegate, "( r -- -r )", "Changes the sign of r."},
    {"0FABS", Op::FAbs, "( r -- r' )", "Absolute value of r."},
    {"0F=", Op::FEq, "( r1 r2 -- flag )", "Equal."},
    {"0F<>", Op::FNe, "( r1 r2 -- flag )", "Not equal."},
    {"0F>", Op::FGt, "( r1 r2 -- flag )", "r1 > r2."},
    {"0F<", Op::FLt, "( r1 r2 -- flag )", "r1 < r2."},
    {"0F>=", Op::FGe, "( r1 r2 -- flag )", "r1 >= r2."},
    {"0F<=", Op::FLe, "( r1 r2 -- flag )", "r1 <= r2."},
    {"0F.", Op::FDot, "( r -- )", "Print r with \"%g \"."},
    {"0FLOAT", Op::Float, "( n -- r )", "Integer to real."},
    {"0FIX", Op::Fix, "( r -- n )", "Real to integer, truncated toward zero."},

    {"0(NEST)", Op::Nest, "", "Runs a colon definition."},
    {"0EXIT", Op::Exit, "", "Returns from a colon definition."},
    {"0(LIT)", Op::Lit, "( -- n )", "Pushes the cell compiled after it."},
    {"0BRANCH", Op::Branch, "", "Jumps by the offset compiled after it."},
    {"0?BRANCH", Op::QBranch, "( flag -- )", "Jumps by the offset compiled after it when flag is 0."},
    {"1IF", Op::If, "", "Compiles a branch taken when the flag is 0."},
    {"1ELSE", Op::Else, "", "Compiles the other branch of IF."},
    {"1THEN", Op::Then, "", "Ends IF or ELSE."},
    {"0?DUP", Op::QDup, "( x -- x x or 0 )", "Duplicate x if it is not 0 (room is needed only then)."},
    {"1BEGIN", Op::Begin, "", "Starts a loop."},
    {"1UNTIL", Op::Until, "", "Loops back to BEGIN while the flag is 0."},
    {"1AGAIN", Op::Again, "", "Loops back to BEGIN for ever."},
    {"1WHILE", Op::While, "", "Leaves the BEGIN loop when the flag is 0."},
    {"1REPEAT", Op::Repeat, "", "Loops back to BEGIN after WHILE."},
    {"1DO", Op::Do, "", "Starts a counted loop ( limit start -- )."},
    {"1?DO", Op::QDo, "", "Starts a counted loop, skipped when limit equals start."},
    {"1LOOP", Op::Loop, "", "Adds 1 to the index and loops until the limit."},
    {"1+LOOP", Op::PlusLoop, "", "Adds n to the index and loops until the limit is crossed ( n -- )."},
    {"0(XDO)", Op::XDo, "( limit start -- )", "Starts a counted loop."},
    {"0(X?DO)", Op::XQDo, "( limit start -- )", "Starts a counted loop unless limit equals start."},
    {"0(XLOOP)", Op::XLoop, "", "Ends a pass of a counted loop."},
    {"0(+XLOOP)", Op::XPlusLoop, "( n -- )", "Ends a pass of a counted loop, stepping by n."},
    {"0LEAVE", Op::Leave, "", "Leaves the innermost loop at once."},
    {"0I", Op::I, "( -- n )", "Index of the innermost loop."},
    {"0J", Op::J, "( -- n )", "Index of the next outer loop."},
    {"0QUIT", Op::Quit, "", "Stops the running words: empties the return stack."},
    {"0ABORT", Op::Abort, "", "Empties the data stack, then does as QUIT."},
    {"1ABORT\"", Op::AbortQuote, "", "Prints the text up to the next \", then the walkback, and does as ABORT."},
    {"0TRACE", Op::Trace, "( flag -- )", "Trace on for any non-zero flag, off for 0."},
    {"0WALKBACK", Op::Walkback, "( flag -- )", "Walkback on for any non-zero flag, off for 0."},

    {"0:", Op::Colon, "", "Starts a colon definition named by the next word."},
    {"1;", Op::Semicolon, "", "Ends a colon definition."},
    {"0IMMEDIATE", Op::Immediate, "", "Makes the newest word immediate."},
    {"1[", Op::LeftBracket, "", "Interprets inside a definition."},
    {"0]", Op::RightBracket, "", "Compiles again after [."},
    {"0CREATE", Op::Create, "", "Defines a word that pushes the address of its body."},
    {"0FORGET", Op::Forget, "", "Forgets the next named word and every word defined after it."},
    {"0DOES>", Op::Does, "", "Gives the newest CREATE word the behaviour that follows."},
    {"0'", Op::Tick, "( -- xt )", "Pushes the entry of the next named word."},
    {"1[']", Op::BracketTick, "", "Compiles the entry of the next named word as a literal."},
    {"0EXECUTE", Op::Execute, "( xt -- )", "Runs the word whose entry is xt."},
    {"0>BODY", Op::ToBody, "( xt -- addr )", "Add three cells."},
    {"0STATE", Op::State, "( -- addr )", "Address of the compile-state cell."},
    {"0FIND", Op::Find, "( s -- s 0 or xt 1 or xt -1 )", "Look the name s up (upper-casing a copy)."},
    {"0>NAME", Op::ToName, "( xt -- nfa )", "Add one cell."},
    {"0>LINK", Op::ToLink, "( xt -- addr )", "Leaves the cell unchanged (the link field is the first cell); touches no stack cell, so it never fails."},
    {"0BODY>", Op::BodyFrom, "( addr -- xt )", "Subtract three cells."},
    {"0NAME>", Op::NameFrom, "( nfa -- xt )", "Subtract one cell."},
    {"0LINK>", Op::ToLink, "( addr -- xt )", "Same as >LINK."},
    {"0N>LINK", Op::NToLink, "( nfa -- addr )", "Subtract one cell."},
    {"0L>NAME", Op::LToName, "( addr -- nfa )", "Add one cell."},
    {"0NAME>S!", Op::NameToString, "( nfa s -- )", "Copy the name of the entry (without its flag byte) into s."},
    {"0S>NAME!", Op::StringToName, "( s nfa -- )", "Rename the entry: release the old name string, make a new one from s keeping the old flag byte."},
    {"1[COMPILE]", Op::BracketCompile, "", "Compiles the next word even when it is immediate."},
    {"1LITERAL", Op::Literal, "( n -- )", "Compiles n as a literal."},
    {"0COMPILE", Op::Compile, "", "Compiles the cell that follows it in the definition."},
    {"0<MARK", Op::LessMark, "( -- addr )", "Marks a backward branch target."},
    {"0<RESOLVE", Op::LessResolve, "( addr -- )", "Compiles a backward branch offset to addr."},
    {"0>MARK", Op::GreaterMark, "( -- addr )", "Leaves room for a forward branch offset."},
    {"0>RESOLVE", Op::GreaterResolve, "( addr -- )", "Fills in the forward branch offset at addr."},

    {"0.", Op::Dot, "( n -- )", "Print n in decimal followed by one blank (\"%ld \")."},
    {"0?", Op::Question, "( addr -- )", "Print the cell at addr as ."},
    {"0CR", Op::Cr, "( -- )", "Print a line feed."},
    {"0.S", Op::DotS, "( -- )", "Print \"Stack: \", then \"Empty.\" for an empty stack, else every cell from the bottom up with \"%ld \"."},
    {"1.\"", Op::DotQuote, "", "Prints the text up to the next \"."},
    {"1.(", Op::DotParen, "", "Prints the text up to the next )."},
    {"0TYPE", Op::Type, "( s -- )", "Print the string."},
    {"0WORDS", Op::Words, "( -- )", "Print \"\\n%s\" with the name of each of the 20 newest entries, newest first (fewer if the dictionary is smaller), then a line feed."},
    {"0EVALUATE", Op::Evaluate, "( s -- n )", "Evaluates the string s as a line; n is its result code."},
};
// clang-format on

// A string argument: an address in the heap area with its NUL inside it.
bool stringArg(InterpState& st, Cell cell, Addr& a, int64_t& length)
{
    a = static_cast<Addr>(cell);
    // A negative length means a is not a string as defined above; the error is raised here, so
    // callers just return on false with their stack cells untouched.
    length = heapStringLength(st, a);
    if (length >= 0)
        return true;
    raiseError(st, kBadPointer);
    return false;
}

// A destination for n bytes.
bool destination(InterpState& st, Addr a, uint64_t n)
{
    // n is checked against 32 bits before the narrowing cast, so a huge count such as a caller's
    // n1 + 1 cannot wrap into a small one that passes inHeapArea.
    if (n <= UINT32_MAX && inHeapArea(st, a, static_cast<uint32_t>(n)))
        return true;
    raiseError(st, kBadPointer);
    return false;
}

// A raw char view of interpreter memory at a; it is a terminated string only where the caller has
// checked it, as stringArg does.
const char* text(const InterpState& st, Addr a) { return reinterpret_cast<const char*>(st.mem + a); }

// How many bytes a formatted result may fill at s: the rest of its temporary buffer, or the
// data space of the word it lies in (up to the next entry or HERE), and never more than a token.
uint32_t formatCapacity(const InterpState& st, Addr s)
{
    // The bound starts at the heap top and the branches below only lower it; the result is the
    // distance from s to the bound, capped at a token and its NUL.
    Addr limit = st.heapTop;
    // Below the heap base, s lies among fixed-size temporary slices from areaStart, and the bound
    // is the end of its slice: with areaStart 1000, slices of 256 and s 1300, (300 / 256 + 1) *
    // 256 = 512 gives a bound of 1512.
    if (s < st.heapBase) {
        uint32_t slice = static_cast<uint32_t>(st.sizes.tempStrL);
        limit = st.areaStart + ((s - st.areaStart) / slice + 1) * slice;
    } else {
        // Inside the compiled area the bound is HERE, then the start of the nearest entry above s,
        // so a formatted string never runs into the next entry.
        if (s < st.here)
            limit = st.here;
        // The walk stops after dictionaryWalkLimit steps, at an entry below the heap base, at a
        // link that is not an entry, or at one that does not point lower, so a chain that is not
        // strictly descending cannot loop.
        uint32_t steps = dictionaryWalkLimit(st);
        for (Addr xt = st.head; xt >= st.heapBase && steps--;) {
            // For an entry whose cell at xt + 8 is DoesCode, its space begins one cell before xt,
            // and that earlier start is the one that bounds s.
            Addr start = static_cast<Addr>(loadCell(st, xt + 8)) == static_cast<Addr>(Op::DoesCode) ? xt - 4 : xt;
            if (start > s && start < limit)
                limit = start;
            Addr link = static_cast<Addr>(loadCell(st, xt));
            if (!isEntry(st, link) || link >= xt)
                break;
            xt = link;
        }
    }
    // The cap matches formatInto's local buffer of kTokenChars + 1 bytes.
    return std::min<uint32_t>(limit - s, kTokenChars + 1);
}

// Checks that a printf format takes exactly one argument of the wanted kind and returns it
// without length modifiers, so the argument can be passed as int or double.
bool oneArgumentFormat(std::string_view format, bool real, std::string& clean)
{
    const std::string_view conversions = real ? "eEfFgGaA" : "diouxXc";
    int arguments = 0;
    // clean mirrors format except for the dropped length modifiers: "%5.2lf" as a real gives
    // "%5.2f", and "%ld items" as an integer gives "%d items".
    clean.clear();
    for (size_t i = 0; i < format.size(); ++i) {
        clean.push_back(format[i]);
        if (format[i] != '%')
            continue;
        if (++i >= format.size())
            return false;
        // A doubled %% is copied whole and counts as no argument, so "%d%%" still has exactly one.
        if (format[i] == '%') {
            clean.push_back('%');
            continue;
        }
        // Flags, then width and precision digits with the dot, are kept in order; * is not among
        // them, so "%*d" fails at the conversion check.
        while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos)
            clean.push_back(format[i++]);
        while (i < format.size() && ((format[i] >= '0' && format[i] <= '9') || format[i] == '.'))
            clean.push_back(format[i++]);
        // Length modifiers are skipped, not copied, because both callers pass the value as int or
        // double; that is what lets "%ld" or "%lf" through.
        while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos)
            ++i;
        // A % at the end, or one followed by an unsupported conversion such as %s or %p, makes the
        // whole format invalid.
        if (i >= format.size() || conversions.find(format[i]) == std::string_view::npos)
            return false;
        clean.push_back(format[i]);
        ++arguments;
    }
    // Zero conversions and several are refused alike, so plain text or "%d %d" raises kBadFormat
    // in formatInto.
    return arguments == 1;
}

template <typename Value>
void formatInto(InterpState& st, Value value, bool real)
{
    // For both callers the format is the cell under the top and the destination the top cell; the
    // value is read by the caller and handed in.
    Addr fmt = 0, dest = 0;
    int64_t fmtLength = 0, destLength = 0;
    if (!stringArg(st, st.stackPointer[-2], fmt, fmtLength))
        return;
    dest = static_cast<Addr>(st.stackPointer[-1]);
    // Only the destination's first byte is checked here; how far it may be filled is decided by
    // formatCapacity, not by any string already there.
    if (!inHeapArea(st, dest, 1)) {
        raiseError(st, kBadPointer);
        return;
    }
    (void)destLength;
    std::string clean;
    char result[kTokenChars + 1];
    // Formatting goes first into a local buffer where snprintf cuts longer output; only a negative
    // return from snprintf counts as an error.
    if (!oneArgumentFormat(std::string_view(text(st, fmt), static_cast<size_t>(fmtLength)), real, clean) ||
        std::snprintf(result, sizeof result, clean.c_str(), value) < 0) {
        raiseError(st, kBadFormat);
        return;
    }
    uint32_t capacity = formatCapacity(st, dest);
    // The copy is cut again to the destination's capacity, keeping room for the NUL: with capacity
    // 5, "12345678" becomes "1234" and a terminator.
    size_t length = std::min<size_t>(std::strlen(result), capacity - 1);
    std::memcpy(st.mem + dest, result, length);
    st.mem[dest + length] = 0;
    noteWrite(st, dest, static_cast<uint32_t>(length) + 1);
}

}  // namespace

// Several rows share one Op (STRCPY and S!, STRCAT and S+, STRCMP and COMPARE, >LINK and LINK>),
// so the row count is of names, not of distinct operations.
const PrimitiveRow* coreWordTable() { return kCoreWords; }
int coreWordCount() { return static_cast<int>(sizeof kCoreWords / sizeof kCoreWords[0]); }

namespace words {

void allot(InterpState& st)
{
    if (!needCells(st, 1))
        return;
    int64_t n = st.stackPointer[-1];
    // n is raised to a multiple of 4 toward plus infinity on both sides: 5 becomes 8, -5 becomes
    // -4, -8 stays -8.
    n = n >= 0 ? (n + 3) / 4 * 4 : -((-n) / 4 * 4);
    // The sum is taken in 64 bits so a large negative n goes below the heap base instead of
    // wrapping; an overflow is refused before the pop, leaving n on the stack.
    int64_t target = static_cast<int64_t>(st.here) + n;
    if (target > st.heapTop) {
        raiseError(st, kHeapOverflow);
        return;
    }
    pop(st);
    // A negative ALLOT is clamped so HERE never drops below one cell past the heap base: with HERE
    // at heapBase + 8 and n = -100, HERE becomes heapBase + kCellBytes.
    st.here = static_cast<Addr>(std::max<int64_t>(target, st.heapBase + kCellBytes));
}

void comma(InterpState& st)
{
    // compileCell does the store and its own checks; the cell is popped only after it succeeds, so
    // a failed comma leaves x on the stack.
    if (!needCells(st, 1) || !compileCell(st, st.stackPointer[-1]))
        return;
    pop(st);
}

void cComma(InterpState& st)
{
    if (!needCells(st, 1))
        return;
    // At least four bytes must remain between HERE and heapTop even though only one byte is
    // stored.
    if (st.heapTop - st.here < 4) {
        raiseError(st, kHeapOverflow);
        return;
    }
    // HERE moves by a single byte and may be left unaligned; C= raises it back to a multiple of 4
    // from the heap base.
    st.mem[st.here] = static_cast<uint8_t>(pop(st));
    noteWrite(st, st.here++, 1);
}

void strCpy(InterpState& st)
{
    Addr s1, s2;
    int64_t n1, n2;
    // Every check runs before the stack changes, so a failure leaves both addresses on the stack;
    // s2 need not hold a string yet, only room for n1 + 1 bytes.
    if (!needCells(st, 2) || !stringArg(st, st.stackPointer[-2], s1, n1))
        return;
    s2 = static_cast<Addr>(st.stackPointer[-1]);
    (void)n2;
    if (!destination(st, s2, n1 + 1))
        return;
    // memmove keeps the copy right even when s1 and s2 overlap.
    std::memmove(st.mem + s2, st.mem + s1, static_cast<size_t>(n1) + 1);
    noteWrite(st, s2, static_cast<uint32_t>(n1) + 1);
    st.stackPointer -= 2;
}

void strCat(InterpState& st)
{
    Addr s1, s2;
    int64_t n1, n2;
    // Unlike STRCPY, s2 must already be a terminated string, because its length n2 fixes where s1
    // goes; the destination check covers s2's text, s1 and the new NUL.
    if (!needCells(st, 2) || !stringArg(st, st.stackPointer[-2], s1, n1) ||
        !stringArg(st, st.stackPointer[-1], s2, n2) || !destination(st, s2, n2 + n1 + 1))
        return;
    // s1 lands on s2's old NUL: with s2 "ab" and s1 "cd" the checked range is 5 bytes, and "cd"
    // and a NUL are written at s2 + 2, the only bytes reported to noteWrite.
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
    // Only the sign is kept below, since strcmp's magnitude is not fixed.
    int c = std::strcmp(text(st, s1), text(st, s2));  // strcmp compares as unsigned char
    st.stackPointer -= 1;
    // Two strings in, one result out: the stack drops one cell and the flag overwrites s1's cell.
    st.stackPointer[-1] = c < 0 ? -1 : c > 0 ? 1 : 0;
}

void strChar(InterpState& st)
{
    Addr s1, s2;
    int64_t n1, n2;
    if (!needCells(st, 2) || !stringArg(st, st.stackPointer[-2], s1, n1) || !stringArg(st, st.stackPointer[-1], s2, n2))
        return;
    // Only the first byte of s2 is searched for; when s2 is empty that byte is the NUL, which
    // strchr finds at s1's end, giving s1 + n1 rather than 0.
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
    // s1 is deepest, then i, n and s2 on top; all four stay on the stack until every check has
    // passed.
    int64_t i = st.stackPointer[-3];
    int64_t n = st.stackPointer[-2];
    Addr s2 = static_cast<Addr>(st.stackPointer[-1]);
    // A negative start index is refused as a bad pointer; an index past the end is allowed and
    // yields an empty result.
    if (i < 0) {
        raiseError(st, kBadPointer);
        return;
    }
    // available is what lies between i and s1's NUL: s1 "hello", i 1, n 3 gives count 3 and "ell",
    // while i 7 gives available 0 and s2 gets only the NUL.
    int64_t available = std::max<int64_t>(0, n1 - i);
    int64_t count = n < 0 ? available : std::min(n, available);
    if (!destination(st, s2, count + 1))
        return;
    if (count > 0)
        std::memmove(st.mem + s2, st.mem + s1 + i, static_cast<size_t>(count));
    // The terminator is written even when count is 0, so s2 always ends as a terminated string
    // within the checked count + 1 bytes.
    st.mem[s2 + count] = 0;
    noteWrite(st, s2, static_cast<uint32_t>(count) + 1);
    st.stackPointer -= 4;
}

void strForm(InterpState& st)
{
    if (!needCells(st, 3))
        return;
    // The integer is cut to int before formatting, matching the int conversions the format was
    // checked for.
    formatInto(st, static_cast<int>(st.stackPointer[-3]), false);
    // formatInto reports failure only through errorCode, so the cells are dropped only when it
    // stays zero.
    if (!st.errorCode)
        st.stackPointer -= 3;
}

void fStrForm(InterpState& st)
{
    // The real fills the two cells under the two strings, hence four cells needed and four
    // dropped.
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
    // Room for one more cell is checked before anything moves, because the value is pushed above
    // the returned address.
    if (!needCells(st, 1) || !roomCells(st, 1) || !stringArg(st, st.stackPointer[-1], s, n))
        return;
    int32_t value = 0;
    size_t used = scanInteger(std::string_view(text(st, s), static_cast<size_t>(n)), value);
    // The string's cell becomes the address of the first character scanInteger did not consume,
    // and the value goes on top.
    st.stackPointer[-1] = static_cast<Cell>(s + used);
    push(st, value);
}

void strReal(InterpState& st)
{
    Addr s;
    int64_t n;
    // Two cells of room are checked because the pushed real takes two cells, as in FSTRFORM.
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
    // The name is cut to a token's length, so a longer string is looked up by its first
    // kTokenChars characters only.
    size_t length = std::min<size_t>(static_cast<size_t>(n), kTokenChars);
    std::memcpy(name, text(st, s), length);
    name[length] = 0;
    Addr xt = lookupWord(st, name);
    // Not found gives ( s 0 ): s stays where it was and 0 goes on top.
    if (!xt) {
        push(st, 0);
        return;
    }
    st.stackPointer[-1] = static_cast<Cell>(xt);
    // Found: xt replaces s, and bit 0 of the entry's flags chooses 1 over -1.
    push(st, (entryFlags(st, xt) & 1) ? 1 : -1);
}

void nameToString(InterpState& st)
{
    if (!needCells(st, 2))
        return;
    Addr nfa = static_cast<Addr>(st.stackPointer[-2]);
    Addr s = static_cast<Addr>(st.stackPointer[-1]);
    // nfa must have a whole cell in the heap area and s one byte; the full room at s is checked
    // once the name's length is known.
    if (!inHeapArea(st, nfa, 4) || !inHeapArea(st, s, 1)) {
        raiseError(st, kBadPointer);
        return;
    }
    const char* name = entryName(st, nfa - 4);
    // A name of exactly "?" is refused as a bad pointer rather than copied.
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
    // The old name's address comes from the cell at nfa and the flag byte from the entry one cell
    // below, both read before anything is replaced.
    Addr old = static_cast<Addr>(loadCell(st, nfa));
    uint8_t flag = static_cast<uint8_t>(entryFlags(st, nfa - 4));
    Addr name = allocName(st, flag, std::string_view(text(st, s), static_cast<size_t>(n)));
    // allocName gives 0 when it finds no room; the entry then keeps its old name and both cells
    // stay on the stack.
    if (!name) {
        raiseError(st, kHeapOverflow);
        return;
    }
    // The old name is released only once the new one exists, so a failed rename never leaves the
    // entry without a name.
    releaseName(st, old);
    storeCell(st, nfa, static_cast<Cell>(name));
    st.stackPointer -= 2;
}

void dotS(InterpState& st)
{
    consolePrint(st.console, "Stack: ");
    if (st.stackPointer == st.stackBottom)
        consolePrint(st.console, "Empty.");
    // The stack is only read; each cell goes through its own consolePrint call, so the
    // 259-character limit applies per cell, and no line feed ends the listing.
    for (const Cell* p = st.stackBottom; p < st.stackPointer; ++p)
        consolePrint(st.console, "%ld ", static_cast<long>(*p));
}

void type(InterpState& st)
{
    Addr s;
    int64_t n;
    if (!needCells(st, 1) || !stringArg(st, st.stackPointer[-1], s, n))
        return;
    // The string was checked before the pop, so a failure keeps s on the stack.
    pop(st);
    // Printing through "%s" keeps a % in the string from being read as a format; text beyond 259
    // characters is cut by consolePrint's buffer.
    consolePrint(st.console, "%s", text(st, s));
}

void wordsList(InterpState& st)
{
    // The walk stops after 20 entries, at a zero xt, or at a link that is not an entry, so a
    // dictionary of 5 words prints 5 names.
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
