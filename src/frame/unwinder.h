// Unwinders. One recognises a kind of frame, and recovers such a frame's identity and the registers of its caller.

#pragma once

#include "frame/frame.h"
#include "utility/obstack.h"

#include <new>
#include <type_traits>
#include <utility>

namespace kiv {

// The pool that is emptied with the frame cache.
obstack& frame_obstack();

// Has `destroy` called on the object when the frame cache is thrown away.
void destroy_with_frame_cache(void* object, void (*destroy)(void*));

// Where an unwinder keeps what it has found out about one frame. The object is destroyed with the frame cache.
class frame_cache_slot {
public:
    bool empty() const { return !m_object; }

    // Null while the slot is empty.
    template <typename T>
    T* get() const
    {
        return static_cast<T*>(m_object);
    }

    template <typename T, typename... Args>
    T& emplace(Args&&... args)
    {
        T* object = new (frame_obstack().allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
        if constexpr (!std::is_trivially_destructible_v<T>)
            destroy_with_frame_cache(object, [](void* doomed) { static_cast<T*>(doomed)->~T(); });
        m_object = object;
        return *object;
    }

    // For an unwinder that fails half-way through filling its object.
    void clear() { m_object = nullptr; }

private:
    void* m_object = nullptr;
};

// Unwinders are constant objects that live as long as their architecture.
class frame_unwinder {
public:
    constexpr explicit frame_unwinder(frame_type kind) : type(kind) {}

    // Whether this unwinder handles the frame; by default it does. To refuse, it must leave the slot empty, and must
    // not have asked for the frame's identity or caller.
    virtual bool sniffer(frame_record* frame, frame_cache_slot& cache) const;

    // Why the frame has no caller; by default there is no reason.
    virtual frame_stop_reason stop_reason(frame_record* frame, frame_cache_slot& cache) const;

    // outer_frame_id for the outermost frame.
    virtual frame_id this_id(frame_record* frame, frame_cache_slot& cache) const = 0;

    // The register's value in the caller; never null.
    virtual value* prev_register(frame_record* frame, frame_cache_slot& cache, int regnum) const = 0;

    // The caller's architecture; by default the frame's own.
    virtual kivarch* prev_arch(frame_record* frame, frame_cache_slot& cache) const;

    const frame_type type;

protected:
    ~frame_unwinder() = default;
};

// Dummy and inline frames are always tried first; then the prepended unwinders, newest first; then the appended ones.
void frame_unwind_prepend_unwinder(kivarch* arch, const frame_unwinder* unwinder);
void frame_unwind_append_unwinder(kivarch* arch, const frame_unwinder* unwinder);

bool frame_unwinder_is(frame_record* frame, const frame_unwinder* unwinder);

// The answers of prev_register: the caller's register `regnum` is...
value* frame_unwind_got_optimized(frame_record* frame, int regnum);                          // unknown
value* frame_unwind_got_unavailable(frame_record* frame, int regnum);                        // not to be found
value* frame_unwind_got_register(frame_record* frame, int regnum, int other_regnum);         // in one of this frame's
value* frame_unwind_got_memory(frame_record* frame, int regnum, core_addr address);          // saved there
value* frame_unwind_got_constant(frame_record* frame, int regnum, ulongest number);          // this number
value* frame_unwind_got_bytes(frame_record* frame, int regnum, std::span<const byte> bytes); // these bytes
value* frame_unwind_got_address(frame_record* frame, int regnum, core_addr address);         // this address

// Gives the addresses that frame-relative debug information is relative to.
class frame_base_finder {
public:
    // When `partner` unwinds the frame, the two share one cache slot.
    constexpr explicit frame_base_finder(const frame_unwinder* partner) : unwinder(partner) {}

    virtual core_addr this_base(frame_record* frame, frame_cache_slot& cache) const = 0;

    // By default both are the base.
    virtual core_addr this_locals(frame_record* frame, frame_cache_slot& cache) const;
    virtual core_addr this_args(frame_record* frame, frame_cache_slot& cache) const;

    const frame_unwinder* const unwinder;

protected:
    ~frame_base_finder() = default;
};

// Answers null to leave the frame to the next sniffer.
using frame_base_sniffer = const frame_base_finder*(frame_record*);

void frame_base_append_sniffer(kivarch* arch, frame_base_sniffer* sniffer);

} // namespace kiv
