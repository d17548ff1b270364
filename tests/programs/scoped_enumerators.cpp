// Enumerations of every kind and place: scoped and unscoped, in a namespace, in a class, at the top level and in a
// function, and one with a fixed underlying type.
namespace ns {
enum class Colour { red, green, blue };
enum Plain { first, second };
enum class Size : unsigned char { small = 1, large = 200 };
} // namespace ns

enum class Top { up, down };

struct Box {
    enum class Lid { open, shut };
    enum Side { left, right };
    Lid lid;
    Side side;
};

ns::Colour colour = ns::Colour::green;
ns::Plain plain = ns::second;
ns::Size size = ns::Size::large;
Top top = Top::down;
Box box = {Box::Lid::shut, Box::right};

int local()
{
    enum class Mood { calm, cross };
    Mood mood = Mood::cross;
    return static_cast<int>(mood);
}

int main()
{
    colour = ns::Colour::blue;
    return local() + static_cast<int>(colour) + plain + static_cast<int>(top) + box.side;
}
