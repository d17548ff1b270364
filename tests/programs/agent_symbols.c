/* The variables by which the debugger finds an in-process agent and talks to it. */
#include "runtime.h"

int kiv_agent_helper_thread_id = 7;
unsigned char kiv_agent_cmd_buf[64];
unsigned kiv_agent_capability = 0x5;

int main(void)
{
    return kiv_agent_cmd_buf[0] + kiv_agent_helper_thread_id + (int)kiv_agent_capability;
}
