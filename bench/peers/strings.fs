\ String building: format each number and append it to a buffer, which is emptied
\ whenever it passes 1000 characters; the checksum mixes the length and one character.
create sb-buf 1100 allot
variable sb-len
variable sb-ck
: sb-append ( addr u -- ) dup >r sb-buf sb-len @ + swap cmove r> sb-len +! ;
: sb-mix ( -- ) sb-len @ sb-buf 500 + c@ + sb-ck @ 31 * + 16777215 and sb-ck ! ;
: strb ( n -- sum )
  0 sb-ck ! 0 sb-len !
  0 do
    i 0 <# [char] , hold #s #> sb-append
    sb-len @ 1000 > if sb-mix 0 sb-len ! then
  loop sb-ck @ sb-len @ + ;
3000000 strb . cr
