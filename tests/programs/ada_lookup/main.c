/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. The binder names it, so that the
   debugger starts in Ada. */
void _ada_lookup(void);

const char __kelda_ada_main_program_name[] = "_ada_lookup";

int main(void)
{
    _ada_lookup();
    return 0;
}
