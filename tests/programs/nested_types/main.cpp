// The program's start, in a unit of its own.
int fill_shelf();

int main()
{
    return fill_shelf();
}
