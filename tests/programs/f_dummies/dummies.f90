! Dummy arguments whose shape and length come from the caller.
subroutine total(items, label, n)
  integer :: items(:)
  character(len=*) :: label
  integer :: n
  n = size(items) + len(label)
end subroutine total

subroutine dummies() bind(c)
  interface
     subroutine total(items, label, n)
       integer :: items(:)
       character(len=*) :: label
       integer :: n
     end subroutine total
  end interface
  integer :: list(3)
  integer :: n
  list = (/ 4, 5, 6 /)
  call total(list, 'tag', n)
  call total(list(2:3), 'longer', n)
  call total(list(1:3:2), 'odd', n)
end subroutine dummies
