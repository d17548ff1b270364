/* OpenCL C vectors for the debugger's tests: a vector in memory, and a function that changes it. */
__global int4 v = (int4)(1, 2, 3, 4);
__global float4 f = (float4)(1.5f, 2.5f, 3.5f, 4.5f);
__global char16 letters = (char16)('a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p');
__global int3 triple = (int3)(7, 8, 9);

int main(void)
{
    v.x += 1;
    return v.x;
}
