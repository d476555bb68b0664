// A tariff for the tests: a table read as a run reads one, and a tariff file
// given as a string, read piece by piece as the loader reads a file, its
// lines numbered from 1. Each test has its own.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/piece_reader.h"
#include "tariff/tariff_file.h"

// A test's tariff: its table, and the reader of its lines one at a time.
struct test_tariff {
    tariff_table table;
    tariff_reader reader{table};
    std::vector<telecom_pay> &pay = table.pay;

    test_tariff() = default;
    test_tariff(const test_tariff &) = delete;
    test_tariff &operator=(const test_tariff &) = delete;

    void read_line(std::string_view text, int line_number = 0)
    {
        reader.read_pay_line(text, line_number);
    }

    // Empties the tariff.
    void reset()
    {
        table = tariff_table();
        reader = tariff_reader(table);
    }

    // Reads file into the tariff, as the loader does (checking: as with
    // /V). Returns the number of its last line.
    int read(std::string file, bool checking = false)
    {
        reset();
        tariff_reader file_reader(table, checking);
        FILE *in = fmemopen(file.data(), file.size(), "rb");
        piece_reader pieces(in);
        piece p;
        int number = 1;
        while (pieces.next(p)) {
            file_reader.read_pay_line(p.text, number);
            number += p.text.back() == '\n';
        }
        file_reader.end_pay_file();
        fclose(in);
        return number;
    }
};
