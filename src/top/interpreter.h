// Interpreters: the ways of talking to a user or a front end. One is current at a time.
#pragma once

#include "common/errors.h"

#include <memory>
#include <optional>

namespace kiv {

struct ui_file;
struct ui_out;

struct interp {
    explicit interp(std::string_view its_name) : name(its_name) {}
    virtual ~interp() = default;

    // Once, before the first `resume`.
    virtual void init(bool /*top_level*/) {}
    virtual void resume() = 0;
    virtual void suspend() = 0;

    // Runs one command. A failure has been reported by the time it is returned.
    virtual std::optional<exception> exec(std::string_view command) = 0;

    virtual bool wants_prompt() const = 0;
    virtual ui_out& uiout() = 0;

    // The stream into which it wraps all output, if it does. A log then takes that stream's place.
    virtual ui_file** raw_output() { return nullptr; }

    virtual void command_loop();

    const std::string name;
    bool initialized = false;
    bool quiet = false; // no prompt, and no announcement of a switch
};

void interp_add(std::unique_ptr<interp> interpreter);
interp* interp_lookup(std::string_view name);
void interp_set(interp& interpreter, bool top_level);

// Removes what a front end has put in the place of questions and warnings.
void clear_interpreter_hooks();

// Null only early in start-up.
interp* current_interpreter();
interp* top_level_interpreter();

bool current_interp_display_prompt_p();

// Handles events for as long as any can come. An exception is printed and the prompt shown again.
void start_event_loop();

// Makes an interpreter count as current for a while, without suspending or resuming anything.
class scoped_temporary_interpreter {
public:
    explicit scoped_temporary_interpreter(std::string_view name);
    scoped_temporary_interpreter(const scoped_temporary_interpreter&) = delete;
    ~scoped_temporary_interpreter();

private:
    interp* previous_;
};

} // namespace kiv
