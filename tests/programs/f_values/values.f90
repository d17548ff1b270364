! Arrays in column-major order, a derived type, a logical and characters, handed to a subroutine.
module shapes
  type point
     integer :: x, y
  end type point
end module shapes

subroutine values() bind(c)
  use shapes
  integer :: matrix(2, 2), deep(2, 1, 1, 1, 1, 1, 1, 1)
  integer :: vector(2:5)
  logical :: flag
  type(point) :: spot
  character(len=5) :: word
  character :: letter
  real(kind=8) :: ratio
  matrix = reshape((/ 1, 2, 3, 4 /), (/ 2, 2 /))
  vector = (/ 10, 20, 30, 40 /)
  flag = .true.
  spot = point(3, -4)
  word = 'hello'
  letter = 'A'
  ratio = 2.5d0; deep = 7
  call show(matrix, vector, flag, spot, word)
end subroutine values

subroutine show(matrix, vector, flag, spot, word)
  use shapes
  integer :: matrix(2, 2), vector(2:5)
  logical :: flag
  type(point) :: spot
  character(len=5) :: word
  flag = .not. flag
end subroutine show
