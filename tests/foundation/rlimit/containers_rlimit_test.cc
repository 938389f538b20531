/*
 * Runs the containers with the address space limited to 1 GiB, to show that a huge count in a
 * stream leads to a read error and a failed allocation to an allocation error. The limit applies
 * to the whole process, so main sets it before any test runs.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "../containers_test_support.h"
#include "foundation/pairs.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"

namespace {

constexpr rlim_t ADDRESS_SPACE_LIMIT = rlim_t(1) << 30;

int readCode(const std::function<void(std::istream&)>& read, bool seekable)
{
   // The count is 0xFFFFFFFF and just four bytes follow. As 4-byte ints that would need almost 16
   // GiB, so reserving it up front would hit the limit and give a different error.
   const std::string bytes("\xFF\xFF\xFF\xFF\x01\x02\x03\x04", 8);
   std::istringstream plain(bytes);
   UnseekableBuffer buffer(bytes);
   std::istream pipe(&buffer);
   return pexceptionCode([&] { read(seekable ? static_cast<std::istream&>(plain) : pipe); });
}

} // namespace

TEST(ContainerReadUnderAddressLimit, HugeCountFailsAtOnceWithStreamError)
{
   struct Case
   {
      const char* what;
      std::function<void(std::istream&)> read;
   };
   pvector<int> ints;
   pvector<double> doubles;
   prefvec<OrderedIntPair> links;
   pqvector<keyvaluepair<int, float>> pairs;
   const Case cases[] = {
       {"value vector of int", [&](std::istream& is) { ints.read(is); }},
       {"value vector of double", [&](std::istream& is) { doubles.read(is); }},
       {"owning vector", [&](std::istream& is) { links.read(is); }},
       {"sorted pair list", [&](std::istream& is) { pairs.read(is); }},
   };
   for (const Case& c : cases) {
      for (bool seekable : {true, false}) {
         EXPECT_EQ(readCode(c.read, seekable), 2) << c.what << (seekable ? "" : " unseekable");
      }
   }
   EXPECT_EQ(ints.size(), 0u);
   EXPECT_EQ(links.size(), 0u);
   EXPECT_EQ(pairs.size(), 0u);
}

TEST(ContainerReadUnderAddressLimit, AllocatorFailureBecomesAllocationError)
{
   pvector<int> v;
   v.push_back(5);
   try {
      // 2^28 ints of 4 bytes are 2^30 bytes, the entire limit, part of which the program already
      // occupies.
      v.resize(size_t(1) << 28);
      FAIL() << "a 1 GiB array was allocated under a 1 GiB limit";
   } catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), 1);
      EXPECT_EQ(e.size(), uint64_t(1) << 30);
   }
   // The failed resize must leave the old contents in place.
   ASSERT_EQ(v.size(), 1u);
   EXPECT_EQ(v[0], 5);
}

int main(int argc, char** argv)
{
   rlimit limit{};
   if (getrlimit(RLIMIT_AS, &limit) != 0) {
      std::perror("getrlimit");
      return 1;
   }
   // The soft limit may not exceed the hard one, so a lower hard limit is used as it is.
   limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > ADDRESS_SPACE_LIMIT
                        ? ADDRESS_SPACE_LIMIT
                        : limit.rlim_max;
   if (setrlimit(RLIMIT_AS, &limit) != 0) {
      std::perror("setrlimit");
      return 1;
   }
   ::testing::InitGoogleTest(&argc, argv);
   return RUN_ALL_TESTS();
}
