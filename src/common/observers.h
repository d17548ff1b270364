// Events by which one module learns what another did without either naming the other. For each event NAME there are
// `observer_attach_NAME(function)`, `observer_detach_NAME(function)` and `observer_notify_NAME(arguments)`.
#pragma once

#include "common/basic_types.h"
#include "common/ptid.h"

#include <span>
#include <string_view>
#include <vector>

namespace kiv {

struct bpstat;
struct breakpoint;
struct frame_id;
struct inferior;
struct kivarch;
struct objfile;
struct so_list;
struct target_vector;
struct thread_record;

// "set debug observer". While it is non-zero, each notification is first passed to `trace_notification`, which the
// module of the setting fills in.
inline int observer_debug = 0;
inline void (*trace_notification)(const char* event) = nullptr;

void warn_observer_not_attached();

// Calling it notifies the observers, newest first. One that is attached meanwhile misses this notification.
template <class... Args>
class observer_subject {
public:
    using observer = void (*)(Args...);

    constexpr explicit observer_subject(const char* event) : event_(event) {}

    void attach(observer function) { observers_.push_back(function); }

    void detach(observer function)
    {
        if (std::erase(observers_, function) == 0)
            warn_observer_not_attached();
    }

    void operator()(Args... args) const
    {
        if (observer_debug && trace_notification)
            trace_notification(event_);
        for (std::size_t i = observers_.size(); i-- > 0;)
            observers_[i](args...);
    }

private:
    const char* event_;
    std::vector<observer> observers_;
};

// clang-format off
#define KIV_EVENT(name, ...)                                                                                  \
    inline constinit observer_subject<__VA_ARGS__> observer_notify_##name{#name};                             \
    inline void observer_attach_##name(void (*function)(__VA_ARGS__)) { observer_notify_##name.attach(function); } \
    inline void observer_detach_##name(void (*function)(__VA_ARGS__)) { observer_notify_##name.detach(function); }

KIV_EVENT(normal_stop, const std::vector<bpstat>*, bool) // the stop chain, if any; whether the frame was printed
KIV_EVENT(target_changed, target_vector*)           // an assignment wrote registers or memory
KIV_EVENT(executable_changed)
KIV_EVENT(inferior_created, target_vector*, bool)   // from_tty
KIV_EVENT(solib_loaded, so_list*)
KIV_EVENT(solib_unloaded, so_list*)
KIV_EVENT(new_objfile, objfile*)                    // null: all symbol tables were discarded
KIV_EVENT(main_objfile_read, objfile*)              // before its breakpoints are set again
KIV_EVENT(objfile_released, objfile*)               // before its symbols and types are dropped
KIV_EVENT(new_thread, thread_record*)
KIV_EVENT(thread_exit, thread_record*, bool)        // silent
KIV_EVENT(thread_stop_requested, ptid)
KIV_EVENT(target_resumed, ptid)
KIV_EVENT(about_to_proceed)
KIV_EVENT(dummy_frame_popped, const frame_id&)      // the call is over, and its return breakpoint has served
KIV_EVENT(breakpoint_created, breakpoint*)
KIV_EVENT(breakpoint_deleted, breakpoint*)
KIV_EVENT(breakpoint_modified, breakpoint*)
KIV_EVENT(tracepoint_created, int)
KIV_EVENT(tracepoint_deleted, int)
KIV_EVENT(tracepoint_modified, int)
KIV_EVENT(architecture_changed, kivarch*)
KIV_EVENT(thread_ptid_changed, ptid, ptid)          // the old identifier, then the new
KIV_EVENT(inferior_added, inferior*)
KIV_EVENT(inferior_appeared, inferior*)
KIV_EVENT(inferior_exit, inferior*)
KIV_EVENT(inferior_removed, inferior*)
KIV_EVENT(memory_changed, core_addr, std::span<const byte>)
KIV_EVENT(before_prompt, std::string_view)
KIV_EVENT(kiv_datadir_changed)
KIV_EVENT(test_notification, int)
// clang-format on

#undef KIV_EVENT

} // namespace kiv
