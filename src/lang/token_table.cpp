/*
 * Both searches scan a table from its start, pass over rows marked for C++ alone unless the caller
 * asks for C++, and return a pointer into the caller's own table, null when no row fits.
 */
#include "lang/token_table.h"

#include "utility/text.h"

namespace kiv {

const token_row* consume_operator(std::string_view& input, std::span<const token_row> table, bool is_cplus)
{
    for (const token_row& row : table)
        if ((is_cplus || !row.cplus_only) && consume_prefix(input, row.text))
            return &row;
    return nullptr;
}

const token_row* find_keyword(std::string_view word, std::span<const token_row> table, bool is_cplus)
{
    for (const token_row& row : table)
        if ((is_cplus || !row.cplus_only) && row.text == word)
            return &row;
    return nullptr;
}

} // namespace kiv
