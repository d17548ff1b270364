/* Completes struct hidden, whose static object is reachable elsewhere through secret. */
struct hidden { int code; const char* word; };

static struct hidden the_secret = {42, "word"};
struct hidden* secret = &the_secret;
