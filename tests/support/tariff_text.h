// A tariff for the tests: a table read as a run reads one, and a tariff file
// given as a string, read piece by piece as the loader reads a file, its
// lines numbered from 1.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/piece_reader.h"
#include "tariff/tariff_file.h"

// The tests' tariff, its table, and the reader of its lines one at a time.
inline tariff_table test_pay;
inline std::vector<telecom_pay> &pay = test_pay.pay;
inline tariff_reader test_pay_reader(test_pay);

inline void read_pay_line(std::string_view text, int line_number = 0)
{
    test_pay_reader.read_pay_line(text, line_number);
}

// Empties the tests' tariff.
inline void tariff_reset()
{
    test_pay = tariff_table();
    test_pay_reader = tariff_reader(test_pay);
}

// Reads file into the tests' tariff, as the loader does (checking: as with
// /V). Returns the number of its last line.
inline int read_tariff(std::string file, bool checking = false)
{
    tariff_reset();
    tariff_reader reader(test_pay, checking);
    FILE *in = fmemopen(file.data(), file.size(), "rb");
    piece_reader pieces(in);
    piece p;
    int number = 1;
    while (pieces.next(p)) {
        reader.read_pay_line(p.text, number);
        number += p.text.back() == '\n';
    }
    reader.end_pay_file();
    fclose(in);
    return number;
}
