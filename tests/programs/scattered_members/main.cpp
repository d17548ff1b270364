// The program's start, in a unit that defines none of the types.
int hang_left();
int hang_right();

int main()
{
    return hang_left() + hang_right();
}
