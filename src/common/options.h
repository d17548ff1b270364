// What start-up decides and the top level keeps, for modules everywhere to read.
#pragma once

#include <climits>
#include <string>

namespace kiv {

inline constexpr const char* kiv_version = "7.5.1";
inline constexpr const char* host_name = "ppc-amigaos";
inline constexpr const char* target_name = "ppc-amigaos";
inline constexpr const char* init_file_name = ".kivinit";

inline bool batch_mode = false;
inline bool silent_batch_mode = false;
inline bool xdb_compat = false;
inline bool dbx_compat = false;
inline bool readnow_symbols = false;
inline bool epoch_output = false;
inline bool open_for_writing = false; // the variable of "set write"

// With `return_child_status` the debugger exits as the program last did.
inline bool return_child_status = false;
inline int child_exit_status = -1;

inline std::string program_name;
inline std::string interpreter_name;
inline std::string working_directory;
inline std::string system_root;          // the variable of "set sysroot"
inline std::string debug_file_directory; // the variable of "set debug-file-directory"
inline std::string data_directory;

inline bool info_verbose = false;      // "set verbose"
inline bool confirm_operations = true; // "set confirm"
inline int annotation_level = 0;
inline bool exec_done_display = false;

// The current line began with "server ": a front end sent it, and it is to leave no trace.
inline bool server_command = false;

// Whether an execution command may return while the program still runs. Off during start-up and inside scripts.
inline bool interp_async_mode = false;

// A synchronous execution command owns the terminal.
inline bool foreground_execution = false;

inline int baud_rate = -1;
inline int remote_timeout = 2;
inline int remote_debug = 0;
inline int watchdog = 0;

} // namespace kiv
