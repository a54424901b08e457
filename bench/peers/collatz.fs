\ Collatz-style integer loop: BEGIN WHILE REPEAT with IF ELSE and short arithmetic per step.
\ Starting values below 100000 never pass 2^31 on the way, so 32-bit cells give the same counts.
: steps ( n -- steps ) 0 swap begin dup 1 <> while dup 1 and if 3 * 1+ else 2/ then swap 1+ swap repeat drop ;
: collatz ( reps -- sum ) 0 swap 0 do 100000 1 do i steps + loop loop 16777215 and ;
4 collatz . cr
