/* Optimised at link time, this unit gets the body of a function that the other one describes. */
struct point;
extern const struct point origin;
int visit(const struct point* point);

int main(void)
{
    return visit(&origin) + 1;
}
