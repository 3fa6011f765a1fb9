#pragma once
// The arithmetic of the faceplates, free of widgets: steps, limits, typed values, the scale
// positions and the value texts. Each operation changes the local record at once and says which
// message to send (the dialogs send it through the station client).

#include <optional>
#include <string>

#include "link/contract/protocol.h"
#include "link/contract/records.h"
#include "link/station_client.h"

namespace kestro::torq {

// Step sizes: a fraction of the span hi - lo for a set value, of the full output 1.0 for an
// output or a manual value.
constexpr float kSmallStep = 0.005f; // the 0.5 % buttons
constexpr float kLargeStep = 0.05f;  // the 5 % buttons
constexpr float kPanelStep = 0.01f;  // the panel input box's two buttons

// A message to send: its code and value (the index is the element's number).
struct Operation {
    link::MsgCode code = link::MSG_REFRESH;
    float value = 0;
};

// Regulator step button: in automatic the set value moves by step * (hi - lo), limited to
// lo..hi (MSG_REG_SV); in manual the output moves by step, limited to 0..1 (MSG_REG_MV).
Operation RegStep(RegRecord& r, float step);
// Mode choice of the mode selector: MAN, AUT or CAS (MSG_REG_MAN / _AUT / _CAS).
Operation RegSetMode(RegRecord& r, link::RegMode mode);
// "MAN", "AUT" or "CAS" for the mode button.
const char* RegModeText(const RegRecord& r);
// Manual-operation step: value moves by step, limited to 0..1 (MSG_MAN_VALUE).
Operation ManualStep(ManuRecord& m, float step);
// Pump OPEN / CLOSE: nothing to send when the switch is already in that state.
std::optional<Operation> PumpOpen(link::LinkSwitchRecord& s);
std::optional<Operation> PumpClose(link::LinkSwitchRecord& s);

// What the panel input box edits.
enum class PanelTarget { RegSetValue, RegOutput, ManualValue };
// The field's value: the set value in engineering units, the output in percent.
double PanelFieldValue(PanelTarget target, const RegRecord* r, const ManuRecord* m);
// Its two buttons: +-0.01 of the span (set value) or of the output.
Operation PanelStep(PanelTarget target, RegRecord* r, ManuRecord* m, float step);
// OK (or closing the box): the typed number, limited and stored.
Operation PanelTyped(PanelTarget target, RegRecord* r, ManuRecord* m, double typed);

// Scale of the regulator faceplate (dialog pixels): tops of the SV and MV markers and of the PV
// bar, whose bottom is kPvBarBottom. Fractions outside 0..1 are held at the scale's ends.
constexpr int kSvMarkerX = 40, kSvMarkerW = 12, kSvMarkerH = 19;
constexpr int kMvMarkerX = 88, kMvMarkerW = 12, kMvMarkerH = 23;
constexpr int kPvBarX = 60, kPvBarW = 12, kPvBarBottom = 533;
int SvMarkerTop(const RegRecord& r);
int MvMarkerTop(const RegRecord& r);
int PvBarTop(const RegRecord& r);
// Manual-operation faceplate: the marker at x 40, 12 x 19.
constexpr int kManMarkerX = 40, kManMarkerW = 12, kManMarkerH = 19;
int ManualMarkerTop(const ManuRecord& m);

// Value texts (GBK): PV "%8.2f" and SV "%8.1f" followed by the unit; MV and manual values
// "%8.1f" of value x 100 followed by "%".
std::string FormatPV(const RegRecord& r);
std::string FormatSV(const RegRecord& r);
std::string FormatPercent(float fraction);

} // namespace kestro::torq
