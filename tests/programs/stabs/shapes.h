/* What both halves of the program know. */
enum colour { red, green = 5, blue };

struct flags {
    unsigned ready : 1;
    int level : 3;
    enum colour shade;
};
