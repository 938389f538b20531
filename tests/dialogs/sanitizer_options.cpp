// Leaks that Qt's platform plugins make once per process, when the
// application object goes; nothing of ours is in their allocation stacks.
// Full stacks are taken so that the plugin shows in every one of them.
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

extern "C" const char* __asan_default_options()
{
   return "fast_unwind_on_malloc=0";
}
