/* zemic: the 3D field view's access to the engine's plant data.
 *
 * A field view (an outside program) loads libzemic.so and calls these thirteen functions, all on
 * one thread. The library keeps one connection to the engine and one local copy of its
 * regulator, gauge, manual-operator and switch records. It has no window and no timer of its own:
 * every call first handles the socket events that are ready, without waiting, so the caller must
 * keep calling (RefreshData about once a second, IsDataInitialized while it waits).
 *
 * Calling order: InitSocket once; poll IsDataInitialized until it is true; look the elements up
 * with Get...No; call RefreshData periodically and read with GetPumpOpen, GetManuOpen,
 * GetGaugPV, GetRegPV; operate with SendIPMessage (code 400/401 with a switch number: on/off;
 * 300 with a manual number and a value 0..1; 200/201/202 with a regulator number: manual,
 * automatic, cascade; 211 set value, 210 output while manual); ExitSocket once at the end.
 *
 * Element numbers run from 1 to the element's count. A number outside that range (0, negative,
 * beyond the count, or any number before the download) returns 0 and reads nothing.
 *
 * Texts (names, host) are single-byte GBK strings, as the engine's records hold them.
 */
#ifndef ZEMIC_H
#define ZEMIC_H

#ifdef __cplusplus
#include <cstdint>
extern "C" {
#else
#include <stdbool.h>
#include <stdint.h>
#endif

/* Connects to host:port. An empty host or a port of 0 or less first asks for them (the dialog
 * "连接" when the calling process runs a Qt application with a display, else on the terminal);
 * Cancel ends the calling process. True when the connect succeeded or is under way. */
bool InitSocket(const char* host, int port);
/* Sends the closing message when connected and drops the connection; returns 0. */
int ExitSocket(void);

/* Element numbers by name, ignoring letter case; 0 when there is none. */
int GetPumpNo(const char* name);
int GetManuNo(const char* name);
int GetGaugNo(const char* name);
int GetRegNo(const char* name);

/* Switch state (1 on, 0 off), manual value (0..1), gauge PV, regulator PV. */
uint8_t GetPumpOpen(int number);
float GetManuOpen(int number);
float GetGaugPV(int number);
float GetRegPV(int number);

/* True once the first download has completed. */
bool IsDataInitialized(void);
/* Asks for the live values unless a refresh is under way already. */
void RefreshData(void);
/* Sends one station message with all four fields; true when it was handed to the socket. An
 * operation (regulator mode, set value, output, manual value, switch) is also applied to the
 * local copy at once, as the operator station does. */
bool SendIPMessage(int close, int code, int index, float value);

#ifdef __cplusplus
}
#endif

#endif
