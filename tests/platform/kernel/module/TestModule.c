/* A module with one export, loaded by the kernel tests through LoadLibrary. */
int TestModuleAnswer(int x) { return x * 2 + 1; }
