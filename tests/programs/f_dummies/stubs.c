/* What the Fortran code calls of its run-time when an allocation fails or an array changes its shape: this program
   does neither, so these only stop it. */
#include "runtime.h"

void _gfortran_runtime_error(const char* message, ...)
{
    (void)message;
    exit(2);
}

void _gfortran_runtime_error_at(const char* where, const char* message, ...)
{
    (void)where;
    (void)message;
    exit(2);
}

void _gfortran_os_error_at(const char* where, const char* message, ...)
{
    (void)where;
    (void)message;
    exit(2);
}

void* realloc(void* block, size_t size)
{
    (void)block;
    (void)size;
    exit(2);
}
