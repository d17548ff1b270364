/* Tail calls by which a function can be reached in more than one way. */
#define SEPARATE __attribute__((noipa))

volatile int choice;

SEPARATE void target(void) { choice++; }

/* Both ways start with the same call, and end with the same. */
SEPARATE void last(void) { target(); }
SEPARATE void detour(void) { last(); }
SEPARATE void either(void) { if (choice) last(); else detour(); }
SEPARATE void first(void) { either(); }

/* One way goes once round a cycle, and the other does not. */
SEPARATE void back(void);
SEPARATE void round(void) { if (choice > 5) back(); else target(); }
SEPARATE void back(void) { round(); }
SEPARATE void enter(void) { round(); }

/* The two ways have nothing in common. */
SEPARATE void unknowable(void) { if (choice) target(); else last(); }

int main(void)
{
    first();
    enter();
    unknowable();
    return 0;
}
