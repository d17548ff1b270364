// Stop replies: their grammar, the queue of those that arrived before they were waited for, and the "Stop:"
// notifications of non-stop mode.
#pragma once

#include "common/basic_types.h"
#include "common/ptid.h"
#include "target/wait_status.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kiv {

struct expedited_register {
    int regnum;
    std::vector<byte> bytes;
};

struct stop_reply {
    ptid thread = null_ptid;
    wait_status_record status{.kind = TARGET_WAITKIND_IGNORE};
    std::vector<expedited_register> registers;
    bool stopped_by_watchpoint = false;
    core_addr watch_address = 0;
    bool libraries_changed = false;
    bool replay_event = false;
    int core = -1;
};

// Signal numbers on the wire are the debugger's own.
stop_reply parse_stop_reply_text(std::string_view reply);

// The event-loop work that notifications and queued stops mark; made once, when the module registers.
void create_stop_reply_tokens();

void dispatch_notification(std::string_view body);
void drain_stop_notifications();
bool have_pending_notification();

void queue_stop_reply(stop_reply reply);
std::optional<stop_reply> take_queued_stop_reply(ptid filter);
bool stop_reply_queued_for(ptid thread);
void discard_stop_replies(int pid); // -1 for all

} // namespace kiv
