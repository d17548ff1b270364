// Functions with a thousand locals each, whose long names fill the string section with some megabytes: a search that
// reads the unit reads them all.
#include "runtime.h"

// Initializes from a variable named argument, so it expands only where one is in scope. Both f and
// n are pasted into the name, which keeps the locals of one function distinct.
#define LOCAL(f, n)                                                                                                    \
    int a_local_whose_name_is_long_enough_that_ten_thousand_of_its_kind_weigh_a_few_megabytes_in_the_strings_of_the_program_which_a_search_of_the_symbols_reads_from_one_end_to_the_other_in_function_##f##_number_##n = \
        argument;
// Appends one digit to the prefix: p of n00 gives n000 to n009.
#define TEN(f, p)                                                                                                      \
    LOCAL(f, p##0) LOCAL(f, p##1) LOCAL(f, p##2) LOCAL(f, p##3) LOCAL(f, p##4) LOCAL(f, p##5) LOCAL(f, p##6)         \
        LOCAL(f, p##7) LOCAL(f, p##8) LOCAL(f, p##9)
#define HUNDRED(f, p)                                                                                                  \
    TEN(f, p##0) TEN(f, p##1) TEN(f, p##2) TEN(f, p##3) TEN(f, p##4) TEN(f, p##5) TEN(f, p##6) TEN(f, p##7)         \
        TEN(f, p##8) TEN(f, p##9)
// The prefixes n0 to n9 each yield a hundred locals, so the names run from n000 to n999 without a
// duplicate. The result doesn't depend on them: it is argument + 1.
#define FUNCTION(f)                                                                                                    \
    int holder_##f(int argument)                                                                                       \
    {                                                                                                                  \
        HUNDRED(f, n0) HUNDRED(f, n1) HUNDRED(f, n2) HUNDRED(f, n3) HUNDRED(f, n4) HUNDRED(f, n5) HUNDRED(f, n6)     \
            HUNDRED(f, n7) HUNDRED(f, n8) HUNDRED(f, n9) return argument + 1;                                          \
    }

namespace spread {

// The word becomes part of the function's name and of its locals' names, so each use needs a
// different one.
FUNCTION(zero)
FUNCTION(one)
FUNCTION(two)
FUNCTION(three)
FUNCTION(four)
FUNCTION(five)
FUNCTION(six)
FUNCTION(seven)
FUNCTION(eight)
FUNCTION(nine)

} // namespace spread

int main()
{
    // -1 + 1 makes the exit status 0.
    return spread::holder_zero(-1);
}
