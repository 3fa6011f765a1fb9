#include "engine/exchangers/treac.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/exchangers/unit_data_file.h"
#include "platform/text.h"

namespace kestro {

KESTRO_FAMILY_MAKER(CTreac)

namespace {

constexpr double kAvailable = 0.99998;                     // share of a reactant a step may consume
constexpr double kMetalHeat = physics::kSteelHeatCapacity; // kJ/(kg K)
constexpr double kMinFlow = 1e-16; // kmol/h; below it the reactor is at rest

// The words of one reaction line: NC integer coefficients, the key, the conversion, the heat.
class ReactionLine : public DataLineParser {
public:
    using DataLineParser::DataLineParser;

    std::int16_t Coefficient(int i) const {
        const double value = Number(i);
        if (value != std::trunc(value) || std::fabs(value) > 32767)
            Fail("文件%s(第%d行)中的数据%s错误!", in_.word(i));
        return static_cast<std::int16_t>(value);
    }
    double Fraction(int i) const {
        const double value = Number(i);
        if (value < 0 || value > 1) Fail("文件%s(第%d行)中的数据%s错误!", in_.word(i));
        return value;
    }
    using DataLineParser::Number;
};

} // namespace

void CTreac::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    records.assign(count + 1, TreacRecord{});
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CTreac::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        // "%s%s" from the second field: the name and the reactor file.
        if (line.count() < 3) ThrowLoadError("TREAC %s 缺少设备参数!", name.c_str());
        const UnitRecord& u = units[i];
        if (u.streamCount != 2 || u.streams[0] <= 0 || u.streams[1] >= 0)
            ThrowLoadError("TREAC %s 的物流顺序错误!", name.c_str());

        TreacRecord& r = records[i];
        r = TreacRecord{};
        std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
        if (!CopyName(r.reactorFile, sizeof r.reactorFile, line.word(3)))
            ThrowLoadError("TREAC %s 的反应器文件名%s超过%d个字符!", name.c_str(),
                           std::string(line.word(3)).c_str(),
                           static_cast<int>(sizeof r.reactorFile) - 1);
        ReadReactorFile(r);
        r.T = m.Current(u.streams[0]).T;
    });
}

void CTreac::ReadReactorFile(TreacRecord& r) {
    UnitDataFile file(m, r.reactorFile);
    const char* fileName = file.name().c_str();
    const TokenReader& line = file.line();
    const int nc = m.basic.NC;

    // 1. "%s%lf%lf%lf": the unit's name and K1, K2, K3.
    if (!file.NextDataLine())
        ThrowLoadError("文件%s(第%d行)中缺少数据!", fileName, line.lineNumber());
    const std::string named(line.word(1));
    if (!platform::EqualsNoCase(named, r.name))
        ThrowLoadError("读反应器文件时名称不匹配: %s <=> %s!", named.c_str(), r.name);
    double* constants[3] = {&r.K1, &r.K2, &r.K3};
    for (int k = 0; k < 3; ++k)
        if (!ScanField(line, k + 2, *constants[k]))
            ThrowLoadError("文件%s(第%d行)中缺少数据!", fileName, line.lineNumber());

    // 2. The reactions, one a line.
    while (file.NextDataLine()) {
        if (r.reactionCount == TreacRecord::kMaxReactions)
            ThrowLoadError("文件%s中反应器数目大于%d!", fileName, TreacRecord::kMaxReactions);
        const ReactionLine words(line);
        const int n = r.reactionCount;
        for (int c = 0; c < nc; ++c) r.nu[n][c] = words.Coefficient(c + 1);
        const std::int16_t key = words.Coefficient(nc + 1);
        // The key is a reactant of its reaction: its conversion is what the reaction consumes.
        if (key < 0 || key >= nc || r.nu[n][key] >= 0)
            ThrowLoadError("文件%s中组分名称无效!", fileName);
        r.key[n] = key;
        r.conversion[n] = words.Fraction(nc + 2);
        r.heat[n] = words.Number(nc + 3);
        ++r.reactionCount;
    }
}

int CTreac::StepUnit(int i) {
    TreacRecord& r = records[i];
    const UnitRecord& u = units[i];
    const int inlet = u.streams[0];
    const int outlet = -u.streams[1];
    const CBasic& basic = m.basic;
    const int nc = basic.NC;
    const int R = r.reactionCount;
    // The upstream unit has written the inlet's next set earlier in this step.
    const ValueSet& in = m.Next(inlet);
    const double F = m.streams[inlet].F; // kmol/h
    if (!(F >= kMinFlow)) return 0;

    // 2. Extents, kmol/h of key component converted.
    double e0[TreacRecord::kMaxReactions];
    double e[TreacRecord::kMaxReactions];
    for (int k = 0; k < R; ++k) e[k] = e0[k] = in.x[r.key[k]] * F * r.conversion[k];

    // 3.-4. Where the reactions together demand more of a reactant than the feed brings, every
    // reaction that uses it is scaled by supply over demand (taken on the unscaled extents, so
    // the order of the components does not matter).
    for (int c = 0; c < nc; ++c) {
        double demand = 0; // kmol/h
        for (int k = 0; k < R; ++k)
            if (r.nu[k][c] < 0) demand += e0[k] * r.nu[k][c] / r.nu[k][r.key[k]];
        const double available = in.x[c] * F * kAvailable;
        if (!(demand > available)) continue;
        const double share = available / demand;
        for (int k = 0; k < R; ++k)
            if (r.nu[k][c] < 0) e[k] = std::min(e[k], e0[k] * share);
    }

    // 5.-6. Outlet composition and the heat of reaction, kJ/h.
    double n[kMaxComponents];
    for (int c = 0; c < nc; ++c) {
        n[c] = in.x[c] * F;
        for (int k = 0; k < R; ++k)
            n[c] -= static_cast<double>(r.nu[k][c]) * e[k] / r.nu[k][r.key[k]];
    }
    double Qr = 0;
    for (int k = 0; k < R; ++k) Qr += e[k] * r.heat[k];
    r.Qr = Qr;

    // 7.-9. Outlet enthalpy less the loss, then its temperature and phase at the outlet's
    // pressure.
    ValueSet& out = m.Next(outlet);
    basic.Normalise(n);
    std::copy_n(n, nc, out.x);
    const double Fout = m.streams[outlet].F;
    const double loss = (r.T - m.sys.referenceT) * r.K1 * r.K2; // kJ/h
    out.E = in.E + (Qr - loss) / (r.K3 * kMetalHeat + Fout + 1e-16);
    double x[kMaxComponents];
    double y[kMaxComponents];
    double V = out.V;
    out.T = basic.PHFlash(m.streams[outlet].Pfr, out.E, out.x, out.T, V, x, y);
    out.V = V;
    out.P = in.P;
    r.T = out.T;
    return 0;
}

std::span<std::uint8_t> CTreac::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CTreac::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    if (quantity == "T") return &records[i].T;
    if (quantity == "QR") return &records[i].Qr;
    return nullptr;
}

bool CTreac::ReactionsValid(const TreacRecord& r) const {
    if (r.reactionCount < 0 || r.reactionCount > TreacRecord::kMaxReactions) return false;
    for (int k = 0; k < r.reactionCount; ++k)
        if (r.key[k] < 0 || r.key[k] >= m.basic.NC || r.nu[k][r.key[k]] >= 0) return false;
    return true;
}

void CTreac::Transfer(StateStream& s) {
    if (!TransferRecords(s, records)) return;
    for (int i = 1; i <= count; ++i)
        if (!ReactionsValid(records[i])) s.Fail();
}

} // namespace kestro
