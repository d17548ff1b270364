// A function of C linkage whose parameters are those of a C++ overload in another unit.
extern "C" int mix(int n) { return n + 3; }
extern "C" int lone(void) { return 4; }

int call_c_mix(int n) { return mix(n) + lone(); }
