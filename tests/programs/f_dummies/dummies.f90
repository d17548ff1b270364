! Dummy arguments whose shape and length come from the caller, and an array allocated when the program runs.
subroutine total(items, label, n)
  integer :: items(:)
  character(len=*) :: label
  integer :: n
  n = size(items) + len(label)
end subroutine total

subroutine grow(k)
  integer, allocatable :: a(:)
  integer :: k
  k = 0
  allocate(a(4))
  a = (/ 1, 2, 3, 4 /)
  k = sum(a)
  deallocate(a)
end subroutine grow

subroutine dummies() bind(c)
  interface
     subroutine total(items, label, n)
       integer :: items(:)
       character(len=*) :: label
       integer :: n
     end subroutine total
     subroutine grow(k)
       integer :: k
     end subroutine grow
  end interface
  integer :: list(3)
  integer :: n
  list = (/ 4, 5, 6 /)
  call total(list, 'tag', n)
  call total(list(2:3), 'longer', n)
  call total(list(1:3:2), 'odd', n)
  call grow(n)
end subroutine dummies
