/* A function in a source file named by an AmigaDOS volume, whose colon must not end the file's name. */
#include "runtime.h"

#line 1 "Work:src/volume.c"
int on_volume(int x)
{
    return x + 1;
}

#line 20 "volume_names.c"
int main(void)
{
    return on_volume(2);
}
