// Opening an output.
#include "outputs/open_output.h"

std::unique_ptr<call_output> open_output(run_facts &facts, const char *what, const char *name,
                                         const char *default_name,
                                         std::unique_ptr<call_output> (*make)(std::unique_ptr<out_stream>))
{
    std::unique_ptr<out_stream> s = my_openw_file(name, default_name);
    if (!s)
        return nullptr;
    // Noted only once a stream is open, so no failed output is listed, and before the move below,
    // which takes the stream from s.
    facts.outputs.push_back({what, s->name});
    return make(std::move(s));
}
