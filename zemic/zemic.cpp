// The exported functions of the field-view library: each handles the ready socket events first,
// then does its work on the process's one client.

#include "zemic/zemic.h"

#include "zemic/field_client.h"

#define ZEMIC_EXPORT __attribute__((visibility("default")))

using kestro::zemic::Client;
using kestro::zemic::FieldClient;

namespace {

FieldClient& Pumped() {
    FieldClient& client = Client();
    client.Pump();
    return client;
}

const char* Text(const char* name) {
    return name ? name : "";
}

} // namespace

extern "C" {

ZEMIC_EXPORT bool InitSocket(const char* host, int port) {
    return Pumped().Init(Text(host), port);
}

ZEMIC_EXPORT int ExitSocket(void) {
    return Pumped().Exit();
}

ZEMIC_EXPORT int GetPumpNo(const char* name) {
    return Pumped().FindSwitch(Text(name));
}

ZEMIC_EXPORT int GetManuNo(const char* name) {
    return Pumped().FindManual(Text(name));
}

ZEMIC_EXPORT int GetGaugNo(const char* name) {
    return Pumped().FindGauge(Text(name));
}

ZEMIC_EXPORT int GetRegNo(const char* name) {
    return Pumped().FindRegulator(Text(name));
}

ZEMIC_EXPORT uint8_t GetPumpOpen(int number) {
    return Pumped().SwitchState(number);
}

ZEMIC_EXPORT float GetManuOpen(int number) {
    return Pumped().ManualValue(number);
}

ZEMIC_EXPORT float GetGaugPV(int number) {
    return Pumped().GaugePV(number);
}

ZEMIC_EXPORT float GetRegPV(int number) {
    return Pumped().RegulatorPV(number);
}

ZEMIC_EXPORT bool IsDataInitialized(void) {
    return Pumped().initialized();
}

ZEMIC_EXPORT void RefreshData(void) {
    Pumped().Refresh();
}

ZEMIC_EXPORT bool SendIPMessage(int close, int code, int index, float value) {
    return Pumped().Send(kestro::link::StationMessage{close, code, index, value});
}

} // extern "C"
