#pragma once
// CMark: scores the trainee's start-up or shut-down exercise against the rule file (the data
// index's Table entry) while the model runs, and writes the score sheet (its Mark entry).
//
// Rule file (GBK text). Blank lines and lines whose first word begins with "/" are skipped;
// line numbers in messages count every line from 1.
//
//     <subject line>                          first other line: printed after "操作科目："
//     <rule> <weight> <description...>        plain rule, decided by the procedure checks
//     $LALARM|$HALARM <weight> <text (hours)> alarm rules; body: names not watched
//     $MANTOAUTO <weight> <text >percent>     manual-to-auto with a deviation; body: exempt names
//     $!MAN <weight> <text>                   regulators left in manual at "stop"; body: exempt
//     $PUMP <weight> <text <percent>          body: pump level  |  pump suction discharge
//     $INTERLOCK <weight> <text>              body: name in-service-switch trip-switch
//
// A section runs to the next line beginning with "$", so plain rules come before the first
// section. A "$" line that is none of the six keywords is a data error, and so is a second
// alarm, manual-to-auto or no-manual section of one kind (one record per element and kind).
// Every section but $MANTOAUTO needs a switch named "stop" (the trainee's confirmation of the
// steady state). Switch states before the first completed step are the starting point: a
// pump running or the stop switch on at load counts nothing.
// Weights are points per violation; a negative weight is taken as 0.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/elements.h"
#include "engine/core/model.h"
#include "engine/core/state_stream.h"
#include "engine/scoring/checks.h"

namespace kestro {

// Rule record, 120 bytes (the state image holds it as it lies in memory).
struct RuleRecord {
    char name[16];         // rule name (record names of the sections: see CMark::Load)
    std::uint8_t violated; // 0 until the first violation, then 1
    std::uint8_t pad17[7];
    double count;          // number of violations; 1 after load
    double increment;      // added to count at each violation after the first; 1 after load
    double weight;         // points per violation, >= 0
    double deduction;      // points, computed when the sheet is written
    std::uint8_t state;    // armed flag (alarm, no-manual), pump form 1 or 2, interlock bits
    std::uint8_t latch;    // exempt flag (alarm, manual-to-auto) or the interlock's trip latch
    std::int16_t previous; // remembered switch state or regulator mode
    std::int16_t elementA; // first switch
    std::int16_t elementB; // switch, manual operator, gauge, or regulator + 10000
    std::int16_t elementC; // the "stop" switch, or the discharge operator (pump valve form)
    std::uint8_t pad66[6];
    double alarmTime;      // accumulated time in alarm, h
    double period;         // alarm period, h (0.1 to 10)
    double threshold;      // relative threshold (0.01 to 0.5)
    double periodsCounted; // whole periods of the alarm time already counted
    std::uint8_t spare[16];
};
static_assert(sizeof(RuleRecord) == 120);

enum class RuleKind : std::uint8_t {
    Plain,
    GaugeLowAlarm,
    RegulatorLowAlarm,
    GaugeHighAlarm,
    RegulatorHighAlarm,
    ManualToAuto,
    NoManual,
    PumpLevel,
    PumpValves,
    Interlock,
};

// Element numbers above this are regulators (number + 10000).
constexpr int kRegulatorOffset = 10000;

// What the sheet's head shows; GBK texts.
struct SheetHeader {
    std::string name;         // trainee's name
    std::string number;       // trainee's number
    std::string organisation; // trainee's organisation
    std::string address;      // the machine's IPv4 address, dotted
};

// The trainee's name, number and organisation from the settings KESTRO_TRAINEE_NAME,
// KESTRO_TRAINEE_NUMBER and KESTRO_TRAINEE_ORGANISATION (UTF-8; empty when unset); no address.
SheetHeader TraineeFromEnvironment();

struct SheetDate {
    int year = 0;
    int month = 0;
    int day = 0;
};
SheetDate LocalDate();

class CMark {
public:
    CMark(Model& model, ControlElements& elements) : model_(model), elements_(elements) {}

    // Reads the rule file (GBK name fileName as the messages show it, host path file), then
    // the plant's procedure checks of the model folder. A file that cannot be opened, or one
    // without rules, leaves the scoring off. Throws LoadError.
    int Load(const std::string& fileName, const std::filesystem::path& file);

    // The rule evaluation of one step; dtHours is the simulated time this step advanced
    // (0 in a tick that steps no model). Allocates nothing.
    void Evaluate(double dtHours);
    // The end-of-step work: procedure checks, Evaluate and, when requested, the score sheet
    // into sheetFile (mode 2 then falls back to 0). The sheet replaces the old file whole (a
    // temporary file renamed over it); nullopt when no sheet was due, else whether it was
    // written (a failed write keeps the old file).
    std::optional<bool> WriteSheet(const std::filesystem::path& sheetFile, double dtHours);

    // Score 0..100 and the deductions of the records.
    double Score();
    // The whole score sheet, GBK.
    std::string SheetText();

    // Rule count (a restore must find it unchanged), the records and the flags; a restored
    // image whose fixed fields differ from the loaded rules leaves s failed.
    void Transfer(StateStream& s);
    // The procedure checks' state: three work blocks of 2048 bytes.
    void TransferWorkBlocks(StateStream& s) { checks.Transfer(s); }

    bool on() const { return count > 0; }
    int Find(std::string_view name) const;
    RuleRecord& operator[](int i) { return rules[i]; }
    RuleKind KindOf(int i) const { return kinds_[i]; }
    // Counts one violation of record i.
    void CountViolation(int i);

    std::int32_t requestMode = 0; // 0 no sheet, 1 sheet at every evaluation, 2 the next only
    SheetHeader header;
    SheetDate (*dateSource)() = LocalDate;

    std::vector<RuleRecord> rules; // 1..count, six spare records after them
    int count = 0;
    int pumpCount = 0;
    int interlockCount = 0;
    std::uint8_t hasLowAlarm = 0;
    std::uint8_t hasHighAlarm = 0;
    std::uint8_t hasManualToAuto = 0;
    std::uint8_t hasNoManual = 0;
    std::string subject; // GBK
    CProcedureChecks checks;

private:
    void EvaluateManualToAuto();
    void EvaluateAlarm(int i, float value, float lower, float upper, double dtHours);
    void EvaluateNoManual();
    void EvaluatePumps();
    void EvaluateInterlocks();
    std::uint8_t SwitchOn(int i) const { return i > 0 ? elements_.switches.Read(i) : 0; }
    // Restored records keep the loaded rules' fixed fields.
    bool FitsLoadedRules() const;

    Model& model_;
    ControlElements& elements_;
    std::vector<RuleKind> kinds_;           // per record
    std::vector<std::string> descriptions_; // per record: the rule's or section's text, GBK
    std::vector<RuleRecord> loaded_;        // the records as loaded
    std::string fileName_;
    // First records of the alarm and regulator sections (0 = none).
    int lowFirst_ = 0;
    int highFirst_ = 0;
    int manualToAutoFirst_ = 0;
    int noManualFirst_ = 0;
};

} // namespace kestro
