// Lets a module hang data of its own on an architecture, object file, program space or inferior, which need not know
// of it. The owner has a member `data_registry module_data`; the module has a `data_key<owner, its_data>`.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace kiv {

class data_registry {
public:
    data_registry() = default;
    data_registry(const data_registry&) = delete;
    data_registry& operator=(const data_registry&) = delete;
    ~data_registry() { clear(); }

    // Destroys every module's data. Each is taken out before it dies, so a destructor may consult the registry.
    void clear()
    {
        while (!slots_.empty()) {
            const slot dying = std::move(slots_.back());
            slots_.pop_back();
        }
    }

private:
    template <class Owner, class T>
    friend class data_key;

    struct deleter {
        void (*destroy)(void*);

        void operator()(void* data) const { destroy(data); }
    };

    using slot = std::unique_ptr<void, deleter>;

    template <class Owner>
    static inline std::size_t keys_made = 0;

    std::vector<slot> slots_;
};

template <class Owner, class T>
class data_key {
public:
    data_key() : index_(data_registry::keys_made<Owner> ++) {}

    // Null until something has been stored.
    T* get(const Owner* owner) const
    {
        const auto& slots = owner->module_data.slots_;
        return index_ < slots.size() ? static_cast<T*>(slots[index_].get()) : nullptr;
    }

    T& set(Owner* owner, std::unique_ptr<T> data) const
    {
        auto& slots = owner->module_data.slots_;
        if (slots.size() <= index_)
            slots.resize(index_ + 1);
        T& stored = *data;
        slots[index_] = data_registry::slot(data.release(), {[](void* dying) { delete static_cast<T*>(dying); }});
        return stored;
    }

    template <class... Args>
    T& emplace(Owner* owner, Args&&... args) const
    {
        return set(owner, std::make_unique<T>(std::forward<Args>(args)...));
    }

    // The arguments go to the constructor, if one is needed.
    template <class... Args>
    T& get_or_create(Owner* owner, Args&&... args) const
    {
        T* data = get(owner);
        return data ? *data : emplace(owner, std::forward<Args>(args)...);
    }

    void clear(Owner* owner) const
    {
        if (get(owner))
            owner->module_data.slots_[index_].reset();
    }

    // Takes the data from its owner whole, for another; null when there was none.
    std::unique_ptr<T> release(Owner* owner) const
    {
        return std::unique_ptr<T>(get(owner) ? static_cast<T*>(owner->module_data.slots_[index_].release()) : nullptr);
    }

private:
    std::size_t index_;
};

} // namespace kiv
