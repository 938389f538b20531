#pragma once

#include <sched.h>

#include <cstdlib>
#include <optional>
#include <string>

// Confines the calling thread (and the threads it starts) to the first
// `cpus` CPUs of its own affinity mask, as `taskset` would the process, and
// gives the old mask back at the end. ok() is false when the mask holds
// fewer CPUs or cannot be set; tests then skip.
class ScopedAffinity
{
public:
   explicit ScopedAffinity(int cpus)
   {
      CPU_ZERO(&m_old);
      if (sched_getaffinity(0, sizeof m_old, &m_old) != 0) {
         return;
      }
      cpu_set_t set;
      CPU_ZERO(&set);
      int taken = 0;
      for (int c = 0; c < CPU_SETSIZE && taken < cpus; c++) {
         if (CPU_ISSET(c, &m_old)) {
            CPU_SET(c, &set);
            taken++;
         }
      }
      m_set = taken == cpus && sched_setaffinity(0, sizeof set, &set) == 0;
   }
   ~ScopedAffinity()
   {
      if (m_set) {
         sched_setaffinity(0, sizeof m_old, &m_old);
      }
   }
   ScopedAffinity(const ScopedAffinity&) = delete;
   ScopedAffinity& operator=(const ScopedAffinity&) = delete;

   bool ok() const { return m_set; }

private:
   cpu_set_t m_old;
   bool m_set = false;
};

// Sets (or, given no value, removes) an environment variable for one test
// and puts the old value back at the end.
class ScopedEnvironment
{
public:
   ScopedEnvironment(const char* name, const char* value) : m_name(name)
   {
      if (const char* old = std::getenv(name)) {
         m_old = old;
      }
      set(value);
   }
   ~ScopedEnvironment() { set(m_old ? m_old->c_str() : nullptr); }
   ScopedEnvironment(const ScopedEnvironment&) = delete;
   ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

   void set(const char* value)
   {
      if (value != nullptr) {
         setenv(m_name.c_str(), value, 1);
      }
      else {
         unsetenv(m_name.c_str());
      }
   }

private:
   std::string m_name;
   std::optional<std::string> m_old;
};
