\ Recursive Fibonacci: colon calls, returns and a conditional per call.
: fib ( n -- fib ) dup 2 < if exit then dup 1- recurse swap 2 - recurse + ;
37 fib . cr
