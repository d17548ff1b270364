// The program's start, in a unit that uses nothing of the class.
namespace panel {
struct Dial;
}
int turn(const panel::Dial* dial);

int main()
{
    return turn(nullptr);
}
