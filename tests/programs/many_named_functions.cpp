// Ten thousand functions whose long names fill the string sections with some megabytes: a search that reads the unit
// reads them all.
#include "runtime.h"

namespace spread {

// The parameter n must complete a unique name, since a repeated one would define the same function
// twice. External linkage keeps the functions in the object file though main calls just one.
#define NAMED(n)                                                                                                      \
    int a_function_whose_name_is_long_enough_that_ten_thousand_of_its_kind_weigh_a_few_megabytes_in_the_strings_of_the_program_and_in_its_symbol_table_which_a_search_of_the_symbols_reads_from_one_end_to_the_other_number_##n( \
            int argument)                                                                                             \
    {                                                                                                                 \
        return argument + 1;                                                                                          \
    }
// Each level pastes one more digit onto the prefix and passes it down: n000 becomes n0000 to n0009
// here.
#define TEN(p) NAMED(p##0) NAMED(p##1) NAMED(p##2) NAMED(p##3) NAMED(p##4) NAMED(p##5) NAMED(p##6) NAMED(p##7) NAMED(p##8) NAMED(p##9)
#define HUNDRED(p) TEN(p##0) TEN(p##1) TEN(p##2) TEN(p##3) TEN(p##4) TEN(p##5) TEN(p##6) TEN(p##7) TEN(p##8) TEN(p##9)
// Adds the first of three digits: n0 goes through n00 and n000 to n0000, and ends at n0999.
#define THOUSAND(p)                                                                                                   \
    HUNDRED(p##0) HUNDRED(p##1) HUNDRED(p##2) HUNDRED(p##3) HUNDRED(p##4) HUNDRED(p##5) HUNDRED(p##6) HUNDRED(p##7)   \
        HUNDRED(p##8) HUNDRED(p##9)

// Ten prefixes of a thousand functions each cover n0000 to n9999 without a gap or an overlap.
THOUSAND(n0)
THOUSAND(n1)
THOUSAND(n2)
THOUSAND(n3)
THOUSAND(n4)
THOUSAND(n5)
THOUSAND(n6)
THOUSAND(n7)
THOUSAND(n8)
THOUSAND(n9)

} // namespace spread

int main()
{
    // Names the first function generated, so the suffix must keep all four digits; -1 + 1 returns
    // 0.
    return spread::a_function_whose_name_is_long_enough_that_ten_thousand_of_its_kind_weigh_a_few_megabytes_in_the_strings_of_the_program_and_in_its_symbol_table_which_a_search_of_the_symbols_reads_from_one_end_to_the_other_number_n0000(
        -1);
}
