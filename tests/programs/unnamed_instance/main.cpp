// Types nested in classes without names: in an instance of a class template, in a named class within one, and at
// the top level.
template <typename T>
struct pocket {
    struct {
        typedef T depth;
        enum fold { pleat = 2 };
        T inside;
        fold creased;
    } flap;
    struct seam {
        struct {
            typedef T stitch;
            stitch thread;
        } hem;
    } lining;
};

pocket<char> sewn;

struct {
    typedef short strap;
    strap width;
} buckle;

int held();

int main()
{
    decltype(sewn.flap)::depth d = sewn.flap.inside;
    return held() + d + sewn.flap.creased + sewn.lining.hem.thread + buckle.width;
}
