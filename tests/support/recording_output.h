// An output for tests: it writes down, one line of text per call, what it
// was handed, so that two scans can be compared as strings.
#pragma once

#include <string>

#include "usage_log/call_output.h"

// Appends each record and the end of the log to one string as they arrive, so scans that differ
// only in order differ in text too.
class recording_output : public call_output {
public:
    explicit recording_output(bool transfers = true) : transfers_(transfers) {}

    // The flag changes only this answer: take writes whatever transfers a record holds.
    size_t wants_transfers() const override { return transfers_ ? keep_every_transfer : 0; }

    void take(const call_record &r) override
    {
        const connect &c = r.c;
        // A duration that is not known gets a ? after its seconds, so a known 0 and an unknown 0
        // read differently.
        seen += c.date + "|" + c.time + "|" + c.bbs_name + "|" + c.bbs_phone + "|" +
                c.bbs_settings + "|" + c.online + "|" + c.hangup + "|" + c.exit + "|" +
                std::to_string(r.seconds) + (r.seconds_known ? "" : "?") + "|" + r.price_text +
                "|" + r.prefix + "|" + std::to_string(r.tariff_line) + "|" +
                std::to_string(r.downloads) + "/" + std::to_string(r.uploads);
        for (size_t i = 0; i < c.down.size(); i++)
            seen += " v[" + c.down[i].file + "|" + c.down[i].protocol + "|" +
                    std::to_string(c.down[i].cps) + "]";
        for (size_t i = 0; i < c.up.size(); i++)
            seen += " ^[" + c.up[i].file + "|" + c.up[i].protocol + "|" +
                    std::to_string(c.up[i].cps) + "]";
        seen += "\n";
    }

    void end(const log_end &e) override
    {
        // The name is added only inside a connection, so leftovers in open_connection cannot make
        // two scans differ.
        seen += "end " + std::to_string(e.size) + " " + std::to_string(e.session_from) +
                (e.in_connection ? " in connection " + e.open_connection.bbs_name : "") + "\n";
    }

    // Never cleared here: scans to be compared need an object each.
    std::string seen;

private:
    bool transfers_;
};
