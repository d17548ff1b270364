// An ordered map in which every search brings the node it ends on, or the last node it visited, to the root, so that
// neighbouring and repeated searches are cheap. Nothing recurses: a tree filled in key order is one long chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace kiv {

// The keys and values of the trees that callers make through the functions at the end: machine words.
using splay_tree_key = std::uintptr_t;
using splay_tree_value = std::uintptr_t;

// Each answers -1, 0 or 1.
int splay_tree_compare_ints(const splay_tree_key& a, const splay_tree_key& b);     // as signed integers
int splay_tree_compare_pointers(const splay_tree_key& a, const splay_tree_key& b); // as addresses

// The comparison answers a negative number, 0 or a positive one. The delete functions, when given, are called on a
// key or value that the tree lets go of: a value that an insertion replaces and the value of a removed node (their
// keys stay the caller's), and both of every node when the tree is destroyed. The nodes come from the allocator, when
// one is given, with its data as the last argument.
template <class Key, class Value>
class splay_tree {
public:
    using compare_function = int (*)(const Key& a, const Key& b);
    using key_delete_function = void (*)(Key& key);
    using value_delete_function = void (*)(Value& value);
    using allocate_function = void* (*)(std::size_t size, void* data);
    using deallocate_function = void (*)(void* block, void* data);

    struct node {
        Key key;
        Value value;
        node* left = nullptr; // the lesser keys
        node* right = nullptr;
    };

    explicit splay_tree(compare_function compare = compare_by_less, key_delete_function delete_key = nullptr,
                        value_delete_function delete_value = nullptr, allocate_function allocate = nullptr,
                        deallocate_function deallocate = nullptr, void* allocator_data = nullptr)
        : compare_(compare), delete_key_(delete_key), delete_value_(delete_value), allocate_(allocate),
          deallocate_(deallocate), allocator_data_(allocator_data)
    {
    }
    splay_tree(const splay_tree&) = delete;
    splay_tree& operator=(const splay_tree&) = delete;
    ~splay_tree() { destroy_nodes(); }

    bool empty() const { return !root_; }
    const node* root() const { return root_; }

    // An existing node keeps its key and takes the new value. The node answered is the root.
    node* insert(const Key& key, Value value)
    {
        int comparison = -1;
        if (root_) {
            splay(key);
            comparison = compare_(root_->key, key);
        }
        if (root_ && comparison == 0) {
            if (delete_value_)
                delete_value_(root_->value);
            root_->value = std::move(value);
            return root_;
        }
        node* fresh = new_node(key, std::move(value));
        if (root_ && comparison < 0) {
            fresh->left = root_;
            fresh->right = std::exchange(root_->right, nullptr);
        } else if (root_) {
            fresh->right = root_;
            fresh->left = std::exchange(root_->left, nullptr);
        }
        return root_ = fresh;
    }

    void remove(const Key& key)
    {
        splay(key);
        if (!root_ || compare_(root_->key, key) != 0)
            return;
        node* old = root_;
        if (old->left) {
            root_ = old->left;
            rightmost(root_)->right = old->right;
        } else {
            root_ = old->right;
        }
        if (delete_value_)
            delete_value_(old->value);
        free_node(old);
    }

    node* lookup(const Key& key)
    {
        splay(key);
        return root_ && compare_(root_->key, key) == 0 ? root_ : nullptr;
    }

    // The nearest node strictly before or after `key`, which need not be in the tree.
    node* predecessor(const Key& key)
    {
        splay(key);
        if (!root_ || compare_(root_->key, key) < 0)
            return root_;
        return root_->left ? rightmost(root_->left) : nullptr;
    }
    node* successor(const Key& key)
    {
        splay(key);
        if (!root_ || compare_(root_->key, key) > 0)
            return root_;
        return root_->right ? leftmost(root_->right) : nullptr;
    }

    // They do not splay.
    node* min() const { return root_ ? leftmost(root_) : nullptr; }
    node* max() const { return root_ ? rightmost(root_) : nullptr; }

    // Calls `visit(node&)` in key order until it answers something other than 0, and answers that, or 0.
    template <class Visit>
    int for_each(Visit visit) const
    {
        std::vector<node*> path;
        path.reserve(100);
        for (node* next = root_; next || !path.empty(); next = next->right) {
            for (; next; next = next->left)
                path.push_back(next);
            next = path.back();
            path.pop_back();
            if (const int result = visit(*next))
                return result;
        }
        return 0;
    }

    static int compare_by_less(const Key& a, const Key& b) { return a < b ? -1 : b < a ? 1 : 0; }

private:
    template <class K, class V>
    friend splay_tree<K, V>* splay_tree_new_typed(typename splay_tree<K, V>::compare_function,
                                                  typename splay_tree<K, V>::key_delete_function,
                                                  typename splay_tree<K, V>::value_delete_function,
                                                  typename splay_tree<K, V>::allocate_function,
                                                  typename splay_tree<K, V>::allocate_function,
                                                  typename splay_tree<K, V>::deallocate_function, void*);
    template <class K, class V>
    friend void splay_tree_delete(splay_tree<K, V>* tree);

    static node* leftmost(node* from)
    {
        while (from->left)
            from = from->left;
        return from;
    }
    static node* rightmost(node* from)
    {
        while (from->right)
            from = from->right;
        return from;
    }

    // Brings the child to the place of its parent, which `link` points at.
    static void rotate_up(node*& link, node* parent, node* child)
    {
        if (parent->left == child) {
            parent->left = child->right;
            child->right = parent;
        } else {
            parent->right = child->left;
            child->left = parent;
        }
        link = child;
    }

    // Two levels at a time from the root, until the key or the end of its path is at the root.
    void splay(const Key& key)
    {
        if (!root_)
            return;
        while (true) {
            node* parent = root_;
            const int first = compare_(key, parent->key);
            if (first == 0)
                return;
            node*& child_link = first < 0 ? parent->left : parent->right;
            node* child = child_link;
            if (!child)
                return;
            const int second = compare_(key, child->key);
            if (second == 0 || (second < 0 && !child->left) || (second > 0 && !child->right)) {
                rotate_up(root_, parent, child);
                return;
            }
            // The grandchild comes up under the parent, then in place of the parent.
            rotate_up(child_link, child, second < 0 ? child->left : child->right);
            rotate_up(root_, parent, child_link);
        }
    }

    node* new_node(const Key& key, Value&& value)
    {
        if (!allocate_)
            return new node{key, std::move(value)};
        return new (allocate_(sizeof(node), allocator_data_)) node{key, std::move(value)};
    }

    void free_node(node* old)
    {
        if (!deallocate_) {
            delete old;
            return;
        }
        old->~node();
        deallocate_(old, allocator_data_);
    }

    // Rotations turn the tree into a chain to the right, which is taken apart from its top.
    void destroy_nodes()
    {
        while (node* top = root_) {
            if (top->left) {
                rotate_up(root_, top, top->left);
                continue;
            }
            root_ = top->right;
            if (delete_key_)
                delete_key_(top->key);
            if (delete_value_)
                delete_value_(top->value);
            free_node(top);
        }
    }

    node* root_ = nullptr;
    compare_function compare_;
    key_delete_function delete_key_;
    value_delete_function delete_value_;
    allocate_function allocate_;
    deallocate_function deallocate_;
    void* allocator_data_;
    bool record_from_allocator_ = false;
};

// The record comes from the first allocator, the nodes from the second; the deallocator gives back both.
template <class Key, class Value>
splay_tree<Key, Value>* splay_tree_new_typed(typename splay_tree<Key, Value>::compare_function compare,
                                             typename splay_tree<Key, Value>::key_delete_function delete_key,
                                             typename splay_tree<Key, Value>::value_delete_function delete_value,
                                             typename splay_tree<Key, Value>::allocate_function allocate_record,
                                             typename splay_tree<Key, Value>::allocate_function allocate_node,
                                             typename splay_tree<Key, Value>::deallocate_function deallocate,
                                             void* data)
{
    auto* tree = new (allocate_record(sizeof(splay_tree<Key, Value>), data))
        splay_tree<Key, Value>(compare, delete_key, delete_value, allocate_node, deallocate, data);
    tree->record_from_allocator_ = true;
    return tree;
}

template <class Key = splay_tree_key, class Value = splay_tree_value>
splay_tree<Key, Value>* splay_tree_new_with_allocator(
    typename splay_tree<Key, Value>::compare_function compare,
    typename splay_tree<Key, Value>::key_delete_function delete_key,
    typename splay_tree<Key, Value>::value_delete_function delete_value,
    typename splay_tree<Key, Value>::allocate_function allocate,
    typename splay_tree<Key, Value>::deallocate_function deallocate, void* data)
{
    return splay_tree_new_typed<Key, Value>(compare, delete_key, delete_value, allocate, allocate, deallocate, data);
}

template <class Key = splay_tree_key, class Value = splay_tree_value>
splay_tree<Key, Value>* splay_tree_new(typename splay_tree<Key, Value>::compare_function compare,
                                       typename splay_tree<Key, Value>::key_delete_function delete_key = nullptr,
                                       typename splay_tree<Key, Value>::value_delete_function delete_value = nullptr)
{
    return new splay_tree<Key, Value>(compare, delete_key, delete_value);
}

// The operations under the names of the word-keyed interface.
template <class Key, class Value>
auto* splay_tree_insert(splay_tree<Key, Value>* tree, const Key& key, Value value)
{
    return tree->insert(key, std::move(value));
}
template <class Key, class Value>
void splay_tree_remove(splay_tree<Key, Value>* tree, const Key& key)
{
    tree->remove(key);
}
template <class Key, class Value>
auto* splay_tree_lookup(splay_tree<Key, Value>* tree, const Key& key)
{
    return tree->lookup(key);
}
template <class Key, class Value>
auto* splay_tree_predecessor(splay_tree<Key, Value>* tree, const Key& key)
{
    return tree->predecessor(key);
}
template <class Key, class Value>
auto* splay_tree_successor(splay_tree<Key, Value>* tree, const Key& key)
{
    return tree->successor(key);
}
template <class Key, class Value>
auto* splay_tree_min(const splay_tree<Key, Value>* tree)
{
    return tree->min();
}
template <class Key, class Value>
auto* splay_tree_max(const splay_tree<Key, Value>* tree)
{
    return tree->max();
}
// Calls FUNCTION(node, data) in key order, and answers its first result other than 0, or 0.
template <class Key, class Value>
int splay_tree_foreach(const splay_tree<Key, Value>* tree,
                       int (*function)(typename splay_tree<Key, Value>::node* node, void* data), void* data)
{
    return tree->for_each([&](typename splay_tree<Key, Value>::node& node) { return function(&node, data); });
}

// Deletes every node, then the record, each the way it was made.
template <class Key, class Value>
void splay_tree_delete(splay_tree<Key, Value>* tree)
{
    if (!tree->record_from_allocator_) {
        delete tree;
        return;
    }
    const auto deallocate = tree->deallocate_;
    void* data = tree->allocator_data_;
    tree->~splay_tree();
    deallocate(tree, data);
}

} // namespace kiv
