/*
 * Runs a drum whose liquid lies in two layers, on top of the shared drum model. Loading fills the
 * drum record, gives the streams their phase bytes and divides the starting liquid by the
 * distribution ratios. A step advances the drum first, then shares the change of its liquid
 * between the layers, exchanges components, scales both layers to the drum's total and writes
 * limits and contents to the streams. Each stage works on the amounts left by the one before, so
 * their order is fixed.
 */
#include "engine/vessels/ttank.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/vessels/vessel_common.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro {

using namespace vessel;

KESTRO_FAMILY_MAKER(CTtank)

namespace {

constexpr std::uint8_t kVapourOutlet = 0;
constexpr std::uint8_t kUpperOutlet = 1;
constexpr std::uint8_t kLowerOutlet = 2;
constexpr double kTransferLimit = 0.9125; // share of the giving layer's amount per step

} // namespace

void CTtank::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    // One entry more than count, so unit numbers 1..count index directly. Assigning drops earlier
    // contents and can leave pointers handed out by UnitQuantity dangling.
    records.assign(static_cast<std::size_t>(count) + 1, TtankRecord{});
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CTtank::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined, "TANK %s 未在pmpm中定义!");
        const CBasic& basic = m.basic;
        const int NC = basic.NC;
        // With NC = 2 this asks for 13 words: the name is word 2, the drum's seven values are
        // words 3 to 9, the factors 10 and 11, the ratios 12 and 13. Upper outlet positions start
        // at word 14.
        if (line.count() < 2 * NC + 9) ThrowLoadError("TTANK %s 设备参数不足!", name.c_str());
        static constexpr DrumLoadTexts kTexts = {
            "TTANK %s 有夹套存在,物流顺序错误!", "物流%s, 物流%s 和 TTANK %s 相态不匹配!",
            "TTANK %s 没有液相出料!", "TTANK %s 没有气相出料!"};
        TtankRecord& t = records[i];
        t = TtankRecord{};
        DtankRecord& r = t.drum;
        const UnitRecord& u = units[i];
        LoadDrumLine(m, line, u, name, kTexts, r);
        for (int c = 0; c < NC; ++c) ScanField(line, 10 + NC + c, t.r[c]);

        // Phase bytes: vapour outlets 0, liquid outlets the lower liquid unless listed.
        const int processCount = DrumProcessStreams(r, u);
        // Inflows get the vapour byte too; it has no effect in StepUnit, which handles inflows
        // before it looks at the phase.
        for (int k = 0; k < u.streamCount && k < kUnitStrm; ++k)
            r.phase[k] =
                u.streams[k] < 0 && m.Current(-u.streams[k]).V < 0.5 ? kLowerOutlet : kVapourOutlet;
        for (int w = 10 + 2 * NC; w <= line.count(); ++w) {
            std::int16_t position = 0;
            if (!ScanShort(line.word(w), position)) break;
            if (position < 1 || position > processCount || u.streams[position - 1] > 0)
                ThrowLoadError("TTANK %s 的参数%hd错误!", name.c_str(), position);
            // A position listed twice also fails here, since the first listing has already changed
            // its byte to the upper outlet.
            if (r.phase[position - 1] != kLowerOutlet)
                ThrowLoadError("物流%s不是液相!", m.streams[-u.streams[position - 1]].name);
            r.phase[position - 1] = kUpperOutlet;
        }
        r.wallArea = std::numbers::pi * r.D * r.H;

        // The liquid divided per component: a light one (r > 10) all in A, a heavy one (r < 1)
        // all in B, otherwise B takes 1/(r + 1).
        t.liquidA = r.liquid;
        t.liquidB = r.liquid;
        // An empty drum gets a trace in each layer that still adds up to the drum's amount, and
        // the layers keep the copied composition. The return ends only this line's handler, and Li
        // stays 0.
        if (r.liquid.M <= 0) {
            r.liquid.M = 2e-200;
            t.liquidA.M = t.liquidB.M = 1e-200;
            return;
        }
        for (int c = 0; c < NC; ++c) {
            const double a = r.liquid.x[c] * r.liquid.M;
            // With a = 5 kmol and r = 4, B gets 5 / 5 = 1 and A keeps 4; with r = 0.5, B gets all
            // 5.
            const double b = t.r[c] > 10 ? 0.0 : (t.r[c] < 1 ? a : a / (t.r[c] + 1));
            t.liquidA.x[c] = a - b;
            t.liquidB.x[c] = b;
        }
        t.liquidA.M = basic.Normalise(t.liquidA.x);
        t.liquidB.M = basic.Normalise(t.liquidB.x);
        t.Li = std::min(LiquidMolarVolume(basic, t.liquidB.x) * t.liquidB.M / r.area, r.L);
    });
}

int CTtank::StepUnit(int i) {
    TtankRecord& t = records[i];
    DtankRecord& r = t.drum;
    const UnitRecord& u = units[i];
    const int processCount = DrumProcessStreams(r, u);
    if (processCount < 2) {
        const std::string text = platform::GbkFormat("三相罐%s的物流太少!", u.name);
        platform::FatalMessageBox(text, platform::ErrorCaption());
    }
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;
    // After this call the layers still hold the last step's amounts, and stage 1 relies on that to
    // find the change.
    const auto [Ptop, Pbottom] = StepDrumContents(m, r, u, processCount, kDtankRules);
    ValueSet& A = t.liquidA;
    ValueSet& B = t.liquidB;
    const ValueSet& liq = r.liquid;

    // 1. The change of each component's liquid amount, kmol, shared between the layers.
    double a[kMaxComponents];
    double b[kMaxComponents];
    for (int c = 0; c < NC; ++c) {
        const double heldA = A.M * A.x[c];
        const double heldB = B.M * B.x[c];
        const double w = liq.x[c] * liq.M - (heldA + heldB);
        // The split follows r M_A to M_B. With r = 4, 10 kmol in each layer and w = 1, A gets 40 /
        // 50 = 0.8 and B 0.2. The 1e-16 keeps the divisor above zero when both layers are empty.
        double wA = t.r[c] * A.M * w / (t.r[c] * A.M + B.M + 1e-16);
        wA = std::max(wA, -heldA);
        a[c] = std::max(0.0, heldA + wA);
        b[c] = std::max(0.0, w - wA + heldB);
    }
    A.M = basic.Normalise(a);
    B.M = basic.Normalise(b);
    std::copy_n(a, NC, A.x);
    std::copy_n(b, NC, B.x);

    // 2. Liquid-liquid exchange towards x_A = r x_B, kmol from A to B.
    for (int c = 0; c < NC; ++c) {
        // Goes about half the way to balance. With x_A = 0.5, x_B = 0.2, r = 1 and 10 kmol in each
        // layer, N = 0.5 * 0.3 / 0.2 = 0.75 kmol, which leaves 0.425 and 0.275: the gap falls from
        // 0.3 to 0.15.
        double N = 0.5 * (A.x[c] - t.r[c] * B.x[c]) / (t.r[c] / (B.M + 1e-8) + 1 / (A.M + 1e-32));
        if (N > 0) N = std::min(N, kTransferLimit * A.M * A.x[c]);
        if (N < 0) N = std::max(N, -kTransferLimit * B.M * B.x[c]);
        a[c] = A.M * A.x[c] - N;
        b[c] = B.M * B.x[c] + N;
    }
    A.M = basic.Normalise(a);
    B.M = basic.Normalise(b);
    std::copy_n(a, NC, A.x);
    std::copy_n(b, NC, B.x);

    // 3. The layers hold the drum's liquid.
    A.M = std::max(liq.M * A.M / (A.M + B.M + 1e-201), 1e-200);
    // Taken as the remainder, so the layers add up to the drum's liquid even where stage 1 clipped
    // an amount at zero.
    B.M = std::max(0.0, liq.M - A.M);

    // 4. Temperatures and enthalpies.
    A.T = B.T = r.vapour.T;
    A.E = basic.H(A.T, A.x, 0);
    B.E = basic.H(B.T, B.x, 0);

    // 5. Interface, m, and the layers' bottom pressures, kPa.
    t.Li = std::min(LiquidMolarVolume(basic, B.x) * B.M / r.area, r.L);
    A.P = basic.Mw(A.x) * A.M * physics::kGravityKpa / r.area + r.vapour.P;
    B.P = liq.P;
    A.V = B.V = 0;
    r.vapour.V = 1;

    // 6. Streams.
    const double FmaxA = r.L - t.Li >= kLeastLayer ? 0.05 * A.M / dt : 0.0;
    // At most 5 % of a layer may leave through one outlet per step: 10 kmol at dt = 0.001 h allows
    // 500 kmol/h.
    const double FmaxB = t.Li >= kLeastLayer ? 0.05 * B.M / dt : 0.0;
    for (int k = 0; k < processCount; ++k) {
        const int s = u.streams[k];
        if (s > 0) {
            m.streams[s].Pto = Ptop;
            continue;
        }
        StreamRecord& out = m.streams[-s];
        switch (r.phase[k]) {
        case kVapourOutlet:
            out.Pfr = Ptop;
            out.Fmax = 0.1 * r.vapour.M / dt;
            CopyDrumContents(m.Next(-s), r.vapour, NC);
            break;
        case kUpperOutlet:
            out.Pfr = Pbottom;
            out.Fmax = FmaxA;
            CopyDrumContents(m.Next(-s), A, NC);
            break;
        default:
            out.Pfr = Pbottom;
            out.Fmax = FmaxB;
            CopyDrumContents(m.Next(-s), B, NC);
            break;
        }
    }
    return 0;
}

std::span<std::uint8_t> CTtank::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CTtank::UnitQuantity(int i, std::string_view quantity) const {
    // The size check also covers a count that is larger than the records allocated so far.
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    const TtankRecord& t = records[i];
    const DtankRecord& r = t.drum;
    if (quantity == "LEVEL") return &r.L;
    if (quantity == "INTERFACE") return &t.Li;
    if (quantity == "P") return &r.vapour.P;
    if (quantity == "PBOTTOM") return &r.liquid.P;
    if (quantity == "T") return &r.vapour.T;
    if (quantity == "HOLDUP") return &r.M;
    if (quantity == "HOLDUP_V") return &r.vapour.M;
    if (quantity == "HOLDUP_L") return &r.liquid.M;
    if (quantity == "HOLDUP_A") return &t.liquidA.M;
    if (quantity == "HOLDUP_B") return &t.liquidB.M;
    if (quantity == "Q" || quantity == "DUTY") return &r.Q;
    return nullptr;
}

void CTtank::Transfer(StateStream& s) {
    TransferRecords(s, records);
}

} // namespace kestro
