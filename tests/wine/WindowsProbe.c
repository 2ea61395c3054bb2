/* A small Windows program for the launch tests, built with mingw-w64 as 32-bit and 64-bit, console and
 * GUI. It writes what Windows gave it to the file named by %KOVRA_PROBE_RECORD% (a Windows path):
 * the command line, its arguments as CommandLineToArgvW splits them, the current folder, the
 * environment and its own pointer size, one "key hex" line each, the hex being the UTF-16 code units.
 * The file appears at once, by rename. Then it keeps running: the GUI one with a window of its own and
 * a message loop, the console one asleep, until it is killed. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

static void Put(FILE* file, const char* key, const wchar_t* value) {
    fprintf(file, "%s ", key);
    for (; *value != 0; ++value) fprintf(file, "%04x", (unsigned)*value);
    fputc('\n', file);
}

static int Record(void) {
    wchar_t path[MAX_PATH * 4];
    wchar_t part[MAX_PATH * 4 + 8];
    if (GetEnvironmentVariableW(L"KOVRA_PROBE_RECORD", path, MAX_PATH * 4) == 0) return 0;
    wsprintfW(part, L"%s.part", path);
    FILE* file = _wfopen(part, L"w");
    if (file == NULL) return 0;
    Put(file, "cmdline", GetCommandLineW());
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 0; argv != NULL && i < argc; ++i) Put(file, "arg", argv[i]);
    wchar_t cwd[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, cwd);
    Put(file, "cwd", cwd);
    wchar_t* environment = GetEnvironmentStringsW();
    for (wchar_t* entry = environment; *entry != 0; entry += lstrlenW(entry) + 1) Put(file, "env", entry);
    fprintf(file, "bits %d\n", (int)(sizeof(void*) * 8));
    fclose(file);
    return MoveFileExW(part, path, MOVEFILE_REPLACE_EXISTING);
}

#ifdef KOVRA_GUI_PROBE
static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, w, l);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
    (void)previous;
    (void)line;
    WNDCLASSW type = {0};
    type.lpfnWndProc = WindowProc;
    type.hInstance = instance;
    type.lpszClassName = L"KovraProbe";
    RegisterClassW(&type);
    HWND window = CreateWindowW(L"KovraProbe", L"kovra probe", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, NULL, NULL,
                                instance, NULL);
    ShowWindow(window, show);
    Record();
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
#else
int main(void) {
    Record();
    Sleep(INFINITE);
    return 0;
}
#endif
