// The containers, strings, owners and function wrappers of the standard library, with the algorithms that take
// closures: most of the names of a program are the library's instances.
#include <algorithm>
#include <array>
#include <deque>
#include <forward_list>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace shelf {

// The defaulted comparison goes by label and then by weight. As weight is a double, the ordering
// is partial: with equal labels, a NaN weight leaves two items unordered.
struct Item {
    std::string label;
    double weight = 0;
    auto operator<=>(const Item&) const = default;
};

class Circle {
public:
    explicit Circle(double radius) : radius_(radius) {}
    // Has to be virtual, as use_containers destroys a Ring through a unique_ptr to Circle.
    virtual ~Circle() = default;
    virtual double area() const { return 3.0 * radius_ * radius_; }

private:
    double radius_;
};

class Ring : public Circle {
public:
    using Circle::Circle;
    // Half of the base's area: a radius of 2 gives 3 * 2 * 2 = 12, halved to 6.
    double area() const override { return Circle::area() / 2; }
};

template <class Key, class Value>
std::map<Key, std::vector<Value>> grouped(const std::vector<std::pair<Key, Value>>& pairs)
{
    std::map<Key, std::vector<Value>> groups;
    // Indexing creates an empty vector when a key is new, and values keep their input order within
    // a key: {1, "x"} and {1, "y"} make one group, x then y.
    for (const auto& [key, value] : pairs)
        groups[key].push_back(value);
    return groups;
}

double total_weight(const std::vector<Item>& items)
{
    // The start value sets the type of the sum, so 0.0 rather than 0 keeps the fractions. No items
    // give 0.
    return std::accumulate(items.begin(), items.end(), 0.0,
                           [](double sum, const Item& item) { return sum + item.weight; });
}

// Takes a copy, so the caller's vector keeps its order. The sort is not stable: items with equal
// labels may end up in either order.
std::vector<Item> sorted_by_label(std::vector<Item> items)
{
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.label < b.label; });
    return items;
}

std::unordered_map<std::string, int> counts(const std::list<std::string>& words)
{
    std::unordered_map<std::string, int> result;
    // A new word starts from zero, so "one", "two", "one" gives two entries, with counts 2 and 1.
    for (const std::string& word : words)
        ++result[word];
    return result;
}

std::optional<std::tuple<int, std::string, double>> first_of(const std::deque<Item>& items)
{
    // Calling front() on an empty deque is undefined, so this test has to come first.
    if (items.empty())
        return std::nullopt;
    return std::make_tuple(0, items.front().label, items.front().weight);
}

double areas(const std::vector<std::unique_ptr<Circle>>& shapes)
{
    double sum = 0;
    for (const auto& shape : shapes)
        sum += shape->area();
    return sum;
}

std::function<int(int, const std::string&)> counter(std::shared_ptr<std::set<int>> seen)
{
    // The closure holds a share of the set, which therefore outlives the caller's pointer; copies
    // of the returned function go on filling the same set. With an empty set, (1, "one") inserts 1
    // + 3 = 4 and returns 1. A repeated sum leaves the size unchanged.
    return [seen](int value, const std::string& why) {
        seen->insert(value + static_cast<int>(why.size()));
        return static_cast<int>(seen->size());
    };
}

std::array<std::unordered_set<long>, 3> buckets(const std::forward_list<long>& values)
{
    std::array<std::unordered_set<long>, 3> result;
    // The cast to unsigned keeps the index within 0 to 2, where a negative value % 3 could be
    // negative. The values 1, 2, 3, 4 are split into {3}, {1, 4} and {2}.
    for (long value : values)
        result[static_cast<unsigned long>(value) % 3].insert(value);
    return result;
}

// The weak pointers do not keep the shapes alive, so a user has to lock one and test the result.
// The keys are positions in shapes.
std::multimap<int, std::weak_ptr<Circle>> watchers(const std::vector<std::shared_ptr<Circle>>& shapes)
{
    std::multimap<int, std::weak_ptr<Circle>> result;
    int index = 0;
    for (const auto& shape : shapes)
        result.emplace(index++, shape);
    return result;
}

} // namespace shelf

int use_containers()
{
    std::vector<shelf::Item> items{{"b", 2}, {"a", 1}};
    items = shelf::sorted_by_label(items);
    auto groups = shelf::grouped(std::vector<std::pair<int, std::string>>{{1, "x"}, {1, "y"}});
    auto by_word = shelf::counts({"one", "two", "one"});
    std::deque<shelf::Item> queue(items.begin(), items.end());
    auto first = shelf::first_of(queue);
    std::vector<std::unique_ptr<shelf::Circle>> shapes;
    shapes.push_back(std::make_unique<shelf::Circle>(1.0));
    shapes.push_back(std::make_unique<shelf::Ring>(2.0));
    auto count = shelf::counter(std::make_shared<std::set<int>>());
    auto split = shelf::buckets({1, 2, 3, 4});
    std::vector<std::shared_ptr<shelf::Circle>> shared{std::make_shared<shelf::Ring>(3.0)};
    auto watching = shelf::watchers(shared);
    bool less = items[0] < items[1];
    // The weights add up to 3 and the areas to 3 + 6, giving 12; count adds 1, the sizes 1 + 2 + 1
    // + 1, and first and less 1 each, so the result is 20.
    return static_cast<int>(shelf::total_weight(items) + shelf::areas(shapes)) + count(1, "one") +
           static_cast<int>(groups.size() + by_word.size() + split[0].size() + watching.size()) + (first ? 1 : 0) +
           less;
}
