/*
 * Prepares the process, then hands the result of kiv_main to exit_with_hook.
 */
#include "top/startup.h"
#include "utility/process.h"

int main(int argc, char** argv)
{
    kiv::open_closed_standard_descriptors();
    kiv::advise_heap_large_pages();
    kiv::exit_with_hook(kiv::kiv_main({argv, argv + argc}));
}
