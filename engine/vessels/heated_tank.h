#pragma once
// CHeatedTank: what the heated tanks share (ATANK, BTANK, and the tanks built on them). A tank
// has a vertical cylinder, two heaters (a heat-transfer term towards a fixed temperature, scaled
// by a regulator output or a manual value and switched by the switch bytes 12 and 13 of its
// record), the natural-convection loss to the surroundings and a gas pressure that relaxes
// towards the ideal gas. Its parameter line begins with the same 20 fields:
//   "first name D H Lov amin L T P stream1 stream2 kloss source1 UA1 T1 rev1 source2 UA2 T2 rev2
//   kP" (temperatures in C), scanned as "%s%lf%lf%lf%lf%lf%lf%lf%s%s" from word 2 and
//   "%lf%s%lf%lf%hd%s%lf%lf%hd%lf" from word 12.
//
// Record is the family's parameter record with at least: name[12], heater1On, heater2On (bytes
// 12 and 13), area, H, D, Lov, kP, L, T, P, src1, src2, rev1, rev2, amin, kloss, UA1, UA2, T1,
// T2, wallMass, surface, volume, M.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/vessels/vessel_common.h"

namespace kestro {

template <class Record> class CHeatedTank : public CUnit {
public:
    using CUnit::CUnit;

    // One zeroed record per unit with both heaters on: they are on before the unit file is read,
    // so that a switch's initial value wins wherever its section stands.
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override {
        Record on;
        on.heater1On = on.heater2On = 1;
        records.assign(static_cast<std::size_t>(count) + 1, on);
        CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
    }
    std::span<std::uint8_t> ParameterRecord(int i) override { return RecordBytes(records, i); }
    // "LEVEL" m, "P" kPa, "T" K, "HOLDUP" kmol; "OVERFLOW" kmol removed at the overflow
    // height without a stream since load, for a family that counts it.
    const double* UnitQuantity(int i, std::string_view quantity) const override {
        if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
        return Quantity(records[i], quantity);
    }
    // The same quantities of one record.
    static const double* Quantity(const Record& r, std::string_view quantity) {
        if (quantity == "LEVEL") return &r.L;
        if (quantity == "P") return &r.P;
        if (quantity == "T") return &r.T;
        if (quantity == "HOLDUP") return &r.M;
        if constexpr (requires { r.overflowed; })
            if (quantity == "OVERFLOW") return &r.overflowed;
        return nullptr;
    }

    std::vector<Record> records{Record{}}; // 0..count

protected:
    // The names of the common fields; "-" where the line has none.
    struct LineNames {
        std::string_view stream1 = "-";
        std::string_view stream2 = "-";
        std::string_view source1 = "-";
        std::string_view source2 = "-";
        bool heatersComplete = false; // the heater group converted up to kP: a line with more
                                      // fields after it goes on scanning from word 22
    };

    // Scans the common fields of a parameter line into r (and copies the unit name).
    LineNames ScanCommonFields(const TokenReader& line, std::string_view name, Record& r) const {
        CopyUnitName(r.name, name);
        LineNames names;
        std::string_view word;
        FieldScanner a(line, 2); // "%s%lf%lf%lf%lf%lf%lf%lf%s%s"
        (void)(a.Word(word) && a.Double(r.D) && a.Double(r.H) && a.Double(r.Lov) &&
               a.Double(r.amin) && a.Double(r.L) && a.Double(r.T) && a.Double(r.P) &&
               a.Word(names.stream1) && a.Word(names.stream2));
        FieldScanner b(line, 12); // "%lf%s%lf%lf%hd%s%lf%lf%hd%lf"
        (void)(b.Double(r.kloss) && b.Word(names.source1) && b.Double(r.UA1) && b.Double(r.T1) &&
               b.Short(r.rev1) && b.Word(names.source2) && b.Double(r.UA2) && b.Double(r.T2) &&
               b.Short(r.rev2) && b.Double(r.kP));
        names.heatersComplete = b.converted() == 10;
        return names;
    }

    // The heater source codes of the two source names; a name that is neither a regulator, a
    // manual operator nor "-" ends the load with wrongSource (unit name, source name).
    void SetHeaterSources(Record& r, const LineNames& names, std::string_view name,
                          const char* wrongSource) const {
        const std::string_view sources[2] = {names.source1, names.source2};
        std::int16_t* codes[2] = {&r.src1, &r.src2};
        for (int h = 0; h < 2; ++h) {
            const std::int16_t code = FindHeaterSource(reg, manu, sources[h]);
            if (code < 0)
                ThrowLoadError(wrongSource, std::string(name).c_str(),
                               std::string(sources[h]).c_str());
            *codes[h] = code;
        }
    }

    // The stream numbers of the two stream names of the line (the initial liquid and vapour of a
    // two-phase tank); a name that is no stream ends the load with wrongStream (unit name,
    // stream name).
    void FindInitialStreams(const LineNames& names, std::string_view name, const char* wrongStream,
                            int (&streams)[2]) const {
        const std::string_view initial[2] = {names.stream1, names.stream2};
        for (int p = 0; p < 2; ++p) {
            const std::string stream(initial[p]);
            streams[p] = m.streams.FindStream(stream);
            if (streams[p] == 0)
                ThrowLoadError(wrongStream, std::string(name).c_str(), stream.c_str());
        }
    }

    // The temperatures in K, the cylinder (D and H at least 0.01 m) and a level below the top.
    // A negative overflow height, heat-loss factor or heater capacity has no meaning (it would
    // empty the tank below nothing, or heat it away from its source without end): each is
    // raised to 0.
    static void SetShape(Record& r) {
        r.Lov = std::max(r.Lov, 0.0);
        r.kloss = std::max(r.kloss, 0.0);
        r.UA1 = std::max(r.UA1, 0.0);
        r.UA2 = std::max(r.UA2, 0.0);
        r.T += physics::kCelsiusZero;
        r.T1 += physics::kCelsiusZero;
        r.T2 += physics::kCelsiusZero;
        const TankShape shape = MakeTankShape(r.D, r.H);
        r.area = shape.area;
        r.volume = shape.volume;
        r.surface = shape.surface;
        r.wallMass = shape.wallMass;
        r.L = std::min(r.L, r.H);
    }

    // The heat the heaters and the surroundings give the contents at r.T, kW. capacity is the
    // heat capacity of the contents and the wall, kJ/K: no term carries the contents past its
    // own temperature (a heater's, the surroundings') within the step.
    double HeatInput(const Record& r, double capacity) const {
        const double perStep = capacity / (3600 * m.clock.stepHours); // kW per K
        auto bounded = [perStep](double q, double towards) {
            const double most = perStep * std::fabs(towards);
            return std::fabs(q) > most ? std::copysign(most, q) : q;
        };
        const double q1 =
            r.heater1On
                ? bounded(r.UA1 * HeaterDrive(reg, manu, r.src1, r.rev1) * (r.T1 - r.T), r.T1 - r.T)
                : 0.0;
        const double q2 =
            r.heater2On
                ? bounded(r.UA2 * HeaterDrive(reg, manu, r.src2, r.rev2) * (r.T2 - r.T), r.T2 - r.T)
                : 0.0;
        const double Tamb = m.sys.referenceT;
        const double qa = bounded(AmbientHeat(Tamb, r.T, r.kloss, r.surface), Tamb - r.T);
        return q1 + qa + q2;
    }

    // Whether both heater sources address elements of this model (after a restore).
    bool HeaterSourcesValid(const Record& r) const {
        return HeaterSourceValid(reg, manu, r.src1) && HeaterSourceValid(reg, manu, r.src2);
    }
};

} // namespace kestro
