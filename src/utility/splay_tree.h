// An ordered map in which every search brings the node it ends on to the root, so that neighbouring and repeated
// searches are cheap. Nothing recurses: a tree filled in key order is one long chain.
#pragma once

#include <deque>
#include <utility>
#include <vector>

namespace kiv {

// Keys are ordered by `<`. A node keeps its address until it is removed.
template <class Key, class Value>
class splay_tree {
public:
    struct node {
        Key key;
        Value value;
        node* child[2] = {}; // the lesser and the greater keys
    };

    splay_tree() = default;
    splay_tree(const splay_tree&) = delete;
    splay_tree& operator=(const splay_tree&) = delete;

    bool empty() const { return !root_; }
    const node* root() const { return root_; }

    // An existing node keeps its key and takes the new value.
    node* insert(const Key& key, Value value)
    {
        if (lookup(key)) {
            root_->value = std::move(value);
            return root_;
        }
        node* fresh = new_node(key, std::move(value));
        if (root_) {
            const side way = side_of(key, *root_);
            fresh->child[!way] = root_;
            fresh->child[way] = std::exchange(root_->child[way], nullptr);
        }
        return root_ = fresh;
    }

    void remove(const Key& key)
    {
        node* old = lookup(key);
        if (!old)
            return;
        root_ = old->child[lesser] ? old->child[lesser] : old->child[greater];
        if (old->child[lesser])
            outermost(root_, greater)->child[greater] = old->child[greater];
        old->value = Value();
        spare_.push_back(old);
    }

    node* lookup(const Key& key)
    {
        splay(key);
        return root_ && holds(*root_, key) ? root_ : nullptr;
    }

    // The nearest node strictly before or after `key`, which need not be in the tree.
    node* predecessor(const Key& key) { return neighbour(key, lesser); }
    node* successor(const Key& key) { return neighbour(key, greater); }

    node* min() const { return outermost(root_, lesser); }
    node* max() const { return outermost(root_, greater); }

    // Calls `visit(node&)` in key order for as long as it returns true; tells whether it reached the end.
    template <class Visit>
    bool for_each(Visit visit) const
    {
        std::vector<node*> path;
        for (node* next = root_; next || !path.empty(); next = next->child[greater]) {
            for (; next; next = next->child[lesser])
                path.push_back(next);
            next = path.back();
            path.pop_back();
            if (!visit(*next))
                return false;
        }
        return true;
    }

private:
    enum side : bool { lesser, greater };

    static bool holds(const node& candidate, const Key& key) { return !(key < candidate.key || candidate.key < key); }
    static side side_of(const Key& key, const node& parent) { return key < parent.key ? lesser : greater; }

    static node* outermost(node* from, bool way)
    {
        while (from && from->child[way])
            from = from->child[way];
        return from;
    }

    node* neighbour(const Key& key, side way)
    {
        splay(key);
        if (!root_ || (!holds(*root_, key) && side_of(key, *root_) != way))
            return root_;
        return outermost(root_->child[way], !way);
    }

    // Top down: the nodes passed on the way are hung on two trees, which become the subtrees of the new root.
    void splay(const Key& key)
    {
        if (!root_)
            return;
        node* passed[2] = {};
        node** hook[2] = {&passed[lesser], &passed[greater]};
        while (!holds(*root_, key)) {
            const side way = side_of(key, *root_);
            node* next = root_->child[way];
            if (next && !holds(*next, key) && side_of(key, *next) == way) {
                root_->child[way] = std::exchange(next->child[!way], root_);
                root_ = next;
                next = root_->child[way];
            }
            if (!next)
                break;
            *hook[!way] = root_;
            hook[!way] = &root_->child[way];
            root_ = next;
        }
        for (side way : {lesser, greater}) {
            *hook[way] = root_->child[way];
            root_->child[way] = passed[way];
        }
    }

    node* new_node(const Key& key, Value&& value)
    {
        if (spare_.empty())
            return &nodes_.emplace_back(node{key, std::move(value)});
        node* reused = spare_.back();
        spare_.pop_back();
        *reused = node{key, std::move(value)};
        return reused;
    }

    node* root_ = nullptr;
    std::deque<node> nodes_;
    std::vector<node*> spare_;
};

} // namespace kiv
