\ Floating-point series: the sum of 1/k^2 for k below the limit, one real division per term.
: series ( n -- ) ( F: -- r ) 0.0e0 1 do i s>f fdup f* 1.0e0 fswap f/ f+ loop ;
80000000 series 1000000.0e0 f* f>s 16777215 and . cr
