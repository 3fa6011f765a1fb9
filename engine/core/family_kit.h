#pragma once
// The family kit: what every unit family's reader uses, so that a new family is its file pair,
// one row of the family registry and one row of the conformance test.
//
// Adding a family (the type's row in engine/core/family_registry.h names CUnbuiltFamily):
//  1. Write its file pair in the folder of its kind (engine/vessels, engine/exchangers ...): a
//     class derived from CUnit with `static constexpr int kType = unit_type::KEYWORD;`, its
//     parameter record (plain data: it is the family's part of the state image and switches
//     address its bytes from byte 12 on), and in the .cpp `KESTRO_FAMILY_MAKER(CClass)` inside
//     namespace kestro. Name the .cpp (and its tests) in the folder's CMakeLists.txt. A tank with
//     the two heaters of ATANK and BTANK derives from CHeatedTank (engine/vessels/heated_tank.h);
//     a family of types 15..32 from CCommonRecordFamily, whose records of 512524 bytes hold the
//     family's record at their start.
//  2. Its ReadParameters loops over the section with ForEachSectionLine, finds and counts the
//     unit of each line with DefineUnit (which ends the load with "<KEYWORD> <name> 未在pmpm中
//     定义!" for a name that is no unit of the family) and scans the fields with FieldScanner,
//     as one scanf format of the line would; a single field outside a format with ScanField.
//     Both end the load with the unit file's data error for a value that is no finite number
//     ("nan", "inf", "1e309"), so a record never holds one from the file.
//  3. Replace CUnbuiltFamily by the class in the registry row, and add the family's row to the
//     conformance table (engine/core/tests/doc_family_conformance_test.cpp).
// The temperatures, pressures and holdups of a record are in K, kPa and kmol; the constants of
// physics:: (engine/core/physical_constants.h) are the only gas constant, 0 °C and g.
//
// Sections of families without units: the unit file's reader hands a family's section to its
// ReadParameters only when the topology has units of the family. The section of a family without
// units (a stored unit file keeps the sections of deleted units) is consumed by RegisterUnits:
// its lines count against topology entry 0 and raise no error. A family with units keeps its own
// "not defined in pmpm" message for a name it does not know.

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/family_registry.h"
#include "engine/core/physical_constants.h"
#include "engine/core/tokens.h"
#include "engine/core/unit.h"

namespace kestro {

// Defines MakeFamily<Family> (the registry's constructor of the family); in namespace kestro of
// the family's .cpp.
#define KESTRO_FAMILY_MAKER(Family)                                                                \
    template <> std::unique_ptr<CUnit> MakeFamily<Family>(Model & model, int) {                    \
        return std::make_unique<Family>(model);                                                    \
    }

// Reads the lines of a section until the "$" line (consumed) or the end of the file, skipping
// comments and lines without words, and calls line(in) for each other line.
template <class LineHandler> void ForEachSectionLine(TokenReader& in, LineHandler&& line) {
    while (in.Next()) {
        if (in.count() == 0 || in.IsComment()) continue;
        if (in.IsSectionMark()) return;
        line(in);
    }
}

// Counts one definition of entry `number` of a definition counter (a topology unit or a control
// element, 0 for a line that names none). Saturates: never wraps back to "defined once".
inline void CountDefinition(std::uint8_t* defined, int number) {
    if (defined[number] < 255) ++defined[number];
}

// The family unit number 1..count named `name`, counted in defined[] by its topology number.
// A name that is no unit of the family ends the load: "<KEYWORD> <name> 未在pmpm中定义!".
int DefineUnit(const CUnit& family, std::string_view name, std::uint8_t* defined);
// The same for a family whose message names it otherwise ("TANK %s 未在pmpm中定义!" of TTANK):
// unknownText takes the name for its one %s.
int DefineUnit(const CUnit& family, std::string_view name, std::uint8_t* defined,
               const char* unknownText);

// The reader of a section whose lines only register units: each line counts against the
// topology number of the family unit named by its first word, or against entry 0.
void RegisterUnits(const CUnit& family, TokenReader& in, std::uint8_t* defined);

// Reads the words of the current line from word `first` (1-based) on, as one scanf format
// would: the first word that is missing or does not convert stops the scan, and later fields
// keep their values. Each call returns false, and leaves `out` unchanged, once the scan has
// stopped.
class FieldScanner {
public:
    FieldScanner(const TokenReader& in, int first) : in_(in), next_(first) {}

    bool Word(std::string_view& out) {
        if (!ok_ || next_ > in_.count()) return ok_ = false;
        out = in_.word(next_++);
        ++converted_;
        return true;
    }
    // A value that is no finite number ("nan", "inf", "1e309") ends the load with the unit
    // file's data error naming the file, the line and the word (ScanField).
    bool Double(double& out) {
        return Convert([&] { return ScanField(in_, next_, out); });
    }
    bool Float(float& out) {
        return Convert([&] { return ScanField(in_, next_, out); });
    }
    bool Short(std::int16_t& out) {
        return Convert([&] { return ScanShort(in_.word(next_), out); });
    }
    // A %hd field kept in one byte (its low byte).
    bool Byte(std::uint8_t& out) {
        std::int16_t value = 0;
        if (!Short(value)) return false;
        out = static_cast<std::uint8_t>(value);
        return true;
    }
    // Fields converted so far (words included).
    int converted() const { return converted_; }

private:
    template <class Scan> bool Convert(Scan&& scan) {
        if (!ok_ || next_ > in_.count() || !scan()) return ok_ = false;
        ++next_;
        ++converted_;
        return true;
    }

    const TokenReader& in_;
    int next_;
    int converted_ = 0;
    bool ok_ = true;
};

} // namespace kestro
