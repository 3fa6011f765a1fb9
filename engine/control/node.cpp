/*
 * Steps the two junction types of the flow network. CNode keeps no material: it builds the
 * outflows' next value sets from the inflows' current ones. CPnode integrates composition, holdup,
 * enthalpy and pressure in its own record, then passes pressures, a flow limit and its state to
 * its streams. Both read the flows F and leave them alone. In a unit's stream list a positive
 * number is an inflow and a negative one an outflow. Attach sizes the records, so it must come
 * before ReadParameters and StepUnit.
 */
#include "engine/control/node.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"

namespace kestro {

KESTRO_FAMILY_MAKER(CNode)
KESTRO_FAMILY_MAKER(CPnode)

namespace {

constexpr double kTinyFlow = 1e-8; // kmol/h: sums below this skip the mixing
constexpr double kNoBound = 1e256; // kPa: pressure bound when no stream sets one

} // namespace

// ---------------------------------------------------------------------------------------------
// NODE

void CNode::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                   CReg* regulators, CManu* manuals, CGaug* gauges) {
    // Element 0 is a filler, since units count from 1. count must already be set here, as the base
    // Attach runs afterwards.
    records.assign(count + 1, NodeRecord{});
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CNode::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string_view name = line.word(2);
        const int i = DefineUnit(*this, name, defined);
        NodeRecord& r = records[i];
        CopyName(r.name, sizeof r.name, name); // fits: it matched a unit name
        ScanShort(line.word(3), r.mode);
    });
}

int CNode::StepUnit(int i) {
    const UnitRecord& u = units[i];
    const int n = u.streamCount;
    if (n < 2 || u.streams[0] <= 0) return 0; // the topology reader admits no such layout
    // The third stream tells the layouts apart: {5, -6, -7} splits 5 into 6 and 7, while {5, -6,
    // 7} brings 5 and 7 together in 6.
    const int s1 = u.streams[0];

    // Splitter: the inflow's state goes unchanged into every outflow.
    if (n >= 3 && u.streams[2] < 0) {
        const ValueSet& from = m.Current(s1);
        for (int k = 1; k < n; ++k)
            if (u.streams[k] < 0) m.Next(-u.streams[k]) = from;
        return 0;
    }
    const int out = std::abs(u.streams[1]);
    const std::int16_t mode = records[i].mode;
    // Pass-through takes the first inflow's state only; further inflows do not affect it.
    if (mode <= 0) {
        m.Next(out) = m.Current(s1);
        return 0;
    }

    // Mixing: the outflow keeps its last state unless there is something to mix.
    ValueSet& mix = m.Next(out);
    // Seeds the new set first, so that both early returns below leave a complete state and the
    // flash gets the last T and V.
    mix = m.Current(out);
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    double amount[kMaxComponents]; // kmol/h
    // Sum of all component flows. Inflows of 30 and 10 kmol/h with fractions 0.2 and 0.6 of a
    // component bring 6 + 6 = 12 kmol/h of it; S is 40, so its mixed fraction is 0.3.
    double S = 0;
    for (int c = 0; c < NC; ++c) {
        double Nc = 0;
        for (int k = 0; k < n; ++k)
            if (u.streams[k] > 0) Nc += m.streams[u.streams[k]].F * m.Current(u.streams[k]).x[c];
        amount[c] = std::max(Nc, 0.0);
        S += Nc;
    }
    if (S <= kTinyFlow) return 0;
    for (int c = 0; c < NC; ++c) mix.x[c] = amount[c] / S;

    double Ftot = 0;
    double FH = 0; // kJ/h
    // Mode 1 gives 0 (liquid) and mode 2 gives 1 (vapour), which serves as the vapour fraction
    // too. Two-phase modes do not use it.
    const int phase = mode - 1;
    for (int k = 0; k < n; ++k) {
        if (u.streams[k] <= 0) continue;
        const ValueSet& s = m.Current(u.streams[k]);
        const double F = m.streams[u.streams[k]].F;
        const double h = mode <= 2 ? basic.H(s.T, s.x, phase) : basic.H2(s.P, s.T, s.x, s.V);
        Ftot += F;
        FH += F * h;
    }
    if (Ftot <= kTinyFlow) return 0;
    const double Hmix = FH / Ftot; // kJ/kmol
    if (mode <= 2) {
        mix.T = basic.TfromH(Hmix, mix.x, phase);
        mix.V = phase;
    } else {
        double x[kMaxComponents];
        double y[kMaxComponents];
        double V = mix.V;
        // Flashes at the pressure of the outflow's upstream end, which another unit may set; x and
        // y are not used afterwards.
        mix.T = basic.PHFlash(m.streams[out].Pfr, Hmix, mix.x, mix.T, V, x, y);
        mix.V = V;
    }
    mix.E = Hmix;
    return 0;
}

std::span<std::uint8_t> CNode::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

void CNode::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int32_t>(count));
    s.Records(records, 1, count);
}

// ---------------------------------------------------------------------------------------------
// PNODE

void CPnode::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    records.assign(count + 1, PnodeRecord{});
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CPnode::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        std::int16_t mode = 0;
        double values[3] = {};
        std::string_view word;
        FieldScanner scan(line, 1); // "%s%s%hd%lf%lf%lf"
        (void)(scan.Word(word) && scan.Word(word) && scan.Short(mode) && scan.Double(values[0]) &&
               scan.Double(values[1]) && scan.Double(values[2]));
        const int converted = scan.converted();
        const std::string first(line.word(1));
        if (converted < 3) ThrowLoadError("PNODE(%s)缺少设备参数!", first.c_str());

        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        // The node's state starts as its feed's; the first stream must therefore be an inflow.
        const UnitRecord& u = units[i];
        if (u.streamCount < 1 || u.streams[0] <= 0)
            ThrowLoadError("PNODE %s的物流顺序错误!", name.c_str());

        PnodeRecord& r = records[i];
        CopyName(r.name, sizeof r.name, name); // fits: it matched a unit name
        r.mode = mode;
        // Values missing from the line keep what the record held, 0 after Attach. With K at 0 the
        // pressure moves only through its bounds.
        if (converted > 3) r.Pn = values[0];
        if (converted > 4) r.Mref = values[1];
        if (converted > 5) r.K = values[2];
        r.contents = m.Current(u.streams[0]);
        r.contents.M = 0;
    });
}

int CPnode::StepUnit(int i) {
    const UnitRecord& u = units[i];
    PnodeRecord& r = records[i];
    ValueSet& c = r.contents;
    const double dt = m.clock.stepHours;
    const int n = u.streamCount;
    const CBasic& basic = m.basic;
    const int NC = basic.NC;

    // Scan of the streams.
    c.P = kNoBound;
    double Pmax = 0;
    double Pmin = kNoBound;
    double Fin = 0;
    double Fout = 0;
    int active = 0;
    for (int k = 0; k < n; ++k) {
        const int s = u.streams[k];
        if (s > 0) {
            const double P = m.Current(s).P;
            c.P = std::min(c.P, P);
            Pmax = std::max(Pmax, P);
            Fin += m.streams[s].F;
        } else {
            const StreamRecord& st = m.streams[-s];
            Pmin = std::min(Pmin, st.Pto);
            Fout += st.F;
            if (st.F > 0) ++active;
        }
    }
    // Keeps the division in Fmax valid when no outflow is running.
    active = std::max(active, 1);

    // Components, kmol: at most half of a component's holdup leaves in one step.
    const double M = c.M;
    double last[kMaxComponents];
    std::copy_n(c.x, NC, last);
    for (int j = 0; j < NC; ++j) {
        const double a = M * c.x[j];
        double net = 0;
        for (int k = 0; k < n; ++k) {
            const int s = u.streams[k];
            if (s > 0)
                net += m.streams[s].F * m.Current(s).x[j];
            else
                net -= m.streams[-s].F * m.Current(-s).x[j];
        }
        // x holds kmol from here until NormaliseOr makes fractions of it again. With a = 8, dt =
        // 0.01 and net = -1000, the limit is -400, so 4 kmol remain instead of -2.
        c.x[j] = a + dt * std::max(net, -0.5 * a / dt);
    }
    basic.NormaliseOr(c.x, last); // an empty header keeps its composition

    // Holdup, kmol.
    double M1 = M + dt * (Fin - Fout);
    // Keeps at least a quarter of the old holdup: from 10 kmol, a net outflow of 900 kmol/h over
    // 0.01 h would leave 1, so 2.5 is kept.
    if (M1 < 0.25 * M) M1 = 0.25 * M;
    c.M = M1;

    // Enthalpy, kJ/kmol.
    if (M1 > 0) {
        double gain = 0;
        for (int k = 0; k < n; ++k) {
            const int s = u.streams[k];
            // Only inflows count, because outflows leave with the node's own enthalpy and do not
            // change it per kmol.
            if (s > 0) gain += (m.Current(s).E - c.E) * m.streams[s].F;
        }
        c.E += dt * gain / (M1 + 1e-64);
    }

    // Pressure, kPa, confined between the highest upstream and the lowest downstream pressure
    // (the lower bound wins). Without a reference holdup there is no holdup correction.
    const double D = M1 - r.Mref;
    // Grows with the square of the deviation and keeps its sign: Mref = 10, D = 2 and dt = 0.01
    // give 200 * 0.2 = 40 kmol/h.
    const double correction = r.Mref != 0 ? (D / dt) * std::fabs(D / r.Mref) : 0.0;
    r.Pn += r.K * ((Fin - Fout) + correction);
    r.Pn = std::min(r.Pn, Pmax);
    r.Pn = std::max(r.Pn, Pmin);

    // Temperature, K.
    if (r.mode <= 1) {
        // Here the mode is the phase itself, unlike NODE, where it is one higher; negative modes
        // count as liquid.
        const int phase = std::max<int>(r.mode, 0);
        c.T = basic.TfromH(c.E, c.x, phase);
        c.V = phase;
    } else {
        double x[kMaxComponents];
        double y[kMaxComponents];
        double V = c.V;
        // Uses c.P, the lowest inflow pressure found in the scan, not Pn.
        c.T = basic.PHFlash(c.P, c.E, c.x, c.T, V, x, y);
        c.V = V;
    }

    // Streams.
    const double Fmax = (0.75 * M1 / dt + 0.25 * Fin) / active;
    for (int k = 0; k < n; ++k) {
        const int s = u.streams[k];
        if (s > 0) {
            m.streams[s].Pto = r.Pn;
        } else {
            StreamRecord& st = m.streams[-s];
            st.Pfr = r.Pn;
            st.Fmax = Fmax;
            m.Next(-s) = c;
        }
    }
    return 0;
}

std::span<std::uint8_t> CPnode::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CPnode::UnitQuantity(int i, std::string_view quantity) const {
    // The size test covers a call before Attach, when count may exceed the records. The pointers
    // returned stay valid only until records is reassigned.
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    if (quantity == "HOLDUP") return &records[i].contents.M;
    if (quantity == "P") return &records[i].Pn;
    return nullptr;
}

void CPnode::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int32_t>(count));
    s.Records(records, 1, count);
}

} // namespace kestro
