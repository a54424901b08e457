\ Sieve of Eratosthenes over a byte array in the dictionary, repeated; prints the total count.
8190 constant sv-size
91 constant sv-root  \ first integer whose square exceeds sv-size
create sv-flags sv-size allot
: sieve ( -- primes )
  sv-size 0 do 1 sv-flags i + c! loop
  0 sv-size 2 do
    sv-flags i + c@ if
      1+ i sv-root < if sv-size i dup * do 0 sv-flags i + c! j +loop then
    then
  loop ;
: sieves ( reps -- total ) 0 swap 0 do sieve + loop ;
6000 sieves . cr
