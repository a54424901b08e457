\ Nested counted loops: DO LOOP with I and J and a little arithmetic per turn.
: loops ( -- sum ) 0 16000 0 do 16000 0 do i j xor + 16777215 and loop loop ;
loops . cr
