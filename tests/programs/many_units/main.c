/* Each of the other units has a type and two functions of its own. */
int alder_sample(void);
int birch_sample(void);
int cedar_sample(void);
int dogwood_sample(void);
int elm_sample(void);
int fir_sample(void);
int ginkgo_sample(void);
int hazel_sample(void);
int ilex_sample(void);
int juniper_sample(void);
int kapok_sample(void);
int larch_sample(void);
int maple_sample(void);
int nutmeg_sample(void);
int oak_sample(void);
int poplar_sample(void);
int quince_sample(void);
int rowan_sample(void);
int spruce_sample(void);
int teak_sample(void);
int umbrella_sample(void);
int walnut_sample(void);

/* The prototypes above must match the definitions by hand, since the compiler does not check them
   across units. A new unit needs both a prototype and a line in the sum. */
int main(void)
{
    int sum = 0;
    sum += alder_sample();
    sum += birch_sample();
    sum += cedar_sample();
    sum += dogwood_sample();
    sum += elm_sample();
    sum += fir_sample();
    sum += ginkgo_sample();
    sum += hazel_sample();
    sum += ilex_sample();
    sum += juniper_sample();
    sum += kapok_sample();
    sum += larch_sample();
    sum += maple_sample();
    sum += nutmeg_sample();
    sum += oak_sample();
    sum += poplar_sample();
    sum += quince_sample();
    sum += rowan_sample();
    sum += spruce_sample();
    sum += teak_sample();
    sum += umbrella_sample();
    sum += walnut_sample();
    /* The samples run from 6 for alder up to 27 for walnut in steps of 1, so the sum is 363. The
       mask keeps the low seven bits, 363 - 256 = 107, which fits in an exit status. */
    return sum & 0x7f;
}
