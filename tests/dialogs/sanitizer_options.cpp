// Leaks that Qt's platform plugins and the libraries under them make once
// per process; nothing of ours is in their allocation stacks.
extern "C" const char* __lsan_default_suppressions()
{
   return "leak:libqoffscreen.so\n"
          "leak:libqxcb.so\n"
          "leak:libxcb\n"
          "leak:libfontconfig\n"
          "leak:libqxcb-glx-integration.so\n"
          "leak:libGLX_mesa.so\n"
          "leak:libdbus-1.so\n";
}
