/* Has the name by which a debugger finds a System V dynamic linker's rendezvous structure, as a program of such a
   system would. Its tests write the structure and the chain of link maps into memory themselves. */
struct r_debug {
    int r_version;
    void* r_map;
    void* r_brk;
    int r_state;
    void* r_ldbase;
    void* r_ldsomap;
} _r_debug;

int main(void)
{
    return _r_debug.r_version;
}
