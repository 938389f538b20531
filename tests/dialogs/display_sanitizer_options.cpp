// For the programs that take pictures on a real (virtual) X display. The X
// and graphics libraries are built without frame pointers: a leak check that
// walks their stacks the fast way cannot tell which library made a one-time
// allocation, so the suppressions never match. Full stacks let them.
extern "C" const char* __asan_default_options()
{
   return "fast_unwind_on_malloc=0";
}
