// The outer and inner interpreter: tokens, compiling, control structures, defining words,
// errors with their walkback, trace, the dictionary operations and the size directives.
#include <gtest/gtest.h>

#include <sstream>

#include "interp_fixture.h"

namespace tarkel::test {
namespace {

// Same table mechanism as the core words: each case runs on a fresh Session and must match the
// whole console output.
class Interpreter : public ::testing::TestWithParam<LinesCase> {};
TEST_P(Interpreter, PrintsExactly) { expectOutput(GetParam()); }

// "1-2" and ".5" are not numbers, and names are uppercased in the undefined message. Integers wrap
// to 32 bits, so 4294967295 prints −1. Larger magnitudes saturate first: 4294967296 becomes
// 0xFFFFFFFF, printing −1, and its negation prints 1. A runaway string keeps the stack, unlike
// most errors. A parenthesis comment can span lines and swallows "2 ." here. A backslash or
// parenthesis joined to other letters is an ordinary word.
INSTANTIATE_TEST_SUITE_P(
    Tokens, Interpreter,
    ::testing::Values(
        LinesCase{"words that look like numbers", {"5 3 - . 1-2"}, "2  '1-2' undefined "},
        LinesCase{"0x alone is a word", {"0x"}, " '0X' undefined "},
        LinesCase{"a leading dot is never a number", {".5"}, " '.5' undefined "},
        LinesCase{"integer bases and wrapping",
                  {"0x1F . 0X10 . 010 . 0 . 4294967295 . 2147483648 . -0x10 ."},
                  "31 16 8 0 -1 -2147483648 -16 "},
        LinesCase{"magnitudes beyond 32 bits saturate", {"4294967296 . 99999999999 . -4294967296 ."}, "-1 -1 1 "},
        LinesCase{"a string followed directly by a word", {"\"abc\"DUP TYPE TYPE"}, "abcabc"},
        LinesCase{"runaway string keeps the stack", {"5 \"abc", ".S"}, "\nRunaway string: abc\nStack: 0 5 "},
        LinesCase{"a string ending in a backslash is a runaway", {"\"abc\\"}, "\nRunaway string: abc\n"},
        LinesCase{"backslash comment", {"1 \\ 2 .", ".S"}, "Stack: 0 1 "},
        LinesCase{"backslash joined to a word is a word", {"\\x"}, " '\\X' undefined "},
        LinesCase{"parenthesis comment within a line", {"5 ( a comment ) . ( another)6 ."}, "5 6 "},
        LinesCase{
            "parenthesis comment across lines", {"1 ( starts here", "2 . still inside ) 3 .", ".S"}, "3 Stack: 0 1 "},
        LinesCase{"parenthesis joined to a word is a word", {"(abc"}, " '(ABC' undefined "},
        LinesCase{
            "words are matched without regard to case",
            {"5 dup Dup DUP .S words DROP"},
            "Stack: 0 5 5 5 5 \n+\n-\n*\n/\nMOD\n/MOD\nMIN\nMAX\nNEGATE\nABS\n=\n<>\n>\n<\n>=\n<=\nAND\nOR\nXOR\nNOT\n"}),
    caseName);

// DO with equal limit and start runs all the way round, stopped here only by LEAVE at 7, while ?DO
// skips such a loop. With step −1 the loop from 2 runs past the limit 0 and ends only through
// LEAVE at −2. Tick at the end of a line takes the first word of the next line. Run inside T at
// the end of a line, it finds no word and reports that. THEN without IF takes the image cell 0 as
// an address, giving Bad pointer, or underflows on an empty stack. An error while compiling sets
// STATE back to 0. A renamed word answers only to its new name. The lowercase name "lower" is then
// not found when typed. Built-in names cannot be renamed.
INSTANTIATE_TEST_SUITE_P(
    Compiler, Interpreter,
    ::testing::Values(
        LinesCase{"a colon definition across lines", {": SQ", "DUP *", ";", "6 SQ ."}, "36 "},
        LinesCase{"recursion by name", {": FIB DUP 2 < IF EXIT THEN DUP 1- FIB SWAP 2 - FIB + ; 20 FIB ."}, "6765 "},
        LinesCase{"if else then", {": T IF 1 ELSE 2 THEN . ; -1 T 0 T 5 T"}, "1 2 1 "},
        LinesCase{"begin until", {": T 0 BEGIN 1+ DUP 5 = UNTIL . ; T"}, "5 "},
        LinesCase{"begin while repeat", {": T 0 BEGIN DUP 3 < WHILE DUP . 1+ REPEAT DROP ; T"}, "0 1 2 "},
        LinesCase{"begin again left by exit", {": T 0 BEGIN 1+ DUP 4 = IF . EXIT THEN AGAIN ; T"}, "4 "},
        LinesCase{"do loop runs limit minus start times", {": T 10 0 DO I . LOOP ; T"}, "0 1 2 3 4 5 6 7 8 9 "},
        LinesCase{"do with equal limit and start wraps", {": T 5 5 DO I 7 = IF LEAVE THEN I . LOOP ; T"}, "5 6 "},
        LinesCase{"question do skips equal limit and start", {": T 5 5 ?DO I . LOOP 1 . ; T"}, "1 "},
        LinesCase{"plus loop by two", {": T 10 0 DO I . 2 +LOOP ; T"}, "0 2 4 6 8 "},
        LinesCase{"a loop counting down passes its limit",
                  {": T 0 2 DO I . I -2 = IF LEAVE THEN -1 +LOOP ; T"},
                  "2 1 0 -1 -2 "},
        LinesCase{"leave leaves only the innermost loop",
                  {": T 3 0 DO 3 0 DO I J + . I 1 = IF LEAVE THEN LOOP LOOP ; T"},
                  "0 1 1 2 2 3 "},
        LinesCase{"i and j", {": T 2 0 DO 2 0 DO J 10 * I + . LOOP LOOP ; T"}, "0 1 10 11 "},
        LinesCase{"i outside a loop", {"I"}, "\nReturn stack underflow.\nWalkback:\n   I\n"},
        LinesCase{"literal", {": T [ 6 7 * ] LITERAL . ; T"}, "42 "},
        LinesCase{"real and string literals compile", {": T 1.5 F. \"text\" TYPE ; T T"}, "1.5 text1.5 text"},
        LinesCase{
            "tick and execute", {"5 ' DUP EXECUTE .S", ": T ['] DROP EXECUTE ; T .S"}, "Stack: 0 5 5 Stack: 0 5 "},
        LinesCase{"tick at the end of a line takes the next line's word", {"'", "DUP ' DUP = ."}, "-1 "},
        LinesCase{"tick of an undefined word goes on", {"' NOPE 5 ."}, " 'NOPE' undefined 5 "},
        LinesCase{"a runaway string read by tick stops the running word",
                  {": T ' 1 . ;", "T \"abc", "2 ."},
                  "\nRunaway string: abc\n2 "},
        LinesCase{"tick of a number aborts", {"7 ' 5", ".S"}, "\nWord not specified when expected.\nStack: Empty."},
        LinesCase{"tick inside a definition reads the running line",
                  {": T ' ; T DUP ' DUP = .", "T"},
                  "-1 \nWord requested by ` not on same input line.\n"},
        LinesCase{"compile next even if immediate",
                  {": MYIF [COMPILE] IF ; IMMEDIATE", ": T MYIF 1 ELSE 2 THEN . ; -1 T 0 T"},
                  "1 2 "},
        LinesCase{
            "compile lays down the next cell", {": MYDUP COMPILE DUP ; IMMEDIATE : T MYDUP ; 5 T .S"}, "Stack: 0 5 5 "},
        LinesCase{"marks and resolves build control structures",
                  {": MYBEGIN <MARK ; IMMEDIATE : MYUNTIL COMPILE ?BRANCH <RESOLVE ; IMMEDIATE",
                   ": MYIF COMPILE ?BRANCH >MARK ; IMMEDIATE : MYTHEN >RESOLVE ; IMMEDIATE",
                   ": T 0 MYBEGIN 1+ DUP 3 = MYUNTIL . ; T : U MYIF 7 . MYTHEN 8 . ; -1 U 0 U"},
                  "3 7 8 8 "},
        LinesCase{"marks while interpreting", {"<MARK"}, "\nCompiler word outside definition.\nWalkback:\n   <MARK\n"},
        LinesCase{"then without if finds the image cell", {": T THEN ;"}, "\nBad pointer.\nWalkback:\n   THEN\n"},
        LinesCase{
            "then without if on an empty stack", {"CLEAR", ": T THEN ;"}, "\nStack underflow.\nWalkback:\n   THEN\n"},
        LinesCase{"an undefined word inside a definition",
                  {": BAD 1 NOPE ;", "BAD ' BAD >BODY = ."},
                  " 'NOPE' undefined -1 "},
        LinesCase{"an error while compiling returns to interpreting",
                  {": BOOM DROP ; IMMEDIATE", "CLEAR : T BOOM ;", "STATE @ ."},
                  "\nStack underflow.\nWalkback:\n   DROP\n   BOOM\n0 "},
        LinesCase{"right bracket resumes compiling", {": T [ 2 3 + ] LITERAL ; T ."}, "5 "},
        LinesCase{"find", {"\"dup\" FIND . ' DUP = . \"IF\" FIND . DROP \"nothing\" FIND . TYPE"}, "-1 -1 1 0 nothing"},
        LinesCase{"entry fields",
                  {"CREATE X ' X >BODY HERE = . ' X >NAME NAME> ' X = . ' X >BODY BODY> ' X = .",
                   "' X >NAME N>LINK L>NAME LINK> ' X >NAME = . CLEAR >LINK .S"},
                  "-1 -1 -1 -1 Stack: Empty."},
        LinesCase{"name to string",
                  {"CREATE ABC 20 STRING B ' ABC >NAME B NAME>S! B TYPE", "' DUP >NAME B NAME>S!"},
                  "ABC\nBad pointer.\nWalkback:\n   NAME>S!\n"},
        LinesCase{"rename a word",
                  {": OLD 1 ; \"NEW\" ' OLD >NAME S>NAME! NEW . OLD", "\"lower\" ' NEW >NAME S>NAME! lower"},
                  "1  'OLD' undefined  'LOWER' undefined "},
        LinesCase{"renaming a built-in word is refused",
                  {"\"X\" ' DUP >NAME S>NAME!"},
                  "\nBad pointer.\nWalkback:\n   S>NAME!\n"},
        LinesCase{"variables and constants made inside a definition are named by the input",
                  {": DEF CREATE , DOES> @ ; 5 DEF FIVE FIVE . 6 DEF SIX SIX FIVE + ."},
                  "5 11 "},
        LinesCase{
            "does with several words", {": COUNTER CREATE 0 , DOES> DUP @ 1+ DUP ROT ! ; COUNTER C C C C ."}, "3 "},
        LinesCase{
            "does outside a definition", {"CREATE X", "DOES>"}, "\nReturn stack underflow.\nWalkback:\n   DOES>\n"},
        LinesCase{"immediate", {": NOW 9 . ; IMMEDIATE : T NOW ; T"}, "9 "},
        LinesCase{"semicolon outside a definition", {";"}, "\nCompiler word outside definition.\nWalkback:\n   ;\n"}),
    caseName);

// Most errors print the message, a walkback from the failing word outward, and empty the stack.
// Turning WALKBACK off drops only the walkback. An undefined word keeps the stack and stops the
// line, so 6 is never pushed. ABORT" prints its text with no leading newline. ABORT and QUIT both
// leave the running word without a message, and the rest of the line still runs. ABORT empties the
// stack, while QUIT keeps 5 1. EXECUTE, @ and ! refuse any number that is not a valid entry or
// address. A link pointing at itself still lets the search end with "undefined".
INSTANTIATE_TEST_SUITE_P(
    Errors, Interpreter,
    ::testing::Values(
        LinesCase{"walkback lists the nested words innermost first",
                  {": G DROP ;", ": F G ;", "CLEAR F"},
                  "\nStack underflow.\nWalkback:\n   DROP\n   G\n   F\n"},
        LinesCase{"walkback off keeps the message", {"0 WALKBACK", ": G DROP ; CLEAR G"}, "\nStack underflow.\n"},
        LinesCase{"an undefined word keeps the stack", {"5 FOO 6", ".S"}, " 'FOO' undefined Stack: 0 5 "},
        LinesCase{"compiler word outside a definition",
                  {"5 IF", ".S"},
                  "\nCompiler word outside definition.\nWalkback:\n   IF\nStack: Empty."},
        LinesCase{"the line stops at the failing token", {"1 . 1 0 / 2 ."}, "1 \nDivide by zero.\nWalkback:\n   /\n"},
        LinesCase{"abort quote prints, walks back and aborts",
                  {": T 1 2 ABORT\" \"failed\" 3 ; T 4", ".S"},
                  "failedWalkback:\n   ABORT\"\n   T\nStack: 4 "},
        LinesCase{"abort and quit", {": T 1 ABORT 2 ; 5 T .S", ": U 1 QUIT 2 ; 5 U .S"}, "Stack: Empty.Stack: 5 1 "},
        LinesCase{"execute of a number that is no entry",
                  {"5 EXECUTE", "HERE EXECUTE", "' DUP 1+ EXECUTE"},
                  "\nBad pointer.\nWalkback:\n   EXECUTE\n\nBad pointer.\nWalkback:\n   EXECUTE\n"
                  "\nBad pointer.\nWalkback:\n   EXECUTE\n"},
        LinesCase{"fetch and store outside the interpreter",
                  {"5 @", "-1 @", "1 ' DUP !", "1 -16 !"},
                  "\nBad pointer.\nWalkback:\n   @\n\nBad pointer.\nWalkback:\n   @\n"
                  "\nBad pointer.\nWalkback:\n   !\n\nBad pointer.\nWalkback:\n   !\n"},
        LinesCase{"a return address a script forged",
                  {": X R> DROP 123456 >R ; : Y X ; Y"},
                  "\nBad pointer.\nWalkback:\n   EXIT\n   Y\n"},
        LinesCase{"a code field a script overwrote", {": A ; 99999 ' A 8 + ! A"}, "\nBad pointer.\nWalkback:\n   A\n"},
        LinesCase{"a link a script pointed at itself", {": A ; ' A ' A ! NOPE"}, " 'NOPE' undefined "}),
    caseName);

// Code that has run once is run from a form of its own; patching it, jumping into it and
// failing inside it must still behave as its cells say. Offsets count cells from >BODY.
INSTANTIATE_TEST_SUITE_P(
    CodeThatRan, Interpreter,
    ::testing::Values(
        LinesCase{"a literal, an operation and a byte patched after the word ran",
                  {": T 5 3 - . ; T", "7 ' T >BODY 12 + ! T", "' + ' T >BODY 16 + ! T", "1 ' T >BODY 12 + C! T"},
                  "2 -2 12 6 "},
        LinesCase{"a loop patching the literal it runs next",
                  {"VARIABLE QA : Q 3 0 DO I 10 * QA @ ! 1 . LOOP ;", "' Q >BODY 56 + QA ! Q"},
                  "0 10 20 "},
        LinesCase{"a string copied over code",
                  {": T 1 . ; T", "\"xy\" ' T >BODY STRCPY T"},
                  "1 \nBad pointer.\nWalkback:\n   ?\n   T\n"},
        LinesCase{"words forgotten and others compiled in their place",
                  {": A 1 . ; : B A ; B", "FORGET A", ": C 2 . ; : D C ; D"},
                  "1 2 "},
        LinesCase{"a constant and a code field changed after use",
                  {"5 CONSTANT K : KK K . ; KK", "9 ' K >BODY ! KK", ": A 1 ; : B A . ; B", "99999 ' A 8 + ! B"},
                  "5 9 1 \nBad pointer.\nWalkback:\n   A\n   B\n"},
        LinesCase{"a return address forged into a word that ran",
                  {": S 1 . 2 . 3 . ; S", ": GO ['] S >BODY 12 + >R ; GO"},
                  "1 2 3 2 3 "},
        LinesCase{"a return address onto the second word of a pair",
                  {": M 5 3 - . ; M", ": GO ['] M >BODY 16 + >R ; 2 10 GO"},
                  "2 -8 "},
        LinesCase{"a return address onto the operand of a pair",
                  {": M 5 3 - . ; M", ": GO ['] M >BODY 12 + >R ; GO"},
                  "2 \nBad pointer.\nWalkback:\n   EXIT\n"},
        LinesCase{"a literal and an addition failing after they ran",
                  {": U 5 + ; : V U ;", "1 V .", "CLEAR V"},
                  "6 \nStack underflow.\nWalkback:\n   +\n   U\n   V\n"},
        LinesCase{"i and j failing after they ran in two loops",
                  {": W I J ;", ": X 1 0 DO 1 0 DO W 2DROP LOOP LOOP ; X", "W", ": Y 1 0 DO W LOOP ; Y"},
                  "\nReturn stack underflow.\nWalkback:\n   I\n   W\n"
                  "\nReturn stack underflow.\nWalkback:\n   J\n   W\n   Y\n"},
        LinesCase{"a branch offset patched after the word ran",
                  {": T 0 IF 1 . THEN 2 . ; T", "1 ' T >BODY 12 + ! T"},
                  "2 1 2 "},
        LinesCase{"tests and branches failing after they ran",
                  {": T DUP 2 < IF 1 ELSE 2 THEN . ; 5 T 1 T", "CLEAR T", ": U 2 < IF 1 THEN ; 5 U", "CLEAR U",
                   ": Z 0= IF 1 THEN ; 1 Z", "CLEAR Z"},
                  "2 1 \nStack underflow.\nWalkback:\n   DUP\n   T\n\nStack underflow.\nWalkback:\n   <\n   U\n"
                  "\nStack underflow.\nWalkback:\n   0=\n   Z\n"},
        LinesCase{"variables with a memory word failing after they ran",
                  {"VARIABLE V : T V @ . 3 V ! V @ . ; T", "5 ' V 8 + ! T", "2VARIABLE W : U W 2! ; 1 2 U", "CLEAR U",
                   "VARIABLE X : P X +! ; 1 P", "CLEAR P"},
                  "0 3 \nStack underflow.\nWalkback:\n   V\n   T\n\nStack underflow.\nWalkback:\n   2!\n   U\n"
                  "\nStack underflow.\nWalkback:\n   +!\n   P\n"},
        LinesCase{"pairs of words failing after they ran",
                  {": T F/ F+ F. ; 1.0e0 1.0e0 2.0e0 T", "1.0e0 1.0e0 0.0e0 T", ": U F* F- F. ; 1.0e0 1.0e0 2.0e0 U",
                   "CLEAR 1.0e0 2.0e0 U", ": O OVER - . ; 1 5 O", "CLEAR 1 O", ": Q I + ;", "5 Q"},
                  "1.5 \nDivide by zero.\nWalkback:\n   F/\n   T\n-1 \nStack underflow.\nWalkback:\n   F-\n   U\n"
                  "4 \nStack underflow.\nWalkback:\n   OVER\n   O\n\nReturn stack underflow.\nWalkback:\n   I\n   Q\n"},
        LinesCase{"trace of a word that ran untraced",
                  {": M 5 3 - . ; M", "1 TRACE M 0 TRACE"},
                  "2 \nTrace: M \nTrace: (LIT) 5 \nTrace: (LIT) 3 \nTrace: - \nTrace: . 2 \nTrace: EXIT "
                  "\nTrace: TRACE "}),
    caseName);

TEST(Trace, PrintsOneLinePerExecutedWord)
{
    Session s;
    // -1 TRACE turns tracing on. Each executed word then prints one "Trace:" line: literals show
    // their value, and printing words show the value they print. EXIT ends T, and TRACE itself is
    // the last line traced.
    EXPECT_EQ(s.run({": T 5 . 1.5 F. \"s\" DROP ;", "-1 TRACE T 0 TRACE"}),
              "\nTrace: T \nTrace: (LIT) 5 \nTrace: . 5 \nTrace: (FLIT) 1.5 \nTrace: F. 1.5 "
              "\nTrace: (STRLIT) \"s\" \nTrace: DROP \nTrace: EXIT \nTrace: TRACE ");
}

TEST(ReturnStack, DeepRecursionOverflowsWithAWalkbackOfEveryLevel)
{
    // A return stack of 3 lets R nest three times; the fourth call overflows. The walkback names
    // all four levels, and the data stack, image cell included, is emptied.
    Session s({"\\ *RSTACK 3"});
    EXPECT_EQ(s.line(": R R ; R"), kReturnStackOverflow);
    EXPECT_EQ(s.console.text(), "\nReturn stack overflow.\nWalkback:\n   R\n   R\n   R\n   R\n");
    EXPECT_EQ(s.depth(), 0);
}

TEST(ReturnStack, WalkbackCannotOutgrowTheReturnStack)
{
    // Each level drops its own return address, so the return stack stays shallow while the
    // walkback would grow without end.
    Session s({"\\ *RSTACK 8"});
    // R> DROP discards W's return address on every level, so the return stack never grows. The
    // walkback must still be capped, and rfind with position 0 only checks how the text starts.
    EXPECT_EQ(s.line(": W R> DROP W ; W"), kReturnStackOverflow);
    EXPECT_EQ(s.console.text().rfind("\nReturn stack overflow.\nWalkback:\n   W\n", 0), 0u);
}

TEST(Errors, ResultCodesOfTheErrorTable)
{
    struct Row {
        std::vector<std::string> directives;
        const char* line;
        int code;
    } rows[] = {
        {{"\\ *STACK 2"}, "1 2", kStackOverflow},
        {{}, "CLEAR DROP", kStackUnderflow},
        {{"\\ *RSTACK 1"}, ": A ; : B A ; B", kReturnStackOverflow},
        {{}, "R@", kReturnStackUnderflow},
        {{"\\ *HEAP 10"}, "CREATE X 100 ALLOT", kHeapOverflow},
        {{"\\ *HEAP 10"}, ": LONG 1 2 3 4 5 6 7 8 9 ;", kHeapOverflow},
        {{}, "3 TYPE", kBadPointer},
        {{}, "NOPE", kUndefinedWord},
        {{}, "FORGET DUP", kForgetProtected},
        {{}, "IF", kCompilerWordOutside},
        {{}, "\"abc", kRunawayString},
        {{}, "\"x\" 1 \"%d%d\" ROT STRFORM", kBadFormat},
        {{}, "1 0 /", kDivideByZero},
    };
    for (const Row& row : rows) {
        // Each row needs its own Session so that its directives take effect before the "0" line.
        Session s(row.directives);
        EXPECT_EQ(s.line(row.line), row.code) << row.line;
    }
}

TEST(Dictionary, RedefinitionWarnsAndHidesTheOlderWord)
{
    Session s;
    // Redefining DUP warns but succeeds, and the new word hides the built-in one.
    EXPECT_EQ(s.run({": dup 1 ;", "dup ."}), "\nDUP isn't unique.1 ");
    EXPECT_EQ(s.line("FORGET DUP"), 0);
    // run returns the whole console, so the earlier output is still present. After FORGET the
    // built-in DUP is back, duplicating 5.
    EXPECT_EQ(s.run({"5 dup .S"}), "\nDUP isn't unique.1 Stack: 0 5 5 ");
}

TEST(Dictionary, ForgetRemovesTheWordAndEverythingNewer)
{
    Session s;
    // FORGET A drops A and the newer B and returns HERE to where it stood before A, so "=" prints
    // −1.
    EXPECT_EQ(s.line("HERE : A 1 ; : B 2 ; FORGET A HERE = ."), 0);
    // take returns the text and empties the console, so the next check sees only the two new
    // messages.
    EXPECT_EQ(s.console.take(), "-1 ");
    EXPECT_EQ(s.line("B"), kUndefinedWord);
    EXPECT_EQ(s.line("A"), kUndefinedWord);
    EXPECT_EQ(s.console.take(), " 'B' undefined  'A' undefined ");
}

TEST(Dictionary, ForgetReclaimsTheCellInFrontOfADoesWord)
{
    Session s;
    EXPECT_EQ(s.line(": DEF CREATE , DOES> @ ;"), 0);
    // The cell that "," laid down inside FIVE's body is reclaimed too, so HERE returns to its
    // value from before "5 DEF FIVE".
    EXPECT_EQ(s.line("HERE 5 DEF FIVE FORGET FIVE HERE = ."), 0);
    EXPECT_EQ(s.console.text(), "-1 ");
}

TEST(Dictionary, ForgetProtectsTheBuiltInWords)
{
    Session s;
    Addr head = s.st.head;
    EXPECT_EQ(s.line("FORGET DUP"), kForgetProtected);
    EXPECT_EQ(s.line("FORGET NOPE"), kUndefinedWord);
    // FORGET at the end of a line takes its name from the next line. The following line "A" is
    // therefore consumed as the name, and head goes back to its earlier value.
    EXPECT_EQ(s.line(": A ; FORGET"), 0);
    EXPECT_EQ(s.line("A"), 0);  // the name arrives on the next line
    EXPECT_EQ(s.st.head, head);
    EXPECT_EQ(s.console.text(), "\nForget protected.\n 'NOPE' undefined ");
    EXPECT_EQ(s.depth(), 1);  // neither message empties the stack
}

TEST(Dictionary, TemporaryStringsReuseTheRing)
{
    Session s;
    // Eleven literals on top of the image cell. 10 PICK reaches the first, "a", whose slot is the
    // same as the eleventh's, so the ring holds 10 strings. After "=" pops two cells, 9 PICK again
    // reaches that first slot, which now reads "k".
    EXPECT_EQ(s.line("\"a\" \"b\" \"c\" \"d\" \"e\" \"f\" \"g\" \"h\" \"i\" \"j\" \"k\" 10 PICK = . 9 PICK TYPE"), 0);
    EXPECT_EQ(s.console.text(), "-1 k");
}

TEST(SizeDirectives, SetTheSizesBeforeTheFirstOrdinaryLine)
{
    InterpState st;
    EXPECT_EQ(evaluateLine(st, "\\ *stack 2000"), 0);
    EXPECT_EQ(evaluateLine(st, "\\ *TEMPSTRL 264"), 0);
    EXPECT_EQ(evaluateLine(st, "\\ *HEAP 0x100"), 0);
    EXPECT_EQ(evaluateLine(st, "\\ *TEMPSTRN 010"), 0);
    // Directives only record sizes; nothing is built until the first ordinary line.
    EXPECT_FALSE(st.initialised);
    EXPECT_EQ(evaluateLine(st, "0"), 0);
    EXPECT_EQ(st.sizes.stack, 2000);
    EXPECT_EQ(st.stackLimit - st.stackBottom, 2000);
    // TEMPSTRL becomes the given length plus one, raised to a multiple of four: 264 + 1 = 265
    // rounds to 268. HEAP 0x100 is read as 256 and TEMPSTRN 010 as octal 8, so the ring has 8
    // slots, 268 bytes apart.
    EXPECT_EQ(st.sizes.tempStrL, 268);
    EXPECT_EQ(st.sizes.heap, 256);
    EXPECT_EQ(st.tempStrings.size(), 8u);
    EXPECT_EQ(st.tempStrings[1] - st.tempStrings[0], 268u);
    // Later the same line is a comment.
    EXPECT_EQ(evaluateLine(st, "\\ *STACK 10"), 0);
    EXPECT_EQ(st.sizes.stack, 2000);
}

TEST(SizeDirectives, TempStrLIsRaisedToTheNextMultipleOfFour)
{
    // The pairs bear out the rule length + 1 rounded up to four: 260 gives 264, 263 gives 264, 264
    // gives 268 and 1 gives 4.
    for (auto [given, raised] : {std::pair{260, 264}, {261, 264}, {263, 264}, {264, 268}, {1, 4}}) {
        InterpState st;
        evaluateLine(st, "\\ *TEMPSTRL " + std::to_string(given));
        evaluateLine(st, "0");
        EXPECT_EQ(st.sizes.tempStrL, raised) << given;
    }
}

TEST(SizeDirectives, AShortRingCutsStringsToFit)
{
    // 6 + 1 = 7 rounds up to 8, so each temporary string holds 7 characters and "abcdefghij"
    // becomes "abcdefg".
    Session s({"\\ *TEMPSTRL 6"});  // raised to 8
    EXPECT_EQ(s.run({"\"abcdefghij\" \"second\" SWAP TYPE TYPE"}), "abcdefgsecond");
}

TEST(SizeDirectives, ALineNamingNoSettingInitialisesAndIsAComment)
{
    InterpState st;
    // A directive that names no known setting still counts as the first ordinary line, so
    // initialisation happens at once and the stack starts empty.
    EXPECT_EQ(evaluateLine(st, "\\ *COLOUR 5"), 0);
    EXPECT_TRUE(st.initialised);
    EXPECT_EQ(st.stackPointer, st.stackBottom);
}

TEST(Strings, LengthLimits)
{
    Session s;
    std::string s259(259, 'a'), s260(260, 'a');
    // 259 characters is the longest string literal.
    EXPECT_EQ(s.line("\"" + s259 + "\" STRLEN ."), 0);
    EXPECT_EQ(s.console.take(), "259 ");
    // A 260-character literal is treated as runaway.
    EXPECT_EQ(s.line("\"" + s260 + "\""), kRunawayString);
    // The message is cut to 259 characters by consolePrint.
    EXPECT_EQ(s.console.take(), ("\nRunaway string: " + s259 + "\n").substr(0, 259));
    // A 300-letter word is uppercased and reported undefined; that message is also cut to 259.
    EXPECT_EQ(s.line(std::string(300, 'w')), kUndefinedWord);
    EXPECT_EQ(s.console.take(), (" '" + std::string(259, 'W') + "' undefined ").substr(0, 259));
}

TEST(Evaluate, PushesTheResultAndRollsBackAFailure)
{
    Session s;
    // EVALUATE leaves its text's results and then pushes a result code, 0 on success.
    EXPECT_EQ(s.line("\"1 2 +\" EVALUATE . ."), 0);
    EXPECT_EQ(s.console.take(), "0 3 ");
    // On failure it pushes the code (−7 here) and rolls back both the stack and the definition of
    // Z. The line as a whole still fails, later, on Z.
    EXPECT_EQ(s.line("9 \": Z 1 ; 1 NOPE\" EVALUATE . .S Z"), kUndefinedWord);
    EXPECT_EQ(s.console.take(), " 'NOPE' undefined -7 Stack: 0 9  'Z' undefined ");
    // An unclosed comment makes EVALUATE push −11 and drops the 1 its text pushed.
    EXPECT_EQ(s.line("CLEAR \"1 ( open\" EVALUATE . .S"), 0);
    EXPECT_EQ(s.console.take(), "-11 Stack: Empty.");
    // Inside a definition the word goes on after EVALUATE, pushing 100 above the code 0 and the
    // result 12.
    EXPECT_EQ(s.line(": E EVALUATE 100 ; \"3 4 *\" E . . ."), 0);
    EXPECT_EQ(s.console.take(), "100 0 12 ");
}

TEST(Evaluate, ATextThatEvaluatesItselfStopsAtTheNestingLimit)
{
    Session s;
    // Each EVALUATE nests one level deeper until the return stack overflows. The outer EVALUATE
    // catches the failure, so the line itself returns 0 and the overflow is printed once.
    EXPECT_EQ(s.line("\"DUP EVALUATE\" DUP EVALUATE"), 0);
    const std::string& out = s.console.text();
    EXPECT_NE(out.find("\nReturn stack overflow.\n"), std::string::npos);
    EXPECT_EQ(out.find("overflow", out.find("overflow") + 1), std::string::npos);
}

TEST(LoadScript, EvaluatesEveryLineAndRollsBackAtTheFirstFailure)
{
    Session s;
    // Lines may end in "\r\n", "\r", "\n" or "\n\r", and each ending counts as one line break.
    std::istringstream good(": A 1 ;\r\n: B\rA 2 + ;\n\rB .");
    EXPECT_EQ(loadScriptStream(s.st, good), 0);
    EXPECT_EQ(s.st.loadErrorLine, 0);
    EXPECT_EQ(s.console.take(), "3 ");

    Addr here = s.st.here;
    std::istringstream bad(": C 3 ;\n5 6\nNOPE\n: D ;\n");
    EXPECT_EQ(loadScriptStream(s.st, bad), kUndefinedWord);
    EXPECT_EQ(s.st.loadErrorLine, 3);
    EXPECT_EQ(s.st.here, here);
    EXPECT_EQ(s.line("C"), kUndefinedWord);
    EXPECT_EQ(s.depth(), 1);
    EXPECT_EQ(s.line("B ."), 0);  // what an earlier load defined stays
}

TEST(LoadScript, LinesAreCutAt131Characters)
{
    Session s;
    // 128 spaces plus "1 ." make exactly 131 characters, so " 2 ." is cut off and the next line "3
    // ." still runs.
    std::istringstream in(std::string(128, ' ') + "1 . 2 .\n3 .");
    EXPECT_EQ(loadScriptStream(s.st, in), 0);
    EXPECT_EQ(s.console.text(), "1 3 ");
}

TEST(LoadScript, AnUnclosedCommentRollsBack)
{
    Session s;
    std::istringstream in(": A ;\n( never closed\n");
    // An open comment at the end of the file fails the load, clears inComment and rolls back the
    // definition of A.
    EXPECT_EQ(loadScriptStream(s.st, in), kRunawayComment);
    EXPECT_EQ(s.console.take(), "\nRunaway `(' comment.\n");
    EXPECT_FALSE(s.st.inComment);
    EXPECT_EQ(s.line("A"), kUndefinedWord);
}

}  // namespace
}  // namespace tarkel::test
