/*
 * Turns a rule file into numbered records, watches the plant model for violations of them and
 * prints the deductions from 100 as a score sheet. Load needs the gauges, regulators, switches and
 * manual operators in place, since it resolves names to element numbers and makes records per
 * instrument. After that WriteSheet drives the work: it runs the procedure checks, which flag
 * plain rules, then Evaluate for the other kinds, and builds the sheet when one is requested.
 * Records 1 to count in rules share their index with kinds_ and descriptions_, and hold both the
 * fixed rule data and the run state. Transfer moves them through a state image and accepts a
 * restore only if the fixed part matches what Load produced.
 */
#include "engine/scoring/mark.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>

#include "engine/core/load_error.h"
#include "engine/core/tokens.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestro {

namespace {

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// None stands both for the plain rules ahead of the first section and for an unknown keyword; Load
// tells the two apart by whether the line is a section mark.
enum class Section { None, LowAlarm, HighAlarm, ManualToAuto, NoManual, Pump, Interlock };

Section SectionOf(std::string_view keyword) {
    if (keyword == "$LALARM") return Section::LowAlarm;
    if (keyword == "$HALARM") return Section::HighAlarm;
    if (keyword == "$MANTOAUTO") return Section::ManualToAuto;
    if (keyword == "$!MAN") return Section::NoManual;
    if (keyword == "$PUMP") return Section::Pump;
    if (keyword == "$INTERLOCK") return Section::Interlock;
    return Section::None;
}

// The number after the first `mark` of a description, as "%[^m]%[m ]%[0123456789.]" reads it:
// some text before the mark, a run of marks and blanks, then digits and points. 0 when the
// pattern does not match; nullopt for digits beyond the range of a double (a data error).
std::optional<double> NumberAfter(std::string_view text, char mark) {
    const std::size_t at = text.find(mark);
    if (at == std::string_view::npos || at == 0) return 0;
    // For "level < 30%" and the mark '<', from moves over the mark and the blank to the '3', to
    // stops at the '%', and "30" gives 30.
    std::size_t from = at;
    while (from < text.size() && (text[from] == mark || text[from] == ' ')) ++from;
    std::size_t to = from;
    while (to < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[to])) || text[to] == '.'))
        ++to;
    double value = 0;
    if (to == from) return 0;
    const NumberScan found = ScanNumber(text.substr(from, to - from), value);
    if (found == NumberScan::NotFinite) return std::nullopt;
    return found == NumberScan::Converted ? value : 0.0;
}

// A NaN fails both comparisons and comes back unchanged, so a caller that casts the result must
// test for it first.
double Clamp(double value, double lo, double hi) {
    return value < lo ? lo : (value > hi ? hi : value);
}

// The line from word i on, without the line end.
std::string RestOf(const TokenReader& in, int i) {
    return in.rest(i);
}

// Limit of the record counts: the state image counts rules in 16 bits, and the six spare
// records follow them.
constexpr long kMaxRules = 32767 - 7;

} // namespace

// Texts are converted to GBK because the sheet is built in that encoding. An unset variable gives
// an empty text, and the address is not filled here.
SheetHeader TraineeFromEnvironment() {
    const auto setting = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? platform::Utf8ToGbk(value) : std::string();
    };
    SheetHeader h;
    h.name = setting("KESTRO_TRAINEE_NAME");
    h.number = setting("KESTRO_TRAINEE_NUMBER");
    h.organisation = setting("KESTRO_TRAINEE_ORGANISATION");
    return h;
}

SheetDate LocalDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Works in two passes over the file: the first counts the records so that the vectors get their
// final size, the second fills them. Returns 0 on each normal way out, with or without rules;
// errors leave by exception.
int CMark::Load(const std::string& fileName, const std::filesystem::path& file) {
    // Everything from an earlier load is dropped first, because the early returns below must leave
    // an empty rule set and not the previous one.
    rules.clear();
    kinds_.clear();
    descriptions_.clear();
    loaded_.clear();
    count = pumpCount = interlockCount = 0;
    lowFirst_ = highFirst_ = manualToAutoFirst_ = noManualFirst_ = 0;
    hasLowAlarm = hasHighAlarm = hasManualToAuto = hasNoManual = 0;
    subject.clear();
    checks = CProcedureChecks{};
    fileName_ = fileName;

    // The owner closes the file on every way out, including the load errors thrown further down.
    std::unique_ptr<std::FILE, CloseFile> f(platform::OpenRegularForReading(file));
    if (!f) {
        // No rule file: scoring stays off. One that is there but cannot be read (no regular
        // file, no permission) is a load error.
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        ThrowLoadError("无法打开文件%s!", fileName.c_str());
    }

    const int gauges = elements_.gauges.count;
    const int regulators = elements_.regulators.count;

    // 1. Counting pass.
    long total = 0;
    {
        TokenReader in(f.get(), fileName);
        bool subjectSeen = false;
        bool skipBody = false;
        while (in.Next()) {
            if (in.count() == 0 || in.IsComment()) continue;
            if (!subjectSeen) {
                subjectSeen = true;
                // The first line that is neither blank nor comment is the subject, even if it
                // looks like a section mark; the filling pass tests in the same order.
                ++total; // taken off again below
                continue;
            }
            if (in.IsSectionMark()) {
                const Section section = SectionOf(in.word(1));
                skipBody = false;
                if (section == Section::ManualToAuto || section == Section::NoManual) {
                    // These sections make one record per instrument at the header, whatever lines
                    // follow. With 3 gauges and 2 regulators an alarm section adds 5, a regulator
                    // section 2; the body lines only set flags on those records and are not
                    // counted.
                    total += regulators;
                    skipBody = true;
                } else if (section == Section::LowAlarm || section == Section::HighAlarm) {
                    total += gauges + regulators;
                    skipBody = true;
                } else if (section == Section::None) {
                    // Counting an unknown keyword keeps the total at 1 or more, so the load goes
                    // on to the filling pass, which reports the line as a data error. Pump and
                    // interlock headers add nothing because their body lines make the records.
                    ++total;
                }
                continue;
            }
            if (!skipBody) ++total;
        }
    }
    // An empty file gives -1 and a file with just a subject gives 0; both return below with count
    // at 0 and the subject text unset.
    total -= 1;
    if (total < 1) return 0;

    // 2. The records, zero-filled, with six spares.
    if (total > kMaxRules) ThrowLoadError("评分系统内存分配错误!");
    try {
        // Records are numbered from 1, so index 0 stays unused and 0 can mean "not found". At the
        // limit of 32760 rules the vectors hold 32767 entries.
        rules.assign(total + 1 + 6, RuleRecord{});
        kinds_.assign(total + 1 + 6, RuleKind::Plain);
        descriptions_.assign(total + 1 + 6, std::string());
    } catch (const std::bad_alloc&) {
        ThrowLoadError("评分系统内存分配错误!");
    }

    // 3. Filling pass.
    std::rewind(f.get());
    // A fresh reader over the rewound file. It has to skip and classify lines just as the counting
    // pass did, or the number of records no longer agrees with total.
    TokenReader in(f.get(), fileName);
    const auto line = [&in] { return static_cast<short>(in.lineNumber()); };
    // Has to leave by exception: numberAfter dereferences its optional and newRecord writes to the
    // vectors right after calling it.
    const auto dataError = [&] {
        ThrowLoadError("文件%s(第%hd行)中数据错误!", fileName_.c_str(), line());
    };
    const auto numberAfter = [&](std::string_view text, char mark) {
        const std::optional<double> value = NumberAfter(text, mark);
        if (!value) dataError();
        return *value;
    };
    int next = 0; // last record filled
    // Claims the next record and fills the parts common to all kinds. The vectors already have
    // their final size, so references to records stay valid while more are added; the test against
    // total keeps the index inside them if the two passes ever disagree.
    const auto newRecord = [&](RuleKind kind, double weight, const std::string& text) -> int {
        if (next >= total) dataError();
        ++next;
        kinds_[next] = kind;
        rules[next].weight = weight;
        descriptions_[next] = text;
        return next;
    };
    // Looked up only by the sections that depend on it, so a file with nothing but plain rules or
    // a manual-to-auto section loads without such a switch.
    const auto findStop = [this] {
        const int stop = elements_.switches.Find("stop");
        if (stop == 0) ThrowLoadError("你必须有一个开关叫stop");
        return static_cast<std::int16_t>(stop);
    };
    const auto findSwitch = [&](std::string_view name) {
        const int i = elements_.switches.Find(name);
        if (i == 0)
            ThrowLoadError("文件%s(第%hd行)中开关%s错误!", fileName_.c_str(), line(),
                           std::string(name).c_str());
        return static_cast<std::int16_t>(i);
    };
    // Builds names from a running number, such as "Pump0007" for 7; the cast matches the %hd in
    // the formats.
    const auto name = [](RuleRecord& r, const char* format, int number) {
        std::snprintf(r.name, sizeof r.name, format, static_cast<short>(number));
    };

    bool subjectDone = false;
    Section section = Section::None;
    int sectionFirst = 0; // first record of the running alarm or regulator section
    // Weight, threshold, stop and text are set by a section header and kept for its body lines,
    // because pump and interlock records are made only when those lines are read.
    double weight = 0;
    double threshold = 0;
    std::int16_t stop = 0;
    std::string text;
    while (in.Next()) {
        if (in.count() == 0 || in.IsComment()) continue;
        if (!subjectDone) {
            subjectDone = true;
            subject = in.line();
            continue;
        }
        if (in.IsSectionMark()) {
            section = SectionOf(in.word(1));
            // A header needs a keyword and a weight. An unknown keyword always ends the load here,
            // so section never returns to None and plain rules can stand only before the first
            // section.
            if (section == Section::None || in.count() < 2 || !ScanDouble(in.word(2), weight))
                dataError();
            text = RestOf(in, 3);
            // Taken before newRecord moves next, so it is the number of the first record this
            // section will create.
            sectionFirst = next + 1;
            switch (section) {
            case Section::LowAlarm:
            case Section::HighAlarm: {
                const bool low = section == Section::LowAlarm;
                std::uint8_t& present = low ? hasLowAlarm : hasHighAlarm;
                // A second section of the same kind is refused, since only one first record is
                // remembered for each.
                if (present) dataError();
                present = 1;
                stop = findStop();
                // The period is in hours, as it is compared with time summed from dtHours. A
                // description without a number gives 0, which becomes 0.1, so the division by the
                // period in EvaluateAlarm never meets zero.
                const double period = Clamp(numberAfter(text, '('), 0.1, 10);
                // Gauges come first, then regulators, and Evaluate finds records by this layout
                // alone. With the first record at 11 and 4 gauges, gauge 3 is record 13 and
                // regulator 2 is record 16.
                for (int g = 1; g <= gauges; ++g) {
                    RuleRecord& r = rules[newRecord(
                        low ? RuleKind::GaugeLowAlarm : RuleKind::GaugeHighAlarm, weight, text)];
                    name(r, low ? "Glalarm%04hd" : "Ghalarm%04hd", g);
                    r.period = period;
                    r.elementB = static_cast<std::int16_t>(g);
                    r.elementC = stop;
                }
                for (int k = 1; k <= regulators; ++k) {
                    RuleRecord& r = rules[newRecord(low ? RuleKind::RegulatorLowAlarm
                                                        : RuleKind::RegulatorHighAlarm,
                                                    weight, text)];
                    name(r, low ? "Rlalarm%04hd" : "Rhalarm%04hd", k);
                    r.period = period;
                    // The offset lets one field name either kind of instrument; whoever reads it
                    // has to subtract the offset before using it as a regulator number.
                    r.elementB = static_cast<std::int16_t>(kRegulatorOffset + k);
                    r.elementC = stop;
                }
                if (low)
                    lowFirst_ = sectionFirst;
                else
                    highFirst_ = sectionFirst;
                break;
            }
            case Section::ManualToAuto: {
                if (hasManualToAuto) dataError();
                hasManualToAuto = 1;
                // The description gives percent: "> 10" becomes 0.1, a missing number 0.01, and 80
                // is held at 0.5.
                threshold = Clamp(numberAfter(text, '>') / 100, 0.01, 0.5);
                for (int k = 1; k <= regulators; ++k) {
                    RuleRecord& r = rules[newRecord(RuleKind::ManualToAuto, weight, text)];
                    name(r, "Rswitch%04hd", k);
                    r.threshold = threshold;
                    r.elementB = static_cast<std::int16_t>(kRegulatorOffset + k);
                }
                manualToAutoFirst_ = sectionFirst;
                break;
            }
            case Section::NoManual: {
                if (hasNoManual) dataError();
                hasNoManual = 1;
                stop = findStop();
                for (int k = 1; k <= regulators; ++k) {
                    RuleRecord& r = rules[newRecord(RuleKind::NoManual, weight, text)];
                    name(r, "R!man%04hd", k);
                    r.elementB = static_cast<std::int16_t>(kRegulatorOffset + k);
                    r.elementC = stop;
                }
                noManualFirst_ = sectionFirst;
                break;
            }
            case Section::Pump:
                stop = findStop();
                // Read as percent like the switch-over threshold, so "< 30" becomes 0.3;
                // EvaluatePumps compares this fraction directly with the instrument's PV.
                threshold = Clamp(numberAfter(text, '<') / 100, 0.01, 0.5);
                break;
            case Section::Interlock:
                stop = findStop();
                break;
            case Section::None:
                break;
            }
            continue;
        }

        const std::string_view first = in.word(1);
        switch (section) {
        case Section::None: { // a plain rule
            double w = 0;
            if (in.count() < 2 || !ScanDouble(in.word(2), w)) dataError();
            // A plain rule carries its own weight and text and refers to no element; its violated
            // flag is set by the procedure checks and not by Evaluate.
            RuleRecord& r = rules[newRecord(RuleKind::Plain, w, RestOf(in, 3))];
            if (!CopyName(r.name, sizeof r.name, first))
                ThrowLoadError("文件%s(第%d行)中的名字%s太长(最多%d个字符)!", fileName_.c_str(),
                               in.lineNumber(), std::string(first).c_str(),
                               static_cast<int>(sizeof r.name - 1));
            break;
        }
        case Section::LowAlarm:
        case Section::HighAlarm: {
            const int base = section == Section::LowAlarm ? lowFirst_ : highFirst_;
            // Gauges are searched before regulators, so a name used by both exempts the gauge. The
            // latch set here makes EvaluateAlarm skip the record.
            if (const int g = elements_.gauges.Find(first)) {
                rules[base + g - 1].latch = 1;
            } else if (const int k = elements_.regulators.Find(first)) {
                rules[base + gauges + k - 1].latch = 1;
            } else {
                ThrowLoadError("文件%s(第%hd行)中名称%s错误!", fileName_.c_str(), line(),
                               std::string(first).c_str());
            }
            break;
        }
        case Section::ManualToAuto:
        case Section::NoManual: {
            const int k = elements_.regulators.Find(first);
            if (k == 0)
                ThrowLoadError("文件%s(第%hd行)中调节器%s错误!", fileName_.c_str(), line(),
                               std::string(first).c_str());
            if (section == Section::ManualToAuto)
                rules[manualToAutoFirst_ + k - 1].latch = 1; // exempt
            else
                rules[noManualFirst_ + k - 1].state = 1; // armed: never fires
            break;
        }
        case Section::Pump: {
            // Two words give the level form, a pump switch and an instrument; three give the valve
            // form, a pump switch and the suction and discharge operators.
            if (in.count() != 2 && in.count() != 3) dataError();
            const std::int16_t pump = findSwitch(first);
            const bool levelForm = in.count() == 2;
            const int i =
                newRecord(levelForm ? RuleKind::PumpLevel : RuleKind::PumpValves, weight, text);
            RuleRecord& r = rules[i];
            ++pumpCount;
            name(r, "Pump%04hd", pumpCount);
            r.threshold = threshold;
            r.elementA = pump;
            if (levelForm) {
                // For pumps state only records the form, 1 for level and 2 for valves. Evaluation
                // leaves it alone, which is why FitsLoadedRules can compare it as fixed data.
                r.state = 1;
                const std::string_view level = in.word(2);
                if (const int g = elements_.gauges.Find(level)) {
                    r.elementB = static_cast<std::int16_t>(g);
                } else if (const int k = elements_.regulators.Find(level)) {
                    r.elementB = static_cast<std::int16_t>(kRegulatorOffset + k);
                } else {
                    ThrowLoadError("文件%s(第%hd行)中开关%s 显示表/调节器错误!", fileName_.c_str(),
                                   line(), std::string(first).c_str());
                }
                r.elementC = stop;
            } else {
                r.state = 2;
                const auto operatorOf = [&](std::string_view word) -> std::int16_t {
                    // "-" means there is no such valve: element 0 is never a real operator, and
                    // EvaluatePumps leaves it out of the decision.
                    if (word == "-") return 0;
                    const int m = elements_.manuals.Find(word);
                    if (m == 0)
                        ThrowLoadError("文件%s(第%hd行)中开关%s 手操器错误!", fileName_.c_str(),
                                       line(), std::string(first).c_str());
                    return static_cast<std::int16_t>(m);
                };
                r.elementB = operatorOf(in.word(2));
                r.elementC = operatorOf(in.word(3));
            }
            break;
        }
        case Section::Interlock: {
            if (in.count() != 3) dataError();
            // The five-letter prefix is part of the stored name and takes room in the field;
            // SheetText steps over it with name + 5.
            const std::string full = "ILOCK" + std::string(first);
            const int i = newRecord(RuleKind::Interlock, weight, text);
            RuleRecord& r = rules[i];
            if (!CopyName(r.name, sizeof r.name, full))
                ThrowLoadError("文件%s(第%d行)中的名字%s太长(最多%d个字符)!", fileName_.c_str(),
                               in.lineNumber(), std::string(first).c_str(),
                               static_cast<int>(sizeof r.name - 1 - 5));
            ++interlockCount;
            // A is the switch that puts the interlock in service, B the one that shows it has
            // tripped, C the stop switch that confirms the steady state.
            r.elementA = findSwitch(in.word(2));
            r.elementB = findSwitch(in.word(3));
            r.elementC = stop;
            break;
        }
        }
    }

    // 4. Every record.
    for (RuleRecord& r : rules) {
        // A negative weight would add points to the score, so it is raised to 0.
        r.weight = std::max(r.weight, 0.0);
        // The first violation only sets the violated flag, so count starts at 1 to make that one
        // cost the full weight once.
        r.count = 1;
        r.increment = 1;
    }
    // Set only once all records are filled, so a load that throws earlier leaves count at 0.
    count = next;
    // The untouched copy is what FitsLoadedRules later compares a restored image with.
    loaded_ = rules;

    // Comes last because the lines of the checks file name plain rules, which must already be in
    // the records.
    checks.Load(model_, elements_, *this);
    return 0;
}

// Returns the lowest matching record number, or 0 for none. The length is bounded at 16 so that a
// name without a terminator is not read past its field.
int CMark::Find(std::string_view name) const {
    for (int i = 1; i <= count; ++i)
        if (platform::EqualsNoCase(std::string_view(rules[i].name, strnlen(rules[i].name, 16)),
                                   name))
            return i;
    return 0;
}

// Three violations leave violated at 1 and count at 3: the first sets the flag, the next two each
// add the increment. Score then deducts three times the weight.
void CMark::CountViolation(int i) {
    RuleRecord& r = rules[i];
    if (r.violated == 0)
        r.violated = 1;
    else
        r.count += r.increment;
}

// Has to run once per step with that step's length: switch changes are found against the previous
// call, and alarm time is the sum of dtHours.
void CMark::Evaluate(double dtHours) {
    if (!on()) return;
    if (hasManualToAuto) EvaluateManualToAuto();

    const int gauges = elements_.gauges.count;
    const int regulators = elements_.regulators.count;
    if (hasLowAlarm) {
        for (int g = 1; g <= gauges; ++g) {
            const GaugRecord& e = elements_.gauges[g];
            // The low section watches the band from LL to HI, the high section below the band from
            // LO to HH.
            EvaluateAlarm(lowFirst_ + g - 1, e.PV, e.LL, e.HI, dtHours);
        }
        for (int k = 1; k <= regulators; ++k) {
            const RegRecord& e = elements_.regulators[k];
            EvaluateAlarm(lowFirst_ + gauges + k - 1, e.PV, e.LL, e.HI, dtHours);
        }
    }
    if (hasHighAlarm) {
        for (int g = 1; g <= gauges; ++g) {
            const GaugRecord& e = elements_.gauges[g];
            EvaluateAlarm(highFirst_ + g - 1, e.PV, e.LO, e.HH, dtHours);
        }
        for (int k = 1; k <= regulators; ++k) {
            const RegRecord& e = elements_.regulators[k];
            EvaluateAlarm(highFirst_ + gauges + k - 1, e.PV, e.LO, e.HH, dtHours);
        }
    }
    if (hasNoManual) EvaluateNoManual();
    if (pumpCount > 0) EvaluatePumps();
    if (interlockCount > 0) EvaluateInterlocks();
}

void CMark::EvaluateManualToAuto() {
    const bool firstStep = model_.sys.tickCount == 0;
    for (int k = 1; k <= elements_.regulators.count; ++k) {
        RuleRecord& r = rules[manualToAutoFirst_ + k - 1];
        const RegRecord& e = elements_.regulators[k];
        // Before the first step has completed nothing counts as a switch-over.
        if (firstStep) r.previous = e.auto_;
        if (!r.latch) {
            // Deviation relative to the set point: PV 55 at SV 50 gives 0.1. The tiny addend keeps
            // a set point of 0 from dividing by zero.
            const double deviation =
                std::fabs((double(e.PV) - double(e.SV)) / (double(e.SV) + 1e-16));
            // The difference is 1 only on the step where the regulator goes from manual to
            // automatic, so staying in automatic with a large deviation costs nothing more.
            if (deviation > r.threshold && e.auto_ - r.previous == 1)
                CountViolation(manualToAutoFirst_ + k - 1);
        }
        r.previous = e.auto_;
    }
}

// Counts one violation for each full period spent outside the band. With a period of 0.5 h and
// steps of 0.25 h, the second step outside gives floor(0.5 / 0.5) = 1 and counts, the third still
// gives 1, and the fourth gives 2 and counts again. Nothing counts until the value has once been
// inside, so a plant that starts cold is not punished for it.
void CMark::EvaluateAlarm(int i, float value, float lower, float upper, double dtHours) {
    RuleRecord& r = rules[i];
    if (r.latch) return; // exempt
    // Strictly inside clears the time, so a later excursion starts a new period. A value exactly
    // on a limit neither clears nor adds time.
    if (lower < value && value < upper) {
        r.state = 1; // armed once inside the limits
        r.alarmTime = 0;
        r.periodsCounted = 0;
    }
    // While the stop switch is on no time is added, though a return into the band above still
    // clears it.
    if (!r.state || SwitchOn(r.elementC)) return;
    if (value < lower || value > upper) {
        r.alarmTime += dtHours;
        const double periods = std::floor(r.alarmTime / r.period);
        if (periods - r.periodsCounted == 1) CountViolation(i);
        r.periodsCounted = periods;
    }
}

void CMark::EvaluateNoManual() {
    for (int k = 1; k <= elements_.regulators.count; ++k) {
        const int i = noManualFirst_ + k - 1;
        RuleRecord& r = rules[i];
        if (r.state || !SwitchOn(r.elementC)) continue;
        // Marks the regulator as decided whether or not it is in manual, so this rule costs at
        // most one violation and a later change to manual is not counted.
        r.state = 1;
        const RegRecord& e = elements_.regulators[k];
        if (!e.auto_ && !e.cascade) CountViolation(i);
    }
}

void CMark::EvaluatePumps() {
    const bool firstStep = model_.sys.tickCount == 0;
    // Pump sections may occur more than once with others between them, so pump records have no
    // fixed range and are picked out by kind.
    for (int i = 1; i <= count; ++i) {
        const RuleKind kind = kinds_[i];
        if (kind != RuleKind::PumpLevel && kind != RuleKind::PumpValves) continue;
        RuleRecord& r = rules[i];
        const std::uint8_t on = SwitchOn(r.elementA);
        // A pump already running at load was not started by the trainee.
        if (firstStep) r.previous = on;
        // The operands are promoted to int, so switching off gives -1 and not 255, and only the
        // change from off to on equals 1.
        const bool turnedOn = on - r.previous == 1;
        if (turnedOn) {
            if (kind == RuleKind::PumpLevel) {
                const float level = r.elementB > kRegulatorOffset
                                        ? elements_.regulators[r.elementB - kRegulatorOffset].PV
                                        : elements_.gauges[r.elementB].PV;
                // The level matters only until the stop switch is on; a pump started after that is
                // not judged.
                if (!SwitchOn(r.elementC) && level < r.threshold) CountViolation(i);
            } else {
                const bool suctionShut =
                    r.elementB > 0 && elements_.manuals[r.elementB].value < 0.1f;
                const bool dischargeOpen =
                    r.elementC > 0 && elements_.manuals[r.elementC].value > 0.01f;
                // Both valves in the wrong position at one start still count as a single
                // violation.
                if (suctionShut || dischargeOpen) CountViolation(i);
            }
        }
        r.previous = on;
    }
}

void CMark::EvaluateInterlocks() {
    const bool firstStep = model_.sys.tickCount == 0;
    for (int i = 1; i <= count; ++i) {
        if (kinds_[i] != RuleKind::Interlock) continue;
        RuleRecord& r = rules[i];
        const std::uint8_t stop = SwitchOn(r.elementC);
        // A stop switch already on at load is no confirmation by the trainee.
        if (firstStep) r.previous = stop;
        // Judged only at the moment the stop switch turns on. The flag is set directly and not
        // through CountViolation, so this finding leaves count as it is.
        if (stop - r.previous == 1 && !SwitchOn(r.elementA)) {
            r.state |= 1; // not in service when the steady state was confirmed
            r.violated = 1;
        }
        r.previous = stop;
        if (SwitchOn(r.elementB)) {
            // The latch makes one trip count once however long the switch stays on; it is released
            // when the switch goes off, so the next trip counts again.
            if (!r.latch) {
                r.state |= 2; // tripped
                CountViolation(i);
                r.latch = 1;
            }
        } else {
            r.latch = 0;
        }
    }
}

// Besides returning the score it stores each record's deduction, which SheetText prints. With
// weight 5 violated three times and weight 2 once, 15 + 2 are taken off and 83 remains; the result
// never falls below 0.
double CMark::Score() {
    double total = 0;
    for (int i = 1; i <= count; ++i) {
        RuleRecord& r = rules[i];
        const double v = std::min<double>(r.violated, 1);
        r.deduction = r.weight * std::max(v * r.count / (r.increment + 1e-16), 0.0);
        total += r.deduction;
    }
    const double score = 100 - total;
    return score < 0 ? 0 : score;
}

// Score must run first, because the lines below read the deductions it leaves in the records. The
// sheet is GBK text throughout.
std::string CMark::SheetText() {
    const double score = Score();
    const SheetDate date = dateSource ? dateSource() : LocalDate();
    std::string out = platform::GbkFormat("\n             学员训练开停车操作成绩单\n");
    out += platform::GbkFormat("\n姓    名：%s     学号：%s     IP地址：%s", header.name.c_str(),
                               header.number.c_str(), header.address.c_str());
    out += platform::GbkFormat("\n单    位：%s\n时    间：%d 年 %d 月 %d 日",
                               header.organisation.c_str(), date.year, date.month, date.day);
    out += platform::GbkFormat("\n操作科目：%s\n总评成绩：%5.1f (满分 %5.1f)", subject.c_str(),
                               score, 100.0);
    if (score < 100) {
        out += "\n\n" + std::string(82, '_');
        out += platform::GbkFormat("\n错误        扣                     错  误");
        out += platform::GbkFormat("\n代码        分                     原  因\n\n");
    }

    short number = 0;
    // Gives the number of violations for the sheet. The finite test comes before the cast because
    // Clamp lets a NaN through and casting that to short is undefined.
    const auto times = [](const RuleRecord& r) {
        const double t = std::round(r.count / r.increment);
        return static_cast<short>(std::isfinite(t) ? Clamp(t, -32768, 32767) : 0);
    };
    const auto gaugeName = [this](int g) { return std::string(elements_.gauges.NameOf(g)); };
    const auto regulatorName = [this](int b) {
        return std::string(elements_.regulators.table.NameOf(b - kRegulatorOffset));
    };
    const auto switchName = [this](int s) { return std::string(elements_.switches.NameOf(s)); };
    for (int i = 1; i <= count; ++i) {
        const RuleRecord& r = rules[i];
        // A violated rule of weight 0 is left out too; the number is raised only for printed
        // lines, so the numbering has no gaps.
        if (!r.violated || !(r.deduction > 0)) continue;
        const char* text = descriptions_[i].c_str();
        const double d = r.deduction;
        switch (kinds_[i]) {
        case RuleKind::GaugeLowAlarm:
        case RuleKind::GaugeHighAlarm:
            out += platform::GbkFormat("%02hd:    -%5.1f 分   显示表(%s) %hd 次 %s\n", ++number, d,
                                       gaugeName(r.elementB).c_str(), times(r), text);
            break;
        case RuleKind::RegulatorLowAlarm:
        case RuleKind::RegulatorHighAlarm:
        case RuleKind::ManualToAuto:
            out += platform::GbkFormat("%02hd:    -%5.1f 分   调节器(%s) %hd 次 %s\n", ++number, d,
                                       regulatorName(r.elementB).c_str(), times(r), text);
            break;
        case RuleKind::NoManual:
            out += platform::GbkFormat("%02hd:    -%5.1f 分   调节器(%s) %s\n", ++number, d,
                                       regulatorName(r.elementB).c_str(), text);
            break;
        case RuleKind::PumpLevel:
            out += platform::GbkFormat("%02hd:    -%5.1f 分   (%s) %hd 次 开泵前，泵槽液位太低\n",
                                       ++number, d, switchName(r.elementA).c_str(), times(r));
            break;
        case RuleKind::PumpValves:
            out += platform::GbkFormat(
                "%02hd:    -%5.1f 分   (%s) %hd 次 开泵时，泵前阀未开或者泵后阀未关\n", ++number, d,
                switchName(r.elementA).c_str(), times(r));
            break;
        case RuleKind::Interlock:
            // The two bits are independent, so one record can give two lines. Both show the
            // record's whole deduction, which is in the total only once.
            if (r.state & 1)
                out +=
                    platform::GbkFormat("%02hd:    -%5.1f 分   联锁(%s) 确认达到稳态时，未投用\n",
                                        ++number, d, r.name + 5);
            if (r.state & 2)
                out += platform::GbkFormat(
                    "%02hd:    -%5.1f 分   联锁(%s) %hd 次 联锁投用后，系统发生联锁\n", ++number, d,
                    r.name + 5, times(r));
            break;
        case RuleKind::Plain:
            out += platform::GbkFormat("%02hd:    -%5.1f 分   %s\n", ++number, d, text);
            break;
        }
    }
    out += "\n";
    return out;
}

// Gives nullopt when no sheet was due, otherwise whether it was saved. Checks and rules are
// evaluated even when no sheet is requested, since skipping a step would lose switch changes and
// alarm time.
std::optional<bool> CMark::WriteSheet(const std::filesystem::path& sheetFile, double dtHours) {
    if (!on()) return std::nullopt;
    checks.Run();
    Evaluate(dtHours);
    if (requestMode == 0) return std::nullopt;
    const bool written = platform::SaveFileAtomically(sheetFile, SheetText());
    // Mode 2 asks for a single sheet and is cleared even if saving failed; another non-zero mode
    // writes one at every call.
    if (requestMode == 2) requestMode = 0;
    return written;
}

// The fixed fields must equal the loaded ones exactly: the element numbers index the plant's
// tables, and a changed weight or threshold would alter the scoring. Of the run state, the numbers
// must be finite and the flag 0 or 1; the deduction is not tested because Score computes it anew.
bool CMark::FitsLoadedRules() const {
    for (int i = 1; i <= count; ++i) {
        const RuleRecord& r = rules[i];
        const RuleRecord& l = loaded_[i];
        const bool fixed =
            std::memcmp(r.name, l.name, sizeof r.name) == 0 && r.weight == l.weight &&
            r.increment == l.increment && r.elementA == l.elementA && r.elementB == l.elementB &&
            r.elementC == l.elementC && r.period == l.period && r.threshold == l.threshold;
        const bool pump = kinds_[i] == RuleKind::PumpLevel || kinds_[i] == RuleKind::PumpValves;
        if (!fixed || (pump && r.state != l.state)) return false;
        if (!std::isfinite(r.count) || !std::isfinite(r.alarmTime) ||
            !std::isfinite(r.periodsCounted) || r.violated > 1)
            return false;
    }
    return true;
}

// The order of the calls is the layout of the image and serves both saving and restoring, so a
// change here makes existing images unreadable.
void CMark::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int16_t>(count));
    // A different rule count ends the transfer before any record is touched, since the records
    // that follow are sized by it.
    if (!s.ok()) return;
    if (count > 0) s.Records(rules, 1, count);
    // The request mode is saved, but a restore keeps the running one: an image taken on the
    // way to the close would otherwise write a sheet at every tick.
    std::int32_t mode = requestMode;
    s.Value(mode);
    s.Expect(hasLowAlarm);
    s.Expect(hasHighAlarm);
    s.Expect(hasManualToAuto);
    s.Expect(hasNoManual);
    s.Expect(static_cast<std::int16_t>(pumpCount));
    s.Expect(static_cast<std::int16_t>(interlockCount));
    // Possible only after the records have been read, as it compares rules with loaded_.
    if (s.mode() == StateStream::Mode::Restore && s.ok() && !FitsLoadedRules()) s.Fail();
}

} // namespace kestro
