// The least of a D run-time that the compiler asks for when it is told there is none.
module object;

alias size_t = typeof(int.sizeof);
alias string = immutable(char)[];
