// Maps from every address to a value, for units and blocks whose code is scattered. A map is built in its mutable
// form and frozen into a flat array for searching; each form answers only the operations that suit it, and the others
// are internal errors.
#pragma once

#include "common/basic_types.h"
#include "utility/function_ref.h"
#include "utility/obstack.h"

#include <map>
#include <span>

namespace kiv {

// Called for each transition of a map in address order, with the address where its value begins (null means
// unmapped); an answer other than 0 ends the walk.
using addrmap_foreach_fn = function_ref<int(core_addr address, void* value)>;

class addrmap {
public:
    // Gives the value to those addresses of [start, last] that have none yet.
    virtual void set_empty(core_addr start, core_addr last, void* value) = 0;
    virtual void* find(core_addr address) const = 0;
    virtual addrmap* create_fixed(obstack& pool) const = 0;
    // Moves every transition by `offset`, a displacement either way.
    virtual void relocate(core_addr offset) = 0;
    // The first answer other than 0, or 0.
    virtual int foreach(addrmap_foreach_fn fn) const = 0;

protected:
    addrmap() = default;
    addrmap(const addrmap&) = default;
    addrmap& operator=(const addrmap&) = default;
    ~addrmap() = default;
};

// A map being built; its transitions are in a tree, so that ranges may come in any order.
class mutable_addrmap final : public addrmap {
public:
    void set_empty(core_addr start, core_addr last, void* value) override;
    void* find(core_addr address) const override;
    addrmap* create_fixed(obstack& pool) const override;
    void relocate(core_addr offset) override;
    int foreach(addrmap_foreach_fn fn) const override;

    std::map<core_addr, void*> transitions; // none until the first range is set
};

// Lives on the pool it was frozen into.
class fixed_addrmap final : public addrmap {
public:
    struct transition {
        core_addr address = 0;
        void* value = nullptr; // from `address` up to the next transition
    };

    fixed_addrmap(obstack& pool, std::span<transition> transitions) : pool_(&pool), transitions_(transitions) {}

    void set_empty(core_addr start, core_addr last, void* value) override;
    void* find(core_addr address) const override;
    addrmap* create_fixed(obstack& pool) const override;
    void relocate(core_addr offset) override;
    int foreach(addrmap_foreach_fn fn) const override;

    int num_transitions() const { return static_cast<int>(transitions_.size()); }

private:
    obstack* pool_; // for a relocation that needs one transition more
    std::span<transition> transitions_; // ascending; the first is at 0 until a relocation moves it
};

inline void addrmap_set_empty(addrmap& map, core_addr start, core_addr last, void* value)
{
    map.set_empty(start, last, value);
}

inline void* addrmap_find(const addrmap* map, core_addr address)
{
    return map->find(address);
}

inline addrmap* addrmap_create_fixed(const addrmap& map, obstack& pool)
{
    return map.create_fixed(pool);
}

inline void addrmap_relocate(addrmap* map, core_addr offset)
{
    map->relocate(offset);
}

inline int addrmap_foreach(const addrmap* map, addrmap_foreach_fn fn)
{
    return map->foreach(fn);
}

} // namespace kiv
