namespace ns {
namespace {
int hidden = 7;
int helper(int n) { return n + hidden; }
struct X {
    int a;
    int twice() const { return 2 * a; }
};
X made = {21};
typedef X alias;
alias kept = {3};
} // namespace

int visible() { return made.twice() + kept.a; }
int call_hidden() { return helper(1); }
} // namespace ns

int outside() { return ns::hidden; }
