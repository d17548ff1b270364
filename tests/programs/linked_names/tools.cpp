/*
 * Triples x, then multiplies by factor: scaled_by_tool(2) returns 2 * 3 * 4 = 24.
 */
namespace tools {

int scaled(int x) __asm__("tools_scaled");
int scaled(int x)
{
    return x * 3;
}

int factor __asm__("tools_factor") = 4;

} // namespace tools

extern "C" int scaled_by_tool(int x)
{
    return tools::scaled(x) * tools::factor;
}
