// The core word set: each table row types its lines into a fresh console (after "0") and
// compares the whole console output.
#include <gtest/gtest.h>

#include "interp_fixture.h"

namespace tarkel::test {
namespace {

// Every row of the suites below runs through expectOutput on a fresh Session, whose console
// already holds the effect of "0". The expected text is the whole console, including error
// messages and walkbacks.
class CoreWords : public ::testing::TestWithParam<LinesCase> {};
TEST_P(CoreWords, PrintExactly) { expectOutput(GetParam()); }

// Division truncates toward zero and the remainder takes the dividend's sign: 7 = (−3)·(−2) + 1,
// so 7 −2 MOD is 1. /MOD leaves the quotient on top, so the first "." prints −3. 2/ also truncates
// (−3 gives −1). All arithmetic wraps modulo 2^32: 65536·65536 = 2^32 prints 0. SHIFT shifts left
// for a positive distance and right, logically, for a negative one, so −1 −1 SHIFT gives
// 2147483647. The distance is taken modulo 32, so 33 acts as 1. Comparisons give −1 for true. A
// division by zero empties the stack.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, CoreWords,
    ::testing::Values(
        LinesCase{"mod takes the sign of the dividend", {"7 -2 MOD . -7 2 MOD ."}, "1 -1 "},
        LinesCase{"division truncates toward zero", {"-7 2 / . 7 2 / ."}, "-3 3 "},
        LinesCase{"slash mod leaves the quotient on top", {"-7 2 /MOD . ."}, "-3 -1 "},
        LinesCase{"two slash truncates toward zero", {"-3 2/ . 7 2/ ."}, "-1 3 "},
        LinesCase{"most negative by minus one wraps",
                  {"-2147483648 -1 / . -2147483648 -1 MOD .", "-2147483648 -1 /MOD . ."},
                  "-2147483648 0 -2147483648 0 "},
        LinesCase{"arithmetic wraps modulo 2^32",
                  {"2147483647 1 + . 65536 65536 * . -2147483648 1 - ."},
                  "-2147483648 0 2147483647 "},
        LinesCase{"abs of the most negative stays",
                  {"-2147483648 ABS . -5 ABS . -2147483648 NEGATE ."},
                  "-2147483648 5 -2147483648 "},
        LinesCase{"min and max are signed", {"3 5 MIN . 3 5 MAX . -1 1 MIN . -1 1 MAX ."}, "3 5 -1 1 "},
        LinesCase{"comparisons give -1 or 0",
                  {"1 2 < . 2 1 < . -1 1 > . 3 3 >= . 3 3 <= . 3 4 = . 3 4 <> ."},
                  "-1 0 0 -1 -1 0 -1 "},
        LinesCase{"bitwise words", {"12 10 AND . 12 10 OR . 12 10 XOR . 0 NOT . 5 NOT ."}, "8 14 6 -1 -6 "},
        LinesCase{"shift left, logical right, distance modulo 32",
                  {"1 -1 SHIFT . -1 -1 SHIFT . 1 4 SHIFT . 1 33 SHIFT . -2147483648 -2147483648 SHIFT ."},
                  "0 2147483647 16 2 -2147483648 "},
        LinesCase{"short forms", {"5 1+ . 5 2+ . 5 1- . 5 2- . 5 2* . -1 2* ."}, "6 7 4 3 10 -2 "},
        LinesCase{"zero comparisons", {"0 0= . 5 0= . 5 0<> . -5 0> . -5 0< . 0 0> ."}, "-1 0 -1 0 -1 0 "},
        LinesCase{"division by zero is an error that empties the stack",
                  {"5 1 0 /", ".S"},
                  "\nDivide by zero.\nWalkback:\n   /\nStack: Empty."},
        LinesCase{"mod and slash mod by zero",
                  {"1 0 MOD", "1 0 /MOD"},
                  "\nDivide by zero.\nWalkback:\n   MOD\n\nDivide by zero.\nWalkback:\n   /MOD\n"}),
    caseName);

// The session's "0" leaves one cell, called the image cell, at the bottom, so DEPTH starts at 1
// and .S begins with 0. After "DROP 77" the stack is [77]. "1 PICK" then wants a second cell below
// its index and underflows, which empties the stack. ROLL moves the u-th cell to the top: 1 2 3 2
// ROLL turns 0 1 2 3 into 0 2 3 1. FILL leaves 999 cells; "1 2" then pushes the 1000th and 1001st,
// and the 1001st overflows.
INSTANTIATE_TEST_SUITE_P(
    Stacks, CoreWords,
    ::testing::Values(
        LinesCase{"depth counts the image cell", {"DEPTH . DEPTH ."}, "1 1 "},
        LinesCase{"clear empties and never fails", {"CLEAR CLEAR .S"}, "Stack: Empty."},
        LinesCase{"dot s prints from the bottom", {"1 2 3 .S"}, "Stack: 0 1 2 3 "},
        LinesCase{"dup drop swap over", {"1 2 SWAP OVER DUP DROP .S"}, "Stack: 0 2 1 2 "},
        LinesCase{"rot and minus rot", {"1 2 3 ROT .S CLEAR 1 2 3 -ROT .S"}, "Stack: 0 2 3 1 Stack: 3 1 2 "},
        LinesCase{"zero pick duplicates the image cell", {"DROP 77", "0 PICK .S"}, "Stack: 77 77 "},
        LinesCase{"one pick needs three cells",
                  {"DROP 77", "1 PICK", ".S"},
                  "\nStack underflow.\nWalkback:\n   PICK\nStack: Empty."},
        LinesCase{"pick of a negative or huge index",
                  {"-1 PICK", "0 2147483647 PICK"},
                  "\nStack underflow.\nWalkback:\n   PICK\n\nStack underflow.\nWalkback:\n   PICK\n"},
        LinesCase{"roll moves the u-th cell up",
                  {"1 2 3 2 ROLL .S CLEAR 1 2 3 0 ROLL .S CLEAR 1 2 1 ROLL .S"},
                  "Stack: 0 2 3 1 Stack: 1 2 3 Stack: 2 1 "},
        LinesCase{"roll of a negative index", {"1 2 -1 ROLL"}, "\nStack underflow.\nWalkback:\n   ROLL\n"},
        LinesCase{"question dup", {"0 ?DUP .S CLEAR 5 ?DUP .S"}, "Stack: 0 0 Stack: 5 5 "},
        LinesCase{"return stack words", {"5 >R R@ R> + .", ": T 7 >R R@ R> * . ; T"}, "10 49 "},
        LinesCase{"r from on an empty return stack", {"R>"}, "\nReturn stack underflow.\nWalkback:\n   R>\n"},
        LinesCase{"to r tests the data stack", {"CLEAR >R"}, "\nStack underflow.\nWalkback:\n   >R\n"},
        LinesCase{"cell pairs",
                  {"CLEAR 1 2 3 4 2SWAP .S 2DROP 2DUP .S CLEAR 1 2 3 4 2OVER .S", "CLEAR 1 2 3 4 5 6 2ROT .S"},
                  "Stack: 3 4 1 2 Stack: 3 4 3 4 Stack: 1 2 3 4 1 2 Stack: 3 4 5 6 1 2 "},
        LinesCase{"stack overflow on the 1001st cell",
                  {": FILL 998 0 DO I LOOP ; FILL DEPTH .", "1 2"},
                  "999 \nStack overflow.\n"}),
    caseName);

// ALLOT works in whole cells: 5 ALLOT moves HERE by 8, and −5 ALLOT moves it back only 4. A huge
// negative ALLOT stops HERE 4 bytes past STATE's address. An ALLOT past the top fails before "="
// runs. C! keeps 300 − 256 = 44. A 5-byte STRING costs 20 bytes; a negative size costs 12 and
// leaves the body at HERE. So 8 of the 20 are the body, 5 rounded up to a cell.
INSTANTIATE_TEST_SUITE_P(
    Memory, CoreWords,
    ::testing::Values(
        LinesCase{"variable store and fetch", {"VARIABLE V V @ . 5 V ! V @ . 3 V +! V ?"}, "0 5 8 "},
        LinesCase{"two variable", {"2VARIABLE P P 2@ .S 1 2 P 2! P 2@ .S"}, "Stack: 0 0 0 Stack: 0 0 0 1 2 "},
        LinesCase{
            "constants", {"7 CONSTANT SEVEN SEVEN . 1 2 2CONSTANT TWO TWO . .", "1.5 2CONSTANT R R F."}, "7 2 1 1.5 "},
        LinesCase{"allot rounds up to cells",
                  {"HERE 5 ALLOT HERE SWAP - . HERE -5 ALLOT HERE - . HERE 0 ALLOT HERE - ."},
                  "8 4 0 "},
        LinesCase{"allot never goes below the heap", {"-2147483648 ALLOT HERE STATE - ."}, "4 "},
        LinesCase{
            "allot past the heap top", {"HERE 2147483647 ALLOT HERE = ."}, "\nHeap overflow.\nWalkback:\n   ALLOT\n"},
        LinesCase{"comma and c comma", {"CREATE T 7 , 65 C, 66 C, 0 C, T @ . T 4 + TYPE"}, "7 AB"},
        LinesCase{"c align raises here to a cell", {"HERE 1 C, C= HERE SWAP - . HERE C= HERE SWAP - ."}, "4 0 "},
        LinesCase{"c store keeps the low byte", {"HERE 300 OVER C! C@ ."}, "44 "},
        LinesCase{"state is zero while interpreting", {"STATE @ . : S2 STATE @ ; S2 ."}, "0 0 "},
        LinesCase{"string buffers round up to cells", {"HERE 5 STRING S HERE SWAP - ."}, "20 "},
        LinesCase{"a negative string size reserves no body", {"HERE -10 STRING S HERE SWAP - . S HERE = ."}, "12 -1 "}),
    caseName);

// Unknown escapes such as \q yield the letter alone. STRCMP compares bytes unsigned, so 200 sorts
// above 'a' (97). STRCHAR gives the address of the first match or 0; an empty pattern finds the
// terminator at offset 5. STRFORM accepts exactly one integer conversion. In the buffer case, 5
// STRING has an 8-byte body, so 123456789 is cut to "1234567" and K, made just after, still prints
// 7. STRINT reads a leading 0 as octal, so "-08" stops before the 8. It leaves the rest of the
// text, or the start when nothing was read.
INSTANTIATE_TEST_SUITE_P(
    Strings, CoreWords,
    ::testing::Values(
        LinesCase{"string literals keep their letters", {"\"Hello, World\" TYPE"}, "Hello, World"},
        LinesCase{"escapes", {"\"a\\tb\\\"c\\\\d\\qe\" TYPE"}, "a\tb\"c\\dqe"},
        LinesCase{"strcmp",
                  {"\"abc\" DUP STRCMP . \"a\" \"b\" STRCMP . \"b\" \"a\" STRCMP . \"ab\" \"a\" STRCMP ."},
                  "0 -1 1 1 "},
        LinesCase{"strcmp compares unsigned", {"20 STRING B 200 \"%c\" B STRFORM B \"a\" STRCMP ."}, "1 "},
        LinesCase{"compare is strcmp", {"\"x\" \"y\" COMPARE ."}, "-1 "},
        LinesCase{"strcpy and strcat",
                  {"20 STRING B \"ab\" B STRCPY \"cd\" B STRCAT \"e\" B S+ B TYPE B STRLEN .", "\"z\" B S! B TYPE"},
                  "abcde5 z"},
        LinesCase{"substr from index 2 to the end", {"20 STRING B \"abcdef\" 2 -1 B SUBSTR B TYPE"}, "cdef"},
        LinesCase{"substr counts and ends",
                  {"20 STRING B \"abcdef\" 1 3 B SUBSTR B TYPE",
                   "\"abc\" 5 2 B SUBSTR B STRLEN . \"abc\" 1 9 B SUBSTR B TYPE"},
                  "bcd0 bc"},
        LinesCase{"substr with a negative index",
                  {"20 STRING B \"abc\" -1 2 B SUBSTR"},
                  "\nBad pointer.\nWalkback:\n   SUBSTR\n"},
        LinesCase{
            "strchar",
            {"\"hello\" DUP \"l\" STRCHAR SWAP - . \"hello\" \"z\" STRCHAR .", "\"hello\" DUP \"\" STRCHAR SWAP - ."},
            "2 0 5 "},
        LinesCase{
            "strform formats one integer",
            {"20 STRING B 42 \"[%5d]\" B STRFORM B TYPE 255 \"%lx\" B STRFORM B TYPE", "-7 \"%+d%%\" B STRFORM B TYPE"},
            "[   42]ff-7%"},
        LinesCase{"fstrform formats one real",
                  {"20 STRING B 3.14159 \"%.2f\" B FSTRFORM B TYPE 1e3 \"%g\" B FSTRFORM B TYPE"},
                  "3.141000"},
        LinesCase{"a format that does not take one integer",
                  {"20 STRING B", "5 \"%d %d\" B STRFORM", "5 \"%s\" B STRFORM", "5 \"none\" B STRFORM",
                   "5 \"%f\" B STRFORM", "5 \"%n\" B STRFORM", "5 \"%*d\" B STRFORM", "5 \"%\" B STRFORM"},
                  "\nBad format.\nWalkback:\n   STRFORM\n\nBad format.\nWalkback:\n   STRFORM\n"
                  "\nBad format.\nWalkback:\n   STRFORM\n\nBad format.\nWalkback:\n   STRFORM\n"
                  "\nBad format.\nWalkback:\n   STRFORM\n\nBad format.\nWalkback:\n   STRFORM\n"
                  "\nBad format.\nWalkback:\n   STRFORM\n"},
        LinesCase{"a format that does not take one real",
                  {"20 STRING B", "1.5 \"%d\" B FSTRFORM", "1.5 \"%g%g\" B FSTRFORM"},
                  "\nBad format.\nWalkback:\n   FSTRFORM\n\nBad format.\nWalkback:\n   FSTRFORM\n"},
        LinesCase{"strform result cut to its buffer",
                  {"5 STRING S 7 CONSTANT K 123456789 \"%d\" S STRFORM S TYPE K ."},
                  "12345677 "},
        LinesCase{
            "strform into a temporary string stays in it", {"\"x\" 1 \"%0300d\" 2 PICK STRFORM STRLEN ."}, "259 "},
        LinesCase{"strint",
                  {"\"0x1Fzz\" STRINT . TYPE \" +42\" STRINT . DROP \"-010\" STRINT . DROP",
                   "\"abc\" DUP STRINT . = . \"-08\" STRINT . TYPE"},
                  "31 zz42 -8 0 -1 0 8"},
        LinesCase{"strreal",
                  {"\"2.5e1x\" STRREAL F. TYPE \"-.5\" STRREAL F. DROP \"x\" DUP STRREAL F. = ."},
                  "25 x-0.5 0 -1 "},
        LinesCase{"string words test their addresses",
                  {"5 STRLEN", "0 TYPE", "\"a\" 5 STRCPY"},
                  "\nBad pointer.\nWalkback:\n   STRLEN\n\nBad pointer.\nWalkback:\n   TYPE\n"
                  "\nBad pointer.\nWalkback:\n   STRCPY\n"}),
    caseName);

// A real takes two cells, so after CLEAR one real gives DEPTH 2 and 2DUP copies it whole. F+ with
// only one real underflows. F. prints six significant digits, as in 0.333333. The literals 08 and
// 09 print through F. as 8 and 9. FIX truncates toward zero and clamps values outside the 32-bit
// range to its two ends.
INSTANTIATE_TEST_SUITE_P(
    Reals, CoreWords,
    ::testing::Values(LinesCase{"real arithmetic",
                                {"1.5 2.25 F+ F. 1.5 2.25 F- F. 1.5 2.0 F* F. 1 FLOAT 3 FLOAT F/ F."},
                                "3.75 -0.75 3 0.333333 "},
                      LinesCase{"real literals", {"1e3 F. 08 F. -.5 F. 3. F. 09 F."}, "1000 8 -0.5 3 9 "},
                      LinesCase{"fix truncates toward zero", {"-2.7 FIX . 2.7 FIX ."}, "-2 2 "},
                      LinesCase{"fix saturates out of range", {"1e300 FIX . -1e300 FIX ."}, "2147483647 -2147483648 "},
                      LinesCase{"division by zero", {"1.0 0.0 F/"}, "\nDivide by zero.\nWalkback:\n   F/\n"},
                      LinesCase{"min max abs negate",
                                {"2.0 3.0 FMIN F. 2.0 3.0 FMAX F. -1.5 FABS F. 1.5 FNEGATE F."},
                                "2 3 1.5 -1.5 "},
                      LinesCase{"real comparisons",
                                {"1.0 2.0 F< . 1.0 2.0 F> . 1.0 1.0 F= . 1.0 1.0 F<> . 1.0 1.0 F>= . 2.0 1.0 F<= ."},
                                "-1 0 -1 0 -1 0 "},
                      LinesCase{"a real takes two cells", {"CLEAR 1.5 DEPTH . 2DUP F. F."}, "2 1.5 1.5 "},
                      LinesCase{"reals need four cells", {"CLEAR 1.5 F+"}, "\nStack underflow.\nWalkback:\n   F+\n"}),
    caseName);

// .( prints its string at once, even while compiling, so "now" appears before T runs. ." only
// compiles inside a definition. WORDS prints 20 names: the newest word A first, then the core
// words from the first table row onward.
INSTANTIATE_TEST_SUITE_P(
    Output, CoreWords,
    ::testing::Values(LinesCase{"dot s of an empty stack", {"CLEAR .S"}, "Stack: Empty."},
                      LinesCase{"cr", {"CR CR"}, "\n\n"},
                      LinesCase{"question tests its address", {"5 ?"}, "\nBad pointer.\nWalkback:\n   ?\n"},
                      LinesCase{"dot quote inside a definition", {": G .\" \"Hi there\" ; G G"}, "Hi thereHi there"},
                      LinesCase{"dot paren while interpreting", {".( \"hello\" 5 ."}, "hello5 "},
                      LinesCase{"dot paren while compiling prints at once", {": G .( \"now\" 1 ; G ."}, "now1 "},
                      LinesCase{"dot quote outside a definition",
                                {".\" \"x\""},
                                "\nCompiler word outside definition.\nWalkback:\n   .\"\n"},
                      LinesCase{
                          "words lists the twenty newest",
                          {": A ;", "WORDS"},
                          "\nA\n+\n-\n*\n/\nMOD\n/MOD\nMIN\nMAX\nNEGATE\nABS\n=\n<>\n>\n<\n>=\n<=\nAND\nOR\nXOR\n"}),
    caseName);

TEST(CoreWordTable, HoldsTheCoreWordsInTableOrder)
{
    // 167 core words; row 98 is (NEST) and the last is EVALUATE.
    ASSERT_EQ(coreWordCount(), 167);
    const PrimitiveRow* rows = coreWordTable();
    EXPECT_STREQ(rows[0].flaggedName, "0+");
    EXPECT_STREQ(rows[98].flaggedName, "0(NEST)");
    EXPECT_STREQ(rows[166].flaggedName, "0EVALUATE");
    std::string immediate;
    // The first character of flaggedName is a flag, '1' for an immediate word and '0' otherwise,
    // and the name follows it. So the loop collects the 19 immediate words in table order.
    for (int i = 0; i < coreWordCount(); ++i)
        if (rows[i].flaggedName[0] == '1')
            immediate += std::string(rows[i].flaggedName + 1) + " ";
    EXPECT_EQ(
        immediate,
        "IF ELSE THEN BEGIN UNTIL AGAIN WHILE REPEAT DO ?DO LOOP +LOOP ABORT\" ; [ ['] [COMPILE] LITERAL .\" .( ");
}

}  // namespace
}  // namespace tarkel::test
