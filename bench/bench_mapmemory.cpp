// The memory a segment map holds per segment, its links and attribute rows
// included, on segment maps cut from generated street grids of 10,000,
// 30,000 and 100,000 segments: the heap the finished map keeps (the axial
// map it was cut from and every temporary given back), and the growth of
// the peak resident size while it was made.
//
//    bench_mapmemory [segments ...]
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_shapegraph.h"

namespace {

size_t heapInUse()
{
   const struct mallinfo2 info = mallinfo2();
   return info.uordblks + info.hblkhd;
}

} // namespace

int main(int argc, char** argv)
{
   std::vector<int> sizes;
   for (int a = 1; a < argc; a++) {
      sizes.push_back(std::atoi(argv[a]));
   }
   if (sizes.empty()) {
      sizes = {10000, 30000, 100000};
   }
   std::printf("Segment maps cut from street grids: bytes per segment the map holds (shapes, rows, grid,\n"
               "connectors and links), and the growth of the peak resident size while it was made\n\n");
   std::printf("%9s %12s %12s\n", "segments", "held B/seg", "peak B/seg");
   for (int size : sizes) {
      malloc_trim(0);
      benchsupport::resetPeakRss();
      const long residentBefore = benchsupport::residentKb();
      const size_t heapBefore = heapInUse();
      std::unique_ptr<ShapeGraph> map = benchshape::segmentMap(size);
      const double n = map->getShapeCount();
      const double held = (static_cast<double>(heapInUse()) - static_cast<double>(heapBefore)) / n;
      const double peak = static_cast<double>(benchsupport::statusKb("VmHWM:") - residentBefore) * 1024.0 / n;
      std::printf("%9.0f %12.0f %12.0f\n", n, held, peak);
   }
   return 0;
}
