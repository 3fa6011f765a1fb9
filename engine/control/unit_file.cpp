/*
 * Loads the unit parameter file by reading it twice, because a line may refer by name to an
 * element whose own section comes later. The names from the first reading fix the size and
 * numbering of the element tables; the second reading fills those tables and the unit families.
 * Along the way the section readers count definitions in arrays indexed by element or topology
 * number, and these counts decide at the end whether the load succeeds. The first error throws and
 * leaves the model partly filled.
 */
#include "engine/control/unit_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/core/tokens.h"
#include "platform/files.h"

namespace kestro {

namespace {

// These values index kKinds, the name lists, the counts and the counters alike, so a new kind
// needs its entry at the same position in each. kKindCount also serves as the "no such section"
// result.
enum ElementKind { kValves, kRegulators, kGauges, kManuals, kSwitches, kKindCount };

struct KindInfo {
    const char* header; // first word of the section's header line (exact)
    // Largest number of elements accepted: with 1200 for valves, the 1201st name throws.
    int limit;
    const char* tooMany;      // file, limit
    const char* notDefined;   // number, name, file
    const char* definedTimes; // number, name, file, times
};

// In the order of the checks.
constexpr KindInfo kKinds[kKindCount] = {
    {"$VALVE", kMaxValve, "文件%s中阀的数目大于MAX_VALVE(%d)!", "阀[%d] %s 未在文件%s中定义",
     "阀[%d] %s 在文件%s中定义了%d次"},
    {"$REGULATOR", kMaxRegul, "文件%s中调节器数目大于MAX_REGUL(%d)!",
     "调节器[%d] %s 未在文件%s中定义", "调节器[%d] %s 在文件%s中定义了%d次"},
    {"$GAUGE", kMaxGauge, "文件%s中显示表数目大于MAX_GAUGE(%d)!", "显示表[%d] %s 未在文件%s中定义",
     "显示表[%d] %s 在文件%s中定义了%d次"},
    {"$MANUAL", kMaxManua, "文件%s中手操器数目大于MAX_MANUA(%d)!", "手操器[%d] %s 未在文件%s中定义",
     "手操器[%d] %s 在文件%s中定义了%d次"},
    {"$TSWITCH", kMaxTswit, "文件%s中开关数目大于MAX_TSWIT(%d)!", "开关[%d] %s 未在文件%s中定义",
     "开关[%d] %s 在文件%s中定义了%d次"},
};
constexpr const char* kUnitNotDefined = "设备[%d] %s 未在文件%s中定义";
constexpr const char* kUnitDefinedTimes = "设备[%d] %s 在文件%s中定义了%d次";

// Closes the file on every way out, including a thrown load error; unique_ptr does not call it for
// a null pointer, so a failed open is no special case.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

// Each call opens the file anew, so both passes start at its first line with their own reader.
FilePtr OpenUnitFile(const Model& model, const char* fileName) {
    FilePtr file(platform::OpenRegularForReading(model.sys.Resolve(fileName)));
    if (!file) ThrowLoadError("无法打开文件%s!", fileName);
    return file;
}

// The element kind whose section header is `word`, kKindCount if none.
int KindOfHeader(std::string_view word) {
    // The comparison is exact, with the "$" and the case included: "$valve" is no element header.
    for (int k = 0; k < kKindCount; ++k)
        if (word == kKinds[k].header) return k;
    return kKindCount;
}

using NameLists = std::array<std::vector<std::string>, kKindCount>;

// Naming pass: the second word of every line of the element sections, in file order.
NameLists ReadNames(const Model& model, const char* fileName) {
    NameLists names;
    FilePtr file = OpenUnitFile(model, fileName);
    TokenReader in(file.get(), fileName);
    while (in.Next()) {
        if (in.count() == 0) continue;
        const int kind = KindOfHeader(in.word(1));
        // Unit family sections are passed over here, since units already have their names and
        // numbers from the topology.
        if (kind == kKindCount) continue;
        ForEachSectionLine(in, [&](TokenReader& line) {
            const std::string_view name = line.word(2);
            // The size is in bytes: 11 fit a 12-byte field with its terminating zero, and a
            // multi-byte character uses up more than one of them.
            if (name.size() > static_cast<std::size_t>(kMaxElementName))
                ThrowLoadError("文件%s(第%d行)中的名字%s太长(最多%d个字符)!", fileName,
                               line.lineNumber(), std::string(name).c_str(), kMaxElementName);
            std::vector<std::string>& list = names[kind];
            if (static_cast<int>(list.size()) >= kKinds[kind].limit)
                ThrowLoadError(kKinds[kind].tooMany, fileName, kKinds[kind].limit);
            // A repeated name is not merged but takes a second entry. Both definition lines then
            // look up the same name, so the two counters cannot both end at 1 and the final check
            // rejects the file.
            list.emplace_back(name);
        });
    }
    return names;
}

// One counter per element (or unit) 1..n, entry 0 absorbing the lines that name none.
using Counters = std::vector<std::uint8_t>;

// Throws for the lowest number whose count is not exactly 1. With n = 3 and counts {4, 1, 1, 2},
// entry 0 is ignored, 1 and 2 pass, and 3 is reported as defined 2 times.
void CheckCounters(const Counters& defined, int n, const char* notDefined, const char* definedTimes,
                   const char* fileName, auto nameOf) {
    for (int i = 1; i <= n; ++i) {
        if (defined[i] == 1) continue;
        // The copy gives the message a zero-terminated string, which a string_view does not
        // promise.
        const std::string name(nameOf(i));
        if (defined[i] == 0) ThrowLoadError(notDefined, i, name.c_str(), fileName);
        ThrowLoadError(definedTimes, i, name.c_str(), fileName, static_cast<int>(defined[i]));
    }
}

} // namespace

void ReadUnitFile(Model& model, ControlElements& elements,
                  const std::array<CUnit*, kTypeCount + 1>& families) {
    CSys& sys = model.sys;
    const char* fileName = sys.FileName(kUnitFile);

    const NameLists names = ReadNames(model, fileName);
    // All five tables get their final size before any definition is read: valves keep pointers
    // into the regulator and manual tables, and switches keep pointers to valve flags, so a later
    // reallocation would break them.
    elements.valves.Allocate(names[kValves]);
    elements.regulators.Allocate(names[kRegulators]);
    elements.gauges.Allocate(names[kGauges]);
    elements.manuals.Allocate(names[kManuals]);
    elements.switches.Allocate(names[kSwitches]);

    const int counts[kKindCount] = {elements.valves.count, elements.regulators.count,
                                    elements.gauges.count, elements.manuals.count,
                                    elements.switches.count};
    std::array<Counters, kKindCount> defined;
    for (int k = 0; k < kKindCount; ++k) defined[k].assign(counts[k] + 1, 0);
    // Families count their definitions by topology number 0..unitCount.
    Counters unitDefined(static_cast<std::size_t>(kMaxUnit) + 1, 0);

    {
        FilePtr file = OpenUnitFile(model, fileName);
        TokenReader in(file.get(), fileName);
        while (in.Next()) {
            // Lines outside a recognised section are skipped here, among them those following an
            // unknown "$" word.
            if (in.count() == 0 || !in.IsSectionMark()) continue;
            const std::string_view header = in.word(1);
            // Sections may come in whatever order the file has them; a kind may even be split over
            // several sections, as its counters carry on.
            switch (KindOfHeader(header)) {
            case kValves:
                elements.valves.ReadParameters(in, defined[kValves].data());
                break;
            case kRegulators:
                elements.regulators.ReadParameters(in, defined[kRegulators].data());
                break;
            case kGauges:
                elements.gauges.ReadParameters(in, defined[kGauges].data());
                break;
            case kManuals:
                elements.manuals.ReadParameters(in, defined[kManuals].data());
                break;
            case kSwitches:
                elements.switches.ReadParameters(in, defined[kSwitches].data());
                break;
            default:
                // The type name is the header without its "$". Element headers were matched above,
                // so a unit type with such a name would not get here.
                if (const int type = sys.FindType(header.substr(1)); type != 0 && families[type]) {
                    CUnit& family = *families[type];
                    // A stored unit file keeps the sections of deleted units: the section of a
                    // family without units is consumed, its lines counting against entry 0.
                    if (family.count == 0)
                        RegisterUnits(family, in, unitDefined.data());
                    else
                        family.ReadParameters(in, unitDefined.data());
                }
                break; // other "$" words are no sections
            }
        }
    }

    // The returned lambda holds a reference to the table, which must outlive it; here it is used
    // up within the CheckCounters call.
    auto nameIn = [](const auto& table) { return [&table](int i) { return table.NameOf(i); }; };
    const auto& k = kKinds;
    // The checks run from valves to units and stop at the first fault, so a file lacking both a
    // valve and a gauge definition reports the valve.
    CheckCounters(defined[kValves], counts[kValves], k[kValves].notDefined, k[kValves].definedTimes,
                  fileName, nameIn(elements.valves));
    CheckCounters(defined[kRegulators], counts[kRegulators], k[kRegulators].notDefined,
                  k[kRegulators].definedTimes, fileName, nameIn(elements.regulators.table));
    CheckCounters(defined[kGauges], counts[kGauges], k[kGauges].notDefined, k[kGauges].definedTimes,
                  fileName, nameIn(elements.gauges));
    CheckCounters(defined[kManuals], counts[kManuals], k[kManuals].notDefined,
                  k[kManuals].definedTimes, fileName, nameIn(elements.manuals));
    CheckCounters(defined[kSwitches], counts[kSwitches], k[kSwitches].notDefined,
                  k[kSwitches].definedTimes, fileName, nameIn(elements.switches));
    // The cap keeps the check within unitDefined, whose last index is kMaxUnit.
    const int unitCount = sys.unitCount < kMaxUnit ? sys.unitCount : kMaxUnit;
    CheckCounters(unitDefined, unitCount, kUnitNotDefined, kUnitDefinedTimes, fileName,
                  [&sys](int i) { return std::string_view(sys.units[i].name); });
}

} // namespace kestro
