/* The same program, with its call-frame information in .debug_frame alone. */
#include "saved_conditions.c"
