\ Loop over reals: escape-time iteration on a grid of points, counting the bounded steps.
700 constant mb-grid
700.0e0 fconstant mb-gridf
100 constant mb-maxit
fvariable mb-x  fvariable mb-y  fvariable mb-zr  fvariable mb-zi
: mb-step ( -- ) \ z = z*z + c
  mb-zr f@ mb-zr f@ f* mb-zi f@ mb-zi f@ f* f- mb-x f@ f+
  2.0e0 mb-zr f@ f* mb-zi f@ f* mb-y f@ f+ mb-zi f! mb-zr f! ;
: mb-inside ( -- flag ) mb-zr f@ mb-zr f@ f* mb-zi f@ mb-zi f@ f* f+ 4.0e0 f< ;
: mandel ( -- count ) 0
  mb-grid 0 do mb-grid 0 do
    i s>f 3.0e0 f* mb-gridf f/ 2.0e0 f- mb-x f!
    j s>f 2.0e0 f* mb-gridf f/ 1.0e0 f- mb-y f!
    0.0e0 mb-zr f! 0.0e0 mb-zi f!
    mb-maxit 0 do mb-step mb-inside 0= if leave then 1+ loop
  loop loop ;
mandel . cr
