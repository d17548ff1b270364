// A class with a key function that the program never defines: no unit defines the class itself.
namespace panel {
struct Dial {
    typedef short level;
    enum mode { off, on };
    template <class T>
    struct plate {
        T screws;
    };
    virtual ~Dial();
    level setting;
};
} // namespace panel
