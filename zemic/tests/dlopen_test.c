/* Loads the field-view library as a field view does (dlopen, plain C names) and calls every
 * export once, against a listener of its own that accepts and never answers. */

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#define RESOLVE(name, result, arguments)                                                           \
    result(*name) arguments = (result(*) arguments)dlsym(library, #name);                          \
    if (name == NULL) {                                                                            \
        fprintf(stderr, "missing export %s\n", #name);                                             \
        return 1;                                                                                  \
    }

#define EXPECT(condition)                                                                          \
    if (!(condition)) {                                                                            \
        fprintf(stderr, "failed: %s\n", #condition);                                               \
        return 1;                                                                                  \
    }

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    RESOLVE(InitSocket, bool, (const char*, int));
    RESOLVE(ExitSocket, int, (void));
    RESOLVE(GetPumpNo, int, (const char*));
    RESOLVE(GetManuNo, int, (const char*));
    RESOLVE(GetGaugNo, int, (const char*));
    RESOLVE(GetRegNo, int, (const char*));
    RESOLVE(GetPumpOpen, uint8_t, (int));
    RESOLVE(GetManuOpen, float, (int));
    RESOLVE(GetGaugPV, float, (int));
    RESOLVE(GetRegPV, float, (int));
    RESOLVE(IsDataInitialized, bool, (void));
    RESOLVE(RefreshData, void, (void));
    RESOLVE(SendIPMessage, bool, (int, int, int, float));

    /* Nothing but the thirteen is exported. */
    EXPECT(dlsym(library, "_ZN6kestro5zemic6ClientEv") == NULL);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT(bind(listener, (struct sockaddr*)&address, sizeof address) == 0);
    EXPECT(listen(listener, 1) == 0);
    EXPECT(getsockname(listener, (struct sockaddr*)&address, &length) == 0);

    EXPECT(InitSocket("127.0.0.1", ntohs(address.sin_port)));
    EXPECT(!IsDataInitialized());
    EXPECT(GetPumpNo("P101") == 0);
    EXPECT(GetManuNo("HV101") == 0);
    EXPECT(GetGaugNo("TI101") == 0);
    EXPECT(GetRegNo("FIC101") == 0);
    EXPECT(GetPumpOpen(1) == 0);
    EXPECT(GetManuOpen(1) == 0.0f);
    EXPECT(GetGaugPV(1) == 0.0f);
    EXPECT(GetRegPV(1) == 0.0f);
    RefreshData();
    for (int i = 0; i < 100; ++i) {
        if (SendIPMessage(0, 400, 1, 0.0f)) break;
        usleep(1000);
    }
    EXPECT(ExitSocket() == 0);
    close(listener);
    /* Not unloaded: a field view keeps the library for its life. */
    puts("all thirteen exports resolve and answer");
    return 0;
}
