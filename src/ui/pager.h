// The size of the screen, and the pause after each screenful.
#pragma once

namespace kiv {

// The largest unsigned value means unlimited.
extern unsigned page_height;
extern unsigned chars_per_line;
extern bool pagination_on;

// "set debug timestamp"
extern bool debug_timestamp;

void reset_page_counters();

// Asks the line editor and the terminal description.
void setup_page_size();

// Tells the line editor the sizes of the settings.
void apply_screen_size();

// Batch mode for a while: no pauses, no wrapping and no questions.
class scoped_batch_page_size {
public:
    scoped_batch_page_size();
    scoped_batch_page_size(const scoped_batch_page_size&) = delete;
    ~scoped_batch_page_size();

private:
    unsigned height_;
    unsigned width_;
    bool batch_mode_;
};

} // namespace kiv
