/* A function whose name is 262,144 letters long, the Thue-Morse word over "a" and "b": no part of it repeats three
   times running, so that the places of its "a"s in any long stretch differ from those in every other. A search of
   it can take a while. */
#define CAT(a, b) CAT_(a, b)
#define CAT_(a, b) a##b
#define T0 a
#define U0 b
#define T1 CAT(T0, U0)
#define U1 CAT(U0, T0)
#define T2 CAT(T1, U1)
#define U2 CAT(U1, T1)
#define T3 CAT(T2, U2)
#define U3 CAT(U2, T2)
#define T4 CAT(T3, U3)
#define U4 CAT(U3, T3)
#define T5 CAT(T4, U4)
#define U5 CAT(U4, T4)
#define T6 CAT(T5, U5)
#define U6 CAT(U5, T5)
#define T7 CAT(T6, U6)
#define U7 CAT(U6, T6)
#define T8 CAT(T7, U7)
#define U8 CAT(U7, T7)
#define T9 CAT(T8, U8)
#define U9 CAT(U8, T8)
#define T10 CAT(T9, U9)
#define U10 CAT(U9, T9)
#define T11 CAT(T10, U10)
#define U11 CAT(U10, T10)
#define T12 CAT(T11, U11)
#define U12 CAT(U11, T11)
#define T13 CAT(T12, U12)
#define U13 CAT(U12, T12)
#define T14 CAT(T13, U13)
#define U14 CAT(U13, T13)
#define T15 CAT(T14, U14)
#define U15 CAT(U14, T14)
#define T16 CAT(T15, U15)
#define U16 CAT(U15, T15)
#define T17 CAT(T16, U16)
#define U17 CAT(U16, T16)
#define T18 CAT(T17, U17)
#define U18 CAT(U17, T17)
#define HUGE_NAME CAT(CAT(q, T18), z)

int HUGE_NAME(void)
{
    return 1;
}

int main(void)
{
    return HUGE_NAME() - 1;
}
