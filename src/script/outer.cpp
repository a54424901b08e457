// The outer interpreter: tokenizer and number syntax, line evaluation, the compiler with its
// control structures and defining words, EVALUATE and script-file loading.
#include <charconv>
#include <string>

#include "script/console.h"
#include "script/interp.h"

namespace tarkel {

namespace {

// EVALUATE calls nested deeper than this raise kReturnStackOverflow instead of recursing further
// into evaluateLine.
constexpr int kMaxEvaluateDepth = 256;
// Script lines longer than this are cut to this many characters before evaluation; the rest of the
// line is dropped, not carried to the next line.
constexpr size_t kScriptLineChars = 131;

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // 99 is above every base used by scanMagnitude, so any non-digit ends its digit loop.
    return 99;
}

// Reads the digits of an integer (after any sign) the way strtoul with base 0 does:
// "0x" + hex digits, "0" + octal digits, else decimal. Magnitudes saturate at 4294967295.
size_t scanMagnitude(std::string_view t, uint32_t& magnitude)
{
    int base = 10;
    size_t i = 0;
    // The hex prefix counts only when a hex digit follows it: "0x1F" reads as 31, but "0x" takes
    // the octal branch, consumes just the "0" and returns 1.
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && t.size() > 2 && digitValue(t[2]) < 16) {
        base = 16;
        i = 2;
    } else if (!t.empty() && t[0] == '0') {
        // A leading zero selects octal, so "017" is 15; for "09" only the "0" is consumed, so
        // parseIntegerToken rejects it and the tokenizer then reads it as the real 9.0.
        base = 8;
    }
    uint64_t value = 0;
    size_t start = i;
    for (; i < t.size() && digitValue(t[i]) < base; ++i) {
        value = value * base + digitValue(t[i]);
        // Clamping to 2^32 once the value passes 2^32-1 keeps the next multiply-and-add far below
        // the 64-bit limit, however many digits follow.
        if (value > 0xFFFFFFFFull)
            value = 0x100000000ull;  // saturated; keep consuming digits
    }
    // No digit was read, so the caller sees 0 and magnitude is left untouched.
    if (i == start)
        return 0;
    magnitude = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
    return i;
}

// Decimal floating-point: digits, optional fraction, optional exponent; at least one digit.
size_t scanDecimalReal(std::string_view t)
{
    // digits counts both integer and fraction digits, so ".5" and "5." are accepted but "." alone
    // is not; no sign is handled here.
    size_t i = 0, digits = 0;
    while (i < t.size() && isDigit(t[i]))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        size_t expStart = j;
        while (j < t.size() && isDigit(t[j]))
            ++j;
        // The exponent is taken only when at least one digit follows, so for "1e" or "1e+" only
        // the "1" is consumed.
        if (j > expStart)
            i = j;
    }
    return i;
}

double toReal(std::string_view text)
{
    double value = 0.0;
    // Callers pass text already checked by scanDecimalReal and without a sign; if from_chars still
    // fails, including out of range, value stays 0.0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// ---- heap helpers for the compiler ----

bool heapRoom(InterpState& st, uint64_t bytes)
{
    // Room is the gap between HERE and the top of the heap; on shortage kHeapOverflow is raised
    // and nothing is written.
    if (st.heapTop - st.here >= bytes)
        return true;
    raiseError(st, kHeapOverflow);
    return false;
}

bool requireCompiling(InterpState& st)
{
    if (isCompiling(st))
        return true;
    raiseError(st, kCompilerWordOutside);
    return false;
}

// A compile-time address on the data stack: an offset cell in the heap.
bool popHeapAddress(InterpState& st, Addr& a)
{
    // Checks the stack depth before popping, then requires all four bytes at the popped address to
    // lie inside the heap area.
    if (!needCells(st, 1))
        return false;
    a = static_cast<Addr>(pop(st));
    if (inHeapArea(st, a, 4))
        return true;
    raiseError(st, kBadPointer);
    return false;
}

// Branch offsets are counted in 4-byte cells from the offset cell itself: from 204 to 220 gives 4.
Cell offsetTo(Addr from, Addr to) { return static_cast<Cell>(to - from) / 4; }

bool compileBranch(InterpState& st, Addr xt, Cell offset)
{
    // Checking 8 bytes up front makes the xt and offset cells land together or not at all.
    return heapRoom(st, 8) && compileCell(st, static_cast<Cell>(xt)) && compileCell(st, offset);
}

// Reserves an entry at HERE with the given routine and leaves the name to the next word token.
void reserveEntry(InterpState& st, Op op)
{
    // Entry layout: the cell at xt stays 0, the cell at xt+4 is the name (0 until attachName links
    // it) and xt+8 holds the routine; callers check heapRoom for kEntryBytes first because these
    // stores do not.
    Addr xt = st.here;
    storeCell(st, xt, 0);
    storeCell(st, xt + 4, 0);
    storeCell(st, xt + 8, static_cast<Cell>(op));
    st.here += kEntryBytes;
    st.wordBeingCreated = xt;
    // The next Word token is then taken as this entry's name by wordToken rather than being looked
    // up.
    st.createPending = true;
}

void stringToken(InterpState& st, std::string_view text)
{
    // The pending request is consumed by exactly one string token, whatever happens below.
    StringRequest request = st.stringPending;
    st.stringPending = StringRequest::None;
    // Print comes from ." run outside a definition; Inline while interpreting happens when ." or
    // ABORT" left the request but compiling has since stopped.
    if (request == StringRequest::Print || (request == StringRequest::Inline && !isCompiling(st))) {
        consolePrint(st.console, "%.*s", static_cast<int>(text.size()), text.data());
        return;
    }
    if (isCompiling(st)) {
        // With no request a literal string is compiled as xtStrLit plus the inline text; ." and
        // ABORT" have already compiled their own xt, so only the text follows.
        if (request == StringRequest::None && !compileCell(st, static_cast<Cell>(st.xtStrLit)))
            return;
        compileInlineString(st, text);
        return;
    }
    // Interpreting: into the next buffer of the temporary ring, cut to fit the buffer.
    if (!roomCells(st, 1))
        return;
    // One byte is kept for the NUL, so a buffer of tempStrL bytes holds at most tempStrL-1
    // characters.
    size_t capacity = static_cast<size_t>(st.sizes.tempStrL) - 1;
    text = text.substr(0, capacity);
    Addr buffer = st.tempStrings[st.nextTempString];
    std::memcpy(st.mem + buffer, text.data(), text.size());
    st.mem[buffer + text.size()] = 0;
    noteWrite(st, buffer, static_cast<uint32_t>(text.size()) + 1);
    push(st, static_cast<Cell>(buffer));
    // The ring is reused in turn, so a pushed address is overwritten once tempStrings.size() more
    // strings have been interpreted.
    st.nextTempString = (st.nextTempString + 1) % st.tempStrings.size();
}

void wordToken(InterpState& st)
{
    char* name = st.tokenBuffer;
    // Pending requests take the token as a name in a fixed order: FORGET, then tick, then a
    // created entry; each is cleared before use.
    if (st.forgetPending) {
        st.forgetPending = false;
        forgetWord(st, name);
        return;
    }
    if (st.tickPending) {
        st.tickPending = false;
        Addr xt = lookupWord(st, name);
        if (!xt) {
            consolePrint(st.console, " '%s' undefined ", name);
            // Unlike an ordinary undefined word below, a failed tick lookup leaves the compile
            // state unchanged.
            st.errorCode = kUndefinedWord;
            return;
        }
        if (roomCells(st, 1))
            push(st, static_cast<Cell>(xt));
        return;
    }
    if (st.createPending) {
        st.createPending = false;
        attachName(st, name);
        return;
    }
    Addr xt = lookupWord(st, name);
    if (!xt) {
        consolePrint(st.console, " '%s' undefined ", name);
        // An undefined word also leaves compile state, so the rest of the definition is not
        // compiled.
        setCompiling(st, false);
        st.errorCode = kUndefinedWord;
        return;
    }
    if (!isCompiling(st)) {
        executeWord(st, xt);
        return;
    }
    // [COMPILE] compiles the next word even if it is immediate; ['] compiles xtLit first, so the
    // word's xt is pushed when the definition runs.
    if (st.compileNextPending || st.literalTickPending) {
        if (st.literalTickPending) {
            if (!heapRoom(st, 8) || !compileCell(st, static_cast<Cell>(st.xtLit)))
                return;
            // Cleared only after xtLit is in place, so a failed heap check leaves both flags set.
            st.literalTickPending = false;
        }
        if (compileCell(st, static_cast<Cell>(xt)))
            st.compileNextPending = false;
        return;
    }
    // Bit 0 of the entry flags marks an immediate word, which runs even while compiling; IMMEDIATE
    // sets it.
    if (entryFlags(st, xt) & 1)
        executeWord(st, xt);
    else
        compileCell(st, static_cast<Cell>(xt));
}

}  // namespace

// ---- number syntax ----

bool parseIntegerToken(std::string_view text, int32_t& value)
{
    // Only '-' is taken as a sign here, and "-" alone fails, so the tokenizer keeps it as a word.
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text.substr(negative ? 1 : 0);
    uint32_t magnitude = 0;
    if (digits.empty() || scanMagnitude(digits, magnitude) != digits.size())
        return false;
    // Negation is done on the unsigned magnitude: "-0x10" gives -16, "4294967295" gives -1, and
    // any larger magnitude saturates to the same -1.
    value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
}

bool parseRealToken(std::string_view text, double& value)
{
    size_t sign = (!text.empty() && text[0] == '-') ? 1 : 0;
    // The whole token must be consumed and a bare "-" is rejected; "-.5" gives -0.5 and "1e5"
    // gives 100000.0, since 'e' ends the integer scan.
    if (sign + scanDecimalReal(text.substr(sign)) != text.size() || text.size() == sign)
        return false;
    value = toReal(text.substr(sign));
    if (sign)
        value = -value;
    return true;
}

namespace {
// Leading white space and an optional sign, as STRINT and STRREAL accept them.
size_t skipWhiteAndSign(std::string_view text, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && isWhite(text[i]))
        ++i;
    negative = false;
    // Unlike token parsing, a '+' sign is accepted here as well.
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    return i;
}
}  // namespace

// Returns the characters consumed including leading white space and sign, or 0 when no digit
// follows, even if white space was skipped: " -12x" gives -12 and returns 4.
size_t scanInteger(std::string_view text, int32_t& value)
{
    bool negative;
    size_t i = skipWhiteAndSign(text, negative);
    uint32_t magnitude = 0;
    size_t n = scanMagnitude(text.substr(i), magnitude);
    if (n == 0) {
        value = 0;
        return 0;
    }
    value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    return i + n;
}

// Same contract as scanInteger for decimal reals: " 2.5e3q" gives 2500.0 and returns 6.
size_t scanReal(std::string_view text, double& value)
{
    bool negative;
    size_t i = skipWhiteAndSign(text, negative);
    size_t n = scanDecimalReal(text.substr(i));
    if (n == 0) {
        value = 0.0;
        return 0;
    }
    value = toReal(text.substr(i, n));
    if (negative)
        value = -value;
    return i + n;
}

// ---- tokenizer ----

TokenKind nextToken(InterpState& st)
{
    const char*& p = st.inputPointer;
    const char* const end = st.inputEnd;
    // A "(" comment left open on an earlier line is resumed here; if this line has no ')', the
    // whole line is skipped and inComment stays set.
    if (st.inComment) {
        const char* close = static_cast<const char*>(std::memchr(p, ')', end - p));
        if (!close) {
            p = end;
            return TokenKind::EndOfLine;
        }
        p = close + 1;
        st.inComment = false;
    }
    for (;;) {
        while (p < end && isWhite(*p))
            ++p;
        if (p == end)
            return TokenKind::EndOfLine;

        if (*p == '"') {
            ++p;
            size_t n = 0;
            for (;;) {
                // A string may hold at most kTokenChars characters; one more, or reaching the end
                // of the line before the closing quote, is reported as a runaway string.
                if (p == end || n > static_cast<size_t>(kTokenChars)) {
                    st.tokenBuffer[n > static_cast<size_t>(kTokenChars) ? kTokenChars : n] = 0;
                    consolePrint(st.console, "\nRunaway string: %s\n", st.tokenBuffer);
                    st.errorCode = kRunawayString;
                    p = end;
                    return TokenKind::EndOfLine;
                }
                char c = *p++;
                if (c == '"')
                    break;
                if (c == '\\') {
                    if (p == end) {
                        n = n > static_cast<size_t>(kTokenChars) ? kTokenChars : n;
                        // A backslash at the end of the line loops back to the end-of-input check
                        // above and is reported there as a runaway.
                        continue;  // reported as a runaway above
                    }
                    c = *p++;
                    // \b, \n, \r and \t are translated; any other escaped character, such as a
                    // quote or a backslash, is kept as it stands.
                    c = c == 'b' ? '\b' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
                }
                if (n < static_cast<size_t>(kTokenChars))
                    st.tokenBuffer[n] = c;
                ++n;
            }
            st.tokenBuffer[n] = 0;
            return TokenKind::String;
        }

        const char* start = p;
        while (p < end && !isWhite(*p))
            ++p;
        size_t length = static_cast<size_t>(p - start);
        // Long words are cut to kTokenChars characters in tokenBuffer while p still moves past the
        // whole word.
        size_t kept = length < static_cast<size_t>(kTokenChars) ? length : kTokenChars;
        std::memcpy(st.tokenBuffer, start, kept);
        st.tokenBuffer[kept] = 0;
        std::string_view word(st.tokenBuffer, kept);

        // A lone backslash word comments out the rest of the line.
        if (word == "\\") {
            p = end;
            return TokenKind::EndOfLine;
        }
        // "(" opens a comment only as a separate word; the search for ')' starts just after it,
        // and an unclosed comment carries over through inComment.
        if (word == "(") {
            const char* close = static_cast<const char*>(std::memchr(p, ')', end - p));
            if (close) {
                p = close + 1;
                continue;
            }
            st.inComment = true;
            p = end;
            return TokenKind::EndOfLine;
        }
        // Only words starting with a digit or '-' are tried as numbers, integer first; ".5" or "-"
        // stay words.
        if (isDigit(word[0]) || word[0] == '-') {
            if (parseIntegerToken(word, st.lastInteger))
                return TokenKind::Integer;
            if (parseRealToken(word, st.lastReal))
                return TokenKind::Real;
        }
        return TokenKind::Word;
    }
}

// ---- compiling ----

bool compileCell(InterpState& st, Cell v)
{
    if (!heapRoom(st, 4))
        return false;
    storeCell(st, st.here, v);
    st.here += 4;
    return true;
}

bool compileInlineString(InterpState& st, std::string_view text)
{
    // Layout is a count byte, the text, a NUL and zero padding, rounded up to whole cells: 5
    // characters give (5+2+3)/4 = 2 cells, and the count byte holds that cell count.
    uint32_t cells = (static_cast<uint32_t>(text.size()) + 2 + 3) / 4;
    if (!heapRoom(st, cells * 4ull))
        return false;
    uint8_t* at = st.mem + st.here;
    std::memset(at, 0, cells * 4);
    at[0] = static_cast<uint8_t>(cells);
    std::memcpy(at + 1, text.data(), text.size());
    noteWrite(st, st.here, cells * 4);
    st.here += cells * 4;
    return true;
}

// ---- evaluating a line ----

int evaluateLine(InterpState& st, std::string_view line)
{
    st.errorCode = 0;
    if (!st.initialised) {
        // Before the interpreter is set up, a line that applySizeDirective accepts is consumed
        // entirely and initialisation waits for the next line.
        if (applySizeDirective(st, line))
            return 0;
        interpInit(st);
    }
    // Text after an embedded NUL is ignored.
    size_t nul = line.find('\0');
    if (nul != std::string_view::npos)
        line = line.substr(0, nul);
    // The input pointers point into line, so its storage must stay valid while words run during
    // this call and read further tokens.
    st.inputPointer = line.data();
    st.inputEnd = line.data() + line.size();

    for (;;) {
        TokenKind kind = nextToken(st);
        // A runaway string reported by nextToken stops the line before its token is handled.
        if (st.errorCode)
            return st.errorCode;
        switch (kind) {
        case TokenKind::EndOfLine: return 0;
        case TokenKind::Word: wordToken(st); break;
        case TokenKind::Integer:
            if (isCompiling(st)) {
                // Both cells are checked for together so a literal is never compiled without its
                // value.
                if (heapRoom(st, 8) && compileCell(st, static_cast<Cell>(st.xtLit)))
                    compileCell(st, st.lastInteger);
            } else if (roomCells(st, 1)) {
                push(st, st.lastInteger);
            }
            break;
        case TokenKind::Real:
            if (isCompiling(st)) {
                Cell cells[2];
                // The double's 8 bytes are split into two cells and compiled after xtFLit, 12
                // bytes in all; interpreted reals need two stack cells.
                std::memcpy(cells, &st.lastReal, 8);
                if (heapRoom(st, 12) && compileCell(st, static_cast<Cell>(st.xtFLit)) && compileCell(st, cells[0]))
                    compileCell(st, cells[1]);
            } else if (roomCells(st, 2)) {
                pushReal(st, st.lastReal);
            }
            break;
        case TokenKind::String: stringToken(st, st.tokenBuffer); break;
        }
        if (st.errorCode)
            return st.errorCode;
    }
}

int loadScriptStream(InterpState& st, std::istream& in)
{
    // Input position, ip and comment state are saved and put back at the end, so a script can be
    // loaded from inside a running word or line.
    bool savedComment = st.inComment;
    Addr savedIp = st.ip;
    const char* savedInput = st.inputPointer;
    const char* savedEnd = st.inputEnd;
    st.loadErrorLine = 0;
    MarkSet marks = saveMarks(st);
    // ip 0 makes words such as tick and ." treat each script line as interactive input.
    st.ip = 0;

    int result = 0;
    int number = 0;
    std::string line;
    for (;;) {
        line.clear();
        int c;
        bool any = false;
        while ((c = in.get()) != EOF) {
            any = true;
            // CR, LF, CRLF and LFCR each end one line; a last line without a terminator is still
            // evaluated, and an empty line counts as a line.
            if (c == '\r' || c == '\n') {
                int other = c == '\r' ? '\n' : '\r';
                if (in.peek() == other)
                    in.get();
                break;
            }
            line.push_back(static_cast<char>(c));
        }
        if (!any)
            break;
        ++number;
        if (line.size() > kScriptLineChars)
            line.resize(kScriptLineChars);
        result = evaluateLine(st, line);
        if (result) {
            // loadErrorLine is 1-based, and the marks saved on entry are restored so the failing
            // file is rolled back.
            st.loadErrorLine = number;
            restoreMarks(st, marks);
            break;
        }
    }
    // A "(" comment still open at end of file is an error too, with the same rollback.
    if (!result && st.inComment) {
        consolePrint(st.console, "\nRunaway `(' comment.\n");
        restoreMarks(st, marks);
        result = kRunawayComment;
    }
    st.inComment = savedComment;
    st.ip = savedIp;
    st.inputPointer = savedInput;
    st.inputEnd = savedEnd;
    return result;
}

// ---- words of the compiler ----

namespace words {

void create(InterpState& st)
{
    if (heapRoom(st, kEntryBytes))
        reserveEntry(st, Op::PushBody);
}

void colon(InterpState& st)
{
    // Compiling is switched on before the entry is reserved, so the name token is taken by
    // createPending and not looked up.
    setCompiling(st, true);
    create(st);
}

void semicolon(InterpState& st)
{
    if (!requireCompiling(st) || !compileCell(st, static_cast<Cell>(st.xtExit)))
        return;
    setCompiling(st, false);
    if (st.wordBeingCreated) {
        // The entry runs as PushBody until ; switches it to Nest; if DOES> has cleared
        // wordBeingCreated, no routine is patched.
        storeCell(st, st.wordBeingCreated + 8, static_cast<Cell>(Op::Nest));
        st.wordBeingCreated = 0;
    }
}

namespace {
// A defining word with a body of the given cells, popped from the stack in memory order.
void defineWithBody(InterpState& st, Op op, int bodyCells, int fromStack)
{
    // Stack depth and all the heap room are checked before anything is written, so a failure
    // leaves no partial entry.
    if (!needCells(st, fromStack) || !heapRoom(st, kEntryBytes + bodyCells * 4ull))
        return;
    reserveEntry(st, op);
    // stackPointer points one past the top cell, so after this drop stackPointer[0] is the deepest
    // popped cell: "1 2 2CONSTANT X" stores 1 then 2.
    st.stackPointer -= fromStack;
    for (int i = 0; i < bodyCells; ++i)
        compileCell(st, i < fromStack ? st.stackPointer[i] : 0);
}
}  // namespace

void variable(InterpState& st) { defineWithBody(st, Op::PushBody, 1, 0); }
void twoVariable(InterpState& st) { defineWithBody(st, Op::PushBody, 2, 0); }
void constant(InterpState& st) { defineWithBody(st, Op::PushConstant, 1, 1); }
void twoConstant(InterpState& st) { defineWithBody(st, Op::PushTwoConstant, 2, 2); }

void string(InterpState& st)
{
    if (!needCells(st, 1))
        return;
    // The length is read without popping, so a failed check leaves it on the stack.
    int64_t n = st.stackPointer[-1];
    // The body has room for n+2 bytes rounded up to whole cells, so 5 gives 8 bytes; a length of
    // -2 or less gives no body.
    uint64_t bodyBytes = n + 2 <= 0 ? 0 : static_cast<uint64_t>((n + 2 + 3) / 4 * 4);
    if (!heapRoom(st, kEntryBytes + bodyBytes))
        return;
    pop(st);
    reserveEntry(st, Op::PushBody);
    // The body is reserved by moving HERE only; its bytes are not written.
    st.here += static_cast<Addr>(bodyBytes);
}

void does(InterpState& st)
{
    Addr xt = st.wordBeingCreated;
    if (!xt)
        return;
    // DOES> ends the defining word the way EXIT does, so it needs a return address to pop.
    if (st.returnPointer == st.returnBottom) {
        raiseError(st, kReturnStackUnderflow);
        return;
    }
    if (!heapRoom(st, 4))
        return;
    // An entry already named (and so linked at the head) can move only while it is the head.
    Addr name = static_cast<Addr>(loadCell(st, xt + 4));
    bool linked = name != 0;
    if (!isEntry(st, xt) || (linked && st.head != xt)) {
        // An entry that cannot be moved is dropped from wordBeingCreated, but the defining word is
        // still left below.
        st.wordBeingCreated = 0;
    } else {
        // The entry and everything after it move up one cell so the cell in front can hold ip, the
        // address of the code after DOES>; the xt therefore becomes xt+4.
        std::memmove(st.mem + xt + 4, st.mem + xt, st.here - xt);
        noteWrite(st, xt + 4, st.here - xt);
        st.here += 4;
        storeCell(st, xt, static_cast<Cell>(st.ip));
        xt += 4;
        st.wordBeingCreated = xt;
        if (linked)
            st.head = xt;
        storeCell(st, xt + 8, static_cast<Cell>(Op::DoesCode));
    }
    // leave the defining word as EXIT does
    if (st.walkbackPointer > st.walkbackBottom)
        --st.walkbackPointer;
    st.ip = static_cast<Addr>(*--st.returnPointer);
}

void immediate(InterpState& st)
{
    // The immediate flag is bit 0 of the byte at the name address of the newest entry, the bit
    // wordToken tests.
    Addr name = static_cast<Addr>(loadCell(st, st.head + 4));
    if (isReadable(st, name, 1) && entryName(st, st.head)[0] != '?') {
        st.mem[name] |= 1;
        noteWrite(st, name, 1);
    }
}

void tick(InterpState& st)
{
    TokenKind kind = nextToken(st);
    if (st.errorCode) {
        // nextToken has already set errorCode for a runaway string, so the running definition is
        // stopped along with the line.
        quitWord(st);  // a runaway string stops the running definition with the line
        return;
    }
    if (kind == TokenKind::Word) {
        Addr xt = lookupWord(st, st.tokenBuffer);
        // Only a message is printed here; no error code is set.
        if (!xt)
            consolePrint(st.console, " '%s' undefined ", st.tokenBuffer);
        else if (roomCells(st, 1))
            push(st, static_cast<Cell>(xt));
    } else if (kind == TokenKind::EndOfLine) {
        if (st.ip == 0) {
            // At the end of an interactive line, the first word of the next line is resolved by
            // wordToken through tickPending.
            st.tickPending = true;
        } else {
            consolePrint(st.console, "\nWord requested by ` not on same input line.\n");
            abortWord(st);
        }
    } else {
        consolePrint(st.console, "\nWord not specified when expected.\n");
        abortWord(st);
    }
}

void controlWord(InterpState& st, Op op)
{
    // Every control word except COMPILE is rejected outside a definition; COMPILE checks the
    // compile state itself when it runs.
    if (op != Op::Compile && !requireCompiling(st))
        return;
    Addr a = 0;
    switch (op) {
    case Op::If:
        if (roomCells(st, 1) && compileBranch(st, st.xtQBranch, 0))
            push(st, static_cast<Cell>(st.here - 4));
        break;
    case Op::Else:
        if (needCells(st, 1) && popHeapAddress(st, a) && compileBranch(st, st.xtBranch, 0)) {
            // IF's branch is patched to land just after ELSE's own branch, and ELSE's placeholder
            // is pushed for THEN.
            storeCell(st, a, offsetTo(a, st.here));
            push(st, static_cast<Cell>(st.here - 4));
        }
        break;
    case Op::Then:
    case Op::GreaterResolve:
        if (popHeapAddress(st, a))
            storeCell(st, a, offsetTo(a, st.here));
        break;
    case Op::Begin:
    case Op::LessMark:
        if (roomCells(st, 1))
            push(st, static_cast<Cell>(st.here));
        break;
    case Op::Until:
    case Op::Again:
        if (popHeapAddress(st, a))
            compileBranch(st, op == Op::Until ? st.xtQBranch : st.xtBranch, offsetTo(st.here + 4, a));
        break;
    case Op::While:
        if (needCells(st, 1) && roomCells(st, 1) && compileBranch(st, st.xtQBranch, 0))
            push(st, static_cast<Cell>(st.here - 4));
        break;
    case Op::Repeat: {
        Addr orig = 0;
        if (!needCells(st, 2) || !popHeapAddress(st, orig) || !popHeapAddress(st, a))
            break;
        if (compileBranch(st, st.xtBranch, offsetTo(st.here + 4, a)))
            storeCell(st, orig, offsetTo(orig, st.here));
        break;
    }
    case Op::Do:
    case Op::QDo:
        if (roomCells(st, 1) && compileBranch(st, op == Op::Do ? st.xtXDo : st.xtXQDo, 0))
            push(st, static_cast<Cell>(st.here));
        break;
    case Op::Loop:
    case Op::PlusLoop:
        // LOOP branches back to the body start and patches the DO offset cell at a-4 to just past
        // the loop; any failure not already reported becomes kBadPointer.
        if (popHeapAddress(st, a) && inHeapArea(st, a - 4, 4) &&
            compileBranch(st, op == Op::Loop ? st.xtXLoop : st.xtXPlusLoop, offsetTo(st.here + 4, a)))
            storeCell(st, a - 4, offsetTo(a - 4, st.here));
        else if (!st.errorCode)
            raiseError(st, kBadPointer);
        break;
    case Op::Literal:
        if (needCells(st, 1) && heapRoom(st, 8) && compileCell(st, static_cast<Cell>(st.xtLit)))
            compileCell(st, pop(st));
        break;
    case Op::LeftBracket: setCompiling(st, false); break;
    case Op::BracketTick: st.literalTickPending = true; break;
    case Op::BracketCompile: st.compileNextPending = true; break;
    case Op::LessResolve:
        if (popHeapAddress(st, a))
            compileCell(st, offsetTo(st.here, a));
        break;
    case Op::GreaterMark:
        if (roomCells(st, 1) && heapRoom(st, 4)) {
            push(st, static_cast<Cell>(st.here));
            compileCell(st, 0);
        }
        break;
    case Op::Compile:
        if (!requireCompiling(st))
            break;
        if (st.ip == 0 || !inHeapArea(st, st.ip, 4)) {
            raiseError(st, kBadPointer);
            break;
        }
        // COMPILE copies the cell following it in the running thread into the definition being
        // built, then steps ip past that cell so it is not executed.
        if (compileCell(st, loadCell(st, st.ip)))
            st.ip += 4;
        break;
    default: break;
    }
}

void evaluate(InterpState& st)
{
    if (!needCells(st, 1))
        return;
    // The address is read without popping, so on any rejected check it stays on the stack.
    Addr text = static_cast<Addr>(st.stackPointer[-1]);
    int64_t length = heapStringLength(st, text);
    if (length < 0) {
        raiseError(st, kBadPointer);
        return;
    }
    if (st.evaluateDepth >= kMaxEvaluateDepth) {
        raiseError(st, kReturnStackOverflow);
        return;
    }
    if (interruptPending(st)) {
        st.interruptRequested.store(false);
        raiseError(st, kInterrupted);
        return;
    }
    pop(st);
    // The text is copied: evaluating it may overwrite the buffer it came from.
    std::string copy(reinterpret_cast<const char*>(st.mem + text), static_cast<size_t>(length));
    const char* savedInput = st.inputPointer;
    const char* savedEnd = st.inputEnd;
    Addr savedIp = st.ip;
    bool savedComment = st.inComment;
    MarkSet marks = saveMarks(st);
    // ip 0 makes the evaluated text behave like interactive input.
    st.ip = 0;

    ++st.evaluateDepth;
    int code = evaluateLine(st, copy);
    --st.evaluateDepth;

    st.inputPointer = savedInput;
    st.inputEnd = savedEnd;
    if (code == kInterrupted) {
        st.errorCode = kInterrupted;  // an interrupt stops the whole line, not just this text
        return;
    }
    if (code) {
        restoreMarks(st, marks);
    } else if (st.inComment) {
        restoreMarks(st, marks);
        code = kRunawayComment;
    }
    st.ip = savedIp;
    st.inComment = savedComment;
    // Errors in the text are returned as the pushed code, 0 for success, rather than stopping the
    // caller; only an interrupt stops the line.
    st.errorCode = 0;
    if (roomCells(st, 1))
        push(st, code);
}

void dotQuote(InterpState& st)
{
    // The string token that follows is compiled inline after xtDotParen.
    if (requireCompiling(st) && compileCell(st, static_cast<Cell>(st.xtDotParen)))
        st.stringPending = StringRequest::Inline;
}

void dotParen(InterpState& st)
{
    // Outside a running definition the next string token is printed directly.
    if (st.ip == 0) {
        st.stringPending = StringRequest::Print;
        return;
    }
    int64_t length = heapStringLength(st, st.ip + 1);
    if (length < 0) {
        raiseError(st, kBadPointer);
        return;
    }
    consolePrint(st.console, "%s", reinterpret_cast<const char*>(st.mem + st.ip + 1));
    // ip points at the inline string's count byte, so adding count*4 moves it past the whole
    // string.
    st.ip += st.mem[st.ip] * 4u;
}

void abortQuote(InterpState& st)
{
    if (isCompiling(st)) {
        // As with .", the message is compiled inline behind xtAbortQuote.
        if (compileCell(st, static_cast<Cell>(st.xtAbortQuote)))
            st.stringPending = StringRequest::Inline;
        return;
    }
    // At run time the inline message after the word is printed first, then the walkback, before
    // aborting and resetting the compiler.
    if (st.ip != 0 && heapStringLength(st, st.ip + 1) >= 0)
        consolePrint(st.console, "%s", reinterpret_cast<const char*>(st.mem + st.ip + 1));
    printWalkback(st);
    abortWord(st);
    resetCompiler(st);
}

}  // namespace words

}  // namespace tarkel
