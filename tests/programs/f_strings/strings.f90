! Arrays whose elements are character strings.
subroutine strings() bind(c)
  character(len=3) :: names(2)
  character(len=2) :: grid(2, 2)
  names(1) = 'abc'
  names(2) = 'xyz'
  grid = reshape((/ 'a1', 'b1', 'a2', 'b2' /), (/ 2, 2 /))
  names(1)(2:2) = grid(2, 2)(2:2)
end subroutine strings
