/* The entry points the scan's test modules name. The scan only looks them
   up in the export table; nothing calls them. */
__declspec(dllexport) void SoftEntry(void) {}
__declspec(dllexport) void HardEntry(void) {}
__declspec(dllexport) void TinyEntry(void) {}
__declspec(dllexport) void OldKey(void) {}
__declspec(dllexport) void ENTRYPOINT3(void) {}
