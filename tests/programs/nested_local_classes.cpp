// A class nested in one that a function defines.
int fold(int x)
{
    struct Local {
        struct Inner {
            int v;
        };
        Inner in;
    };
    Local local{{x}};
    return local.in.v;
}

int main()
{
    return fold(2);
}
