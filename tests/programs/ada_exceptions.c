/* The hooks of an Ada run-time that raise exceptions and report failed assertions. */
#include "runtime.h"

struct exception_data {
    int not_handled_by_others;
    const char *full_name;
};

struct exception_data constraint_error = {0, "CONSTRAINT_ERROR"}; /* Standard's entities have no prefix */
struct exception_data my_pkg__oops = {0, "MY_PKG.OOPS"};

void __kelda_debug_raise_exception(struct exception_data *e)
{
    (void) e;
}

void __kelda_unhandled_exception(struct exception_data *e)
{
    (void) e;
}

void __kelda_debug_raise_assert_failure(void)
{
}

void adainit(void)
{
}

void signal_error(struct exception_data *e)
{
    __kelda_debug_raise_exception(e);
}

int main(void)
{
    adainit();
    signal_error(&my_pkg__oops);
    signal_error(&constraint_error);
    __kelda_debug_raise_assert_failure();
    __kelda_unhandled_exception(&my_pkg__oops);
    return 0;
}
