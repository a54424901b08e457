// Memory areas, initialisation and the dictionary: registration, lookup, naming, FORGET and
// rollback to marks.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/console.h"
#include "script/interp.h"

namespace tarkel {

namespace {

// Largest sizes a directive may ask for, so that the whole address space fits in 32 bits.
constexpr int64_t kMaxStackCells = 16 * 1024 * 1024;
constexpr int64_t kMaxHeapCells = 256 * 1024 * 1024;
constexpr int64_t kMaxTempStrL = 65536;
constexpr int64_t kMaxTempStrN = 1024;
// The inner loop relies on addresses staying below 0xFF000000 (its guard above the heap top).
// Heap cells with their share of the name pool, the string ring, and 16 MiB for the rest.
static_assert(kMaxHeapCells * 5 + kMaxTempStrL * kMaxTempStrN + (1 << 24) < 0xFF000000);

// Name blocks: a header cell (payload bytes, low bit set while in use), then the payload.
constexpr uint32_t kNameBlockMax = 264;  // flag, 259 characters, NUL, rounded to cells
constexpr uint32_t kNameClasses = kNameBlockMax / kCellBytes + 1;

[[noreturn]] void outOfMemory(InterpState& st, uint64_t bytes)
{
    consolePrint(st.console, "\n\nOut of memory!  %u bytes requested.\n", static_cast<unsigned>(bytes));
    std::fflush(stdout);
    std::exit(EXIT_FAILURE);
}

struct SizeKeyword {
    const char* keyword;
    int64_t SizeSettings::*setting;
};

const SizeKeyword kSizeKeywords[] = {
    {"STACK ", &SizeSettings::stack},       {"RSTACK ", &SizeSettings::rstack},     {"HEAP ", &SizeSettings::heap},
    {"TEMPSTRL ", &SizeSettings::tempStrL}, {"TEMPSTRN ", &SizeSettings::tempStrN},
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void upperCase(char* s)
{
    for (; *s; ++s)
        *s = upper(*s);
}

Addr entryLink(const InterpState& st, Addr xt) { return static_cast<Addr>(loadCell(st, xt)); }
Addr entryNameAddr(const InterpState& st, Addr xt) { return static_cast<Addr>(loadCell(st, xt + 4)); }
uint32_t entryCode(const InterpState& st, Addr xt) { return static_cast<uint32_t>(loadCell(st, xt + 8)); }

// A link may have been overwritten by a script: follow only links that lead to an entry.
Addr nextEntry(const InterpState& st, Addr xt)
{
    Addr link = entryLink(st, xt);
    return isEntry(st, link) ? link : 0;
}

// Unlinks entries from the head down to (not including) stop, releasing their names.
void unlinkUntil(InterpState& st, Addr stop)
{
    uint32_t steps = dictionaryWalkLimit(st);
    while (st.head && st.head != stop && st.head != st.protectionBoundary && steps--) {
        Addr xt = st.head;
        st.head = nextEntry(st, xt);
        releaseName(st, entryNameAddr(st, xt));
        storeCell(st, xt + 4, 0);
    }
}

void dropStaleWordBeingCreated(InterpState& st)
{
    if (st.wordBeingCreated >= st.here && st.wordBeingCreated >= st.heapBase)
        st.wordBeingCreated = 0;
}

}  // namespace

void InterpState::FreeMemory::operator()(uint8_t* p) const { std::free(p); }

uint32_t dictionaryWalkLimit(const InterpState& st)
{
    return (st.primEnd - st.primStart) / kEntryBytes + (st.heapTop - st.heapBase) / kEntryBytes + 1;
}

bool isEntry(const InterpState& st, Addr xt)
{
    if (xt >= st.primStart && xt < st.primEnd)
        return (xt - st.primStart) % kEntryBytes == 0;
    return xt >= st.heapBase + kCellBytes && xt <= st.here && st.here - xt >= kEntryBytes;
}

bool isValidCode(const InterpState& st, uint32_t code)
{
    return code < static_cast<uint32_t>(Op::Count) ||
           (code >= kApplicationBase && code - kApplicationBase < st.applicationRoutines.size());
}

namespace {
// Address of the text of a valid name string (flag byte at name), or nullptr.
const char* nameText(const InterpState& st, Addr name, uint8_t* flag)
{
    Addr end;
    if (name >= st.primEnd && name < st.primNamesEnd)
        end = st.primNamesEnd;
    else if (name >= st.heapTop && name < st.namePoolNext)
        end = st.namePoolNext;
    else
        return nullptr;
    if (end - name < 2 || !std::memchr(st.mem + name + 1, 0, end - name - 1))
        return nullptr;
    if (flag)
        *flag = st.mem[name];
    return reinterpret_cast<const char*>(st.mem + name + 1);
}
}  // namespace

const char* entryName(const InterpState& st, Addr xt)
{
    if (!isReadable(st, xt, kEntryBytes))
        return "?";
    const char* text = nameText(st, entryNameAddr(st, xt), nullptr);
    return text ? text : "?";
}

int entryFlags(const InterpState& st, Addr xt)
{
    uint8_t flag = 0;
    if (isReadable(st, xt, kEntryBytes))
        nameText(st, entryNameAddr(st, xt), &flag);
    return flag;
}

bool isCompiling(const InterpState& st) { return loadCell(st, st.heapBase) != 0; }
void setCompiling(InterpState& st, bool on) { storeCell(st, st.heapBase, on ? -1 : 0); }

int64_t heapStringLength(const InterpState& st, Addr a)
{
    if (!inHeapArea(st, a, 1))
        return -1;
    const void* nul = std::memchr(st.mem + a, 0, st.heapTop - a);
    return nul ? static_cast<const uint8_t*>(nul) - (st.mem + a) : -1;
}

// ---- name pool ----

Addr allocName(InterpState& st, uint8_t flag, std::string_view text)
{
    text = text.substr(0, kTokenChars);
    uint32_t payload = (static_cast<uint32_t>(text.size()) + 2 + kCellBytes - 1) & ~(kCellBytes - 1);
    uint32_t cls = payload / kCellBytes;
    Addr block = st.nameFreeLists[cls];
    if (block) {
        st.nameFreeLists[cls] = static_cast<Addr>(loadCell(st, block + kCellBytes));
    } else {
        if (st.memSize - st.namePoolNext < payload + kCellBytes)
            return 0;
        block = st.namePoolNext;
        st.namePoolNext += payload + kCellBytes;
    }
    storeCell(st, block, static_cast<Cell>(payload | 1));
    Addr name = block + kCellBytes;
    st.mem[name] = flag;
    std::memcpy(st.mem + name + 1, text.data(), text.size());
    st.mem[name + 1 + text.size()] = 0;
    noteWrite(st, name, static_cast<uint32_t>(text.size()) + 2);
    return name;
}

void releaseName(InterpState& st, Addr name)
{
    // Only blocks of the pool that are in use: an entry whose name field a script overwrote
    // must not free someone else's block twice.
    if (name < st.heapTop + kHeapGuardBytes + kCellBytes || name >= st.namePoolNext || (name - st.heapTop) % kCellBytes)
        return;
    Addr block = name - kCellBytes;
    uint32_t header = static_cast<uint32_t>(loadCell(st, block));
    uint32_t payload = header & ~1u;
    if (!(header & 1) || payload == 0 || payload > kNameBlockMax || payload % kCellBytes)
        return;
    storeCell(st, block, static_cast<Cell>(payload));
    uint32_t cls = payload / kCellBytes;
    storeCell(st, name, static_cast<Cell>(st.nameFreeLists[cls]));
    st.nameFreeLists[cls] = block;
}

// ---- initialisation ----

bool applySizeDirective(InterpState& st, std::string_view line)
{
    if (st.initialised || line.size() < 3 || line.substr(0, 3) != "\\ *")
        return false;
    std::string rest(line.substr(3));
    rest = rest.substr(0, rest.find('\0'));
    upperCase(rest.data());
    for (const SizeKeyword& k : kSizeKeywords) {
        size_t len = std::strlen(k.keyword);
        if (rest.compare(0, len, k.keyword) != 0)
            continue;
        const char* number = rest.c_str() + rest.find(' ') + 1;
        st.sizes.*k.setting = std::strtoll(number, nullptr, 0);
        return true;
    }
    return false;
}

namespace {

// The start-up phases of interpInit, in their order.

// Phase 1: the size settings brought into the limits the address space allows.
void clampSizes(SizeSettings& s)
{
    s.stack = std::clamp<int64_t>(s.stack, 1, kMaxStackCells);
    s.rstack = std::clamp<int64_t>(s.rstack, 1, kMaxStackCells);
    s.heap = std::clamp<int64_t>(s.heap, 1, kMaxHeapCells);
    s.tempStrN = std::clamp<int64_t>(s.tempStrN, 1, kMaxTempStrN);
    s.tempStrL = (std::clamp<int64_t>(s.tempStrL, 0, kMaxTempStrL) / 4 + 1) * 4;
}

// Phase 2: the PrimitiveTable, the core rows followed by the application rows, whose code
// names their routine.
std::vector<PrimitiveRow> primitiveTable(InterpState& st)
{
    const PrimitiveRow* core = coreWordTable();
    std::vector<PrimitiveRow> rows(core, core + coreWordCount());
    st.applicationRoutines.clear();
    for (const ApplicationRow& row : st.applicationRows) {
        rows.push_back({row.flaggedName, static_cast<Op>(kApplicationBase + st.applicationRoutines.size())});
        st.applicationRoutines.push_back(row.routine);
    }
    return rows;
}

// Phase 3: the address space in one allocation, its areas laid out for the table and the sizes.
void layOutMemory(InterpState& st, const std::vector<PrimitiveRow>& rows)
{
    const SizeSettings& s = st.sizes;
    uint64_t namesBytes = 0;
    for (const PrimitiveRow& row : rows)
        namesBytes += std::strlen(row.flaggedName) + 1;
    uint64_t primStart = kNullGuard;  // where the inner loop's table of built-in cells starts
    uint64_t primEnd = primStart + rows.size() * kEntryBytes;
    uint64_t recordsStart = (primEnd + namesBytes + 3) & ~uint64_t{3};
    uint64_t areaStart = recordsStart + kRecordCells * kCellBytes;
    uint64_t heapBase = areaStart + static_cast<uint64_t>(s.tempStrN * s.tempStrL);
    uint64_t heapTop = heapBase + static_cast<uint64_t>(s.heap) * kCellBytes;
    uint64_t namePool = std::max<uint64_t>(64 * 1024, static_cast<uint64_t>(s.heap));
    uint64_t total = heapTop + kHeapGuardBytes + namePool;
    if (total > 0xFFFFFFF0u)
        outOfMemory(st, total);

    uint8_t* mem = static_cast<uint8_t*>(std::calloc(total, 1));
    if (!mem)
        outOfMemory(st, total);
    st.memoryStore.reset(mem);
    st.mem = mem;
    st.memSize = static_cast<uint32_t>(total);
    st.primStart = static_cast<Addr>(primStart);
    st.primEnd = static_cast<Addr>(primEnd);
    st.primNamesEnd = static_cast<Addr>(primEnd + namesBytes);
    st.recordsStart = static_cast<Addr>(recordsStart);
    st.recordsEnd = static_cast<Addr>(areaStart);
    st.areaStart = static_cast<Addr>(areaStart);
    st.heapBase = static_cast<Addr>(heapBase);
    st.heapTop = static_cast<Addr>(heapTop);
    std::memset(mem + heapTop, 0xFF, kHeapGuardBytes);
    st.namePoolNext = st.heapTop + kHeapGuardBytes;
    st.nameFreeLists.assign(kNameClasses, 0);
}

// Phase 4: the table linked into the dictionary as one block, in table order, on top of the
// previous head; nothing below it can be forgotten.
void registerPrimitives(InterpState& st, const std::vector<PrimitiveRow>& rows)
{
    Addr name = st.primEnd;
    for (size_t i = 0; i < rows.size(); ++i) {
        Addr xt = st.primStart + static_cast<Addr>(i) * kEntryBytes;
        const uint32_t code = static_cast<uint32_t>(rows[i].op);
        size_t len = std::strlen(rows[i].flaggedName);
        std::memcpy(st.mem + name, rows[i].flaggedName, len + 1);
        st.mem[name] = rows[i].flaggedName[0] == '1' ? 1 : 0;
        storeCell(st, xt, i + 1 < rows.size() ? static_cast<Cell>(xt + kEntryBytes) : static_cast<Cell>(st.head));
        storeCell(st, xt + 4, static_cast<Cell>(name));
        storeCell(st, xt + 8, static_cast<Cell>(code));
        name += static_cast<Addr>(len + 1);
    }
    assert(name == st.primNamesEnd);
    st.head = st.primStart;
    st.protectionBoundary = st.head;
}

// Phase 5: the entries the compiler and the inner interpreter lay down, found by name.
void findKeptEntries(InterpState& st)
{
    struct Kept {
        const char* name;
        Addr InterpState::*field;
    };
    const Kept kept[] = {
        {"EXIT", &InterpState::xtExit},          {"(LIT)", &InterpState::xtLit},
        {"(FLIT)", &InterpState::xtFLit},        {"(STRLIT)", &InterpState::xtStrLit},
        {".(", &InterpState::xtDotParen},        {"?BRANCH", &InterpState::xtQBranch},
        {"BRANCH", &InterpState::xtBranch},      {"(XDO)", &InterpState::xtXDo},
        {"(X?DO)", &InterpState::xtXQDo},        {"(XLOOP)", &InterpState::xtXLoop},
        {"(+XLOOP)", &InterpState::xtXPlusLoop}, {"ABORT\"", &InterpState::xtAbortQuote},
    };
    for (const Kept& k : kept) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s", k.name);
        st.*k.field = lookupWord(st, buffer);
        if (!(st.*k.field)) {
            std::fprintf(stderr, "ATL: core word %s missing\n", k.name);
            std::exit(EXIT_FAILURE);
        }
    }
}

// Phase 6: the three stacks, the temporary string ring and the heap's first free cell (after
// the compile-state cell).
void startStacksAndHeap(InterpState& st)
{
    const SizeSettings& s = st.sizes;
    st.dataStackStore.reset(new Cell[s.stack + 1]());
    st.returnStackStore.reset(new Cell[s.rstack]);
    st.walkbackStore.reset(new Addr[s.rstack]);
    st.stackBottom = st.stackPointer = st.dataStackStore.get() + 1;
    st.stackLimit = st.stackBottom + s.stack;
    st.returnBottom = st.returnPointer = st.returnStackStore.get();
    st.returnLimit = st.returnBottom + s.rstack;
    st.walkbackBottom = st.walkbackPointer = st.walkbackStore.get();
    st.walkbackLimit = st.walkbackBottom + s.rstack;

    st.tempStrings.clear();
    for (int64_t i = 0; i < s.tempStrN; ++i)
        st.tempStrings.push_back(st.areaStart + static_cast<Addr>(i * s.tempStrL));
    st.nextTempString = 0;
    st.here = st.heapBase + kCellBytes;
    setCompiling(st, false);
}

}  // namespace

void interpInit(InterpState& st)
{
    assert(!st.initialised);
    clampSizes(st.sizes);
    const std::vector<PrimitiveRow> rows = primitiveTable(st);
    layOutMemory(st, rows);
    registerPrimitives(st, rows);
    findKeptEntries(st);
    startStacksAndHeap(st);
    st.initialised = true;
}

// ---- dictionary operations ----

Addr lookupWord(InterpState& st, char* name)
{
    upperCase(name);
    uint32_t steps = dictionaryWalkLimit(st);
    for (Addr xt = st.head; xt && steps--; xt = nextEntry(st, xt)) {
        const char* text = nameText(st, entryNameAddr(st, xt), nullptr);
        if (text && std::strcmp(text, name) == 0)
            return xt;
    }
    return 0;
}

bool attachName(InterpState& st, char* name)
{
    upperCase(name);
    Addr xt = st.wordBeingCreated;
    if (!xt || !isEntry(st, xt) || entryNameAddr(st, xt) != 0)
        return true;  // nothing reserved to name
    if (st.redefinitionWarning) {
        std::string copy(name);
        if (lookupWord(st, copy.data()))
            consolePrint(st.console, "\n%s isn't unique.", name);
    }
    Addr text = allocName(st, 0, name);
    if (!text) {
        raiseError(st, kHeapOverflow);
        return false;
    }
    storeCell(st, xt, static_cast<Cell>(st.head));
    storeCell(st, xt + 4, static_cast<Cell>(text));
    st.head = xt;
    return true;
}

void forgetWord(InterpState& st, char* name)
{
    Addr target = lookupWord(st, name);
    if (!target) {
        consolePrint(st.console, " '%s' undefined ", name);
        st.errorCode = kUndefinedWord;
        return;
    }
    uint32_t steps = dictionaryWalkLimit(st);
    for (Addr xt = st.head;; xt = nextEntry(st, xt)) {
        if (!xt || !steps--)
            return;  // unreachable for a name lookup found; a corrupted chain removes nothing
        if (xt == st.protectionBoundary) {
            consolePrint(st.console, "\nForget protected.\n");
            st.errorCode = kForgetProtected;
            return;
        }
        if (xt == target)
            break;
    }
    bool hasDoesCell = entryCode(st, target) == static_cast<uint32_t>(Op::DoesCode);
    Addr after = nextEntry(st, target);
    unlinkUntil(st, target);
    releaseName(st, entryNameAddr(st, target));
    storeCell(st, target + 4, 0);
    st.head = after;
    st.here = hasDoesCell ? target - kCellBytes : target;
    dropStaleWordBeingCreated(st);
}

MarkSet saveMarks(const InterpState& st) { return {st.stackPointer, st.here, st.returnPointer, st.head}; }

void restoreMarks(InterpState& st, const MarkSet& marks)
{
    if (!marks.head)
        return;
    st.stackPointer = marks.stackPointer;
    st.here = marks.here;
    st.returnPointer = marks.returnPointer;
    unlinkUntil(st, marks.head);
    dropStaleWordBeingCreated(st);
}

}  // namespace tarkel
