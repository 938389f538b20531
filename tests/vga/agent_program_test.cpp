/*
 * Feeds program text to AgentProgram::read through string streams and compares the resulting
 * fields, then checks the defaults of a fresh object and reading from a real file through open.
 * The main test starts each row from a copy of one marked program, so a field the text does not
 * set must still show its marked value, and a refused text must leave the copy wholly unchanged.
 * Expected results sit in two tables, one of accepted texts and one of refused ones, so a further
 * form of file is covered by adding a row.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "vga/agentprogram.h"

namespace {

// A program with values no file below writes, so that what a read kept and
// what it changed can be told apart.
AgentProgram markedProgram()
{
   AgentProgram p;
   // The defaults are 3 steps and 7 bins, so 11 and 5 also show that a read did not reset the
   // object first. The selection stays at its default of 1, which none of the accepted texts
   // produces.
   p.steps = 11;
   p.viewBins = 5;
   // Rule 0 gets order 3, threshold 100 and probability 0.5, and rule 3 gets 0, 103 and 0.8, so
   // the four slots differ and a mix-up between them would show.
   for (int k = 0; k < 4; k++) {
      p.ruleOrder[k] = 3 - k;
      p.ruleThreshold[k] = 100.0f + k;
      p.ruleTurnProbability[k] = 0.5f + 0.1f * k;
   }
   return p;
}

// Floats are compared exactly, which works because both sides are copies of one program or plain
// defaults, not recomputed values.
bool sameProgram(const AgentProgram& a, const AgentProgram& b)
{
   if (a.destinationSelection != b.destinationSelection || a.steps != b.steps || a.viewBins != b.viewBins) {
      return false;
   }
   for (int k = 0; k < 4; k++) {
      if (a.ruleOrder[k] != b.ruleOrder[k] || a.ruleThreshold[k] != b.ruleThreshold[k] ||
          a.ruleTurnProbability[k] != b.ruleTurnProbability[k]) {
         return false;
      }
   }
   return true;
}

// The line ahead of a threshold differs from block to block and is absent before the second, so
// the expected values hold only if reading does not depend on it. The threshold -1.5e1 must arrive
// as -15.
const char* const FOUR_BLOCKS = "rule 1\nthreshold: 2.5\nturn probability: 0.25\n"
                                "threshold: 3\nturn probability: 0.5\n"
                                "Rule Three\nthreshold: -1.5e1\nturn probability: 1\n"
                                "rule 4\nthreshold: 7\nturn probability: 0.125\n";

// Expects text with bare \n line ends; a \r already present would be kept and give \r\r\n.
std::string withCrLf(const std::string& text)
{
   std::string out;
   for (char c : text) {
      if (c == '\n') {
         out += "\r\n";
      }
      else {
         out += c;
      }
   }
   return out;
}

} // namespace

TEST(AgentProgramReader, ReadsOrRefusesEachFormOfProgramFile)
{
   struct Case
   {
      const char* name;
      std::string text;
      int selection;
      int steps;
      // This is -1 in the rows whose text has a bins line, whatever its number, and the marked 5
      // in the rows without one.
      int viewBins;
      int ruleOrder[4];
      float thresholds[4];
      float probabilities[4];
   };
   const AgentProgram base = markedProgram();
   // The double blank and the trailing blank in the rule order must still yield exactly four
   // numbers.
   const std::string gibsonian = std::string("destination selection: gibsonian optic flow\n"
                                             "rule order: 2 0  3 -1 \n") +
                                 FOUR_BLOCKS;
   // The standard rows have no rule lines, so their rule columns repeat the marked values. In the
   // row on prefixes, 12abc gives 12, 4.5kg gives 4.5, 1e gives 1, and abc or a lone minus gives
   // 0. Negative steps are accepted as they stand.
   const Case cases[] = {
       {"standard in mixed case", "Destination Selection: Standard\nSTEPS: 4\nBins: 9\n", 0x1001, 4, -1,
        {3, 2, 1, 0}, {100, 101, 102, 103}, {0.5f, 0.6f, 0.7f, 0.8f}},
       {"standard with CR LF", withCrLf("destination selection: standard\nsteps: 4\nbins: 9\n"), 0x1001, 4,
        -1, {3, 2, 1, 0}, {100, 101, 102, 103}, {0.5f, 0.6f, 0.7f, 0.8f}},
       {"standard with lone CR", "destination selection: standard\rsteps: 4\rbins: 9", 0x1001, 4, -1,
        {3, 2, 1, 0}, {100, 101, 102, 103}, {0.5f, 0.6f, 0.7f, 0.8f}},
       {"gibsonian without steps or bins", gibsonian, 0x2002, 11, 5, {2, 0, 3, -1},
        {2.5f, 3.0f, -15.0f, 7.0f}, {0.25f, 0.5f, 1.0f, 0.125f}},
       {"gibsonian with CR LF", withCrLf(gibsonian), 0x2002, 11, 5, {2, 0, 3, -1},
        {2.5f, 3.0f, -15.0f, 7.0f}, {0.25f, 0.5f, 1.0f, 0.125f}},
       {"gibsonian with steps and bins",
        std::string("destination selection: gibsonian comparative length\nsteps: -2\nbins: 3\n"
                    "rule order: 0 1 2 3\n") +
            FOUR_BLOCKS + "what follows is never read\n",
        0x2003, -2, -1, {0, 1, 2, 3}, {2.5f, 3.0f, -15.0f, 7.0f}, {0.25f, 0.5f, 1.0f, 0.125f}},
       {"numbers read as their prefix, none as 0",
        "destination selection: gibsonian length\nsteps: 12abc\nrule order: 1x 2 3 0\n"
        "threshold: 4.5kg\nturn probability: abc\nthreshold: .5\nturn probability: +2.\n"
        "threshold: 1e\nturn probability: 3e-1\nthreshold: -\nturn probability: 0\n",
        0x2001, 12, 5, {1, 2, 3, 0}, {4.5f, 0.5f, 1.0f, 0.0f}, {0.0f, 2.0f, 0.3f, 0.0f}},
   };
   struct Refused
   {
      const char* name;
      std::string text;
   };
   // Rule numbers run from -1 to 3 and there must be exactly four; standard needs both steps and
   // bins. A rule line between blocks is accepted, but a blank line there is not. 99999999999 is
   // past the int maximum of 2147483647 and 1e60 past the largest float, about 3.4e38; such
   // numbers refuse the file instead of being clamped.
   const Refused refusedCases[] = {
       {"standard without bins", "destination selection: standard\nsteps: 4\n"},
       {"standard without steps", "destination selection: standard\nbins: 4\n"},
       {"mode name with a trailing blank", "destination selection: standard \nsteps: 4\nbins: 9\n"},
       {"first line not a selection", "steps: 4\ndestination selection: standard\n"},
       {"empty selection", "destination selection:   \nsteps: 4\nbins: 9\n"},
       {"empty file", ""},
       {"rule order of three", "destination selection: gibsonian length\nrule order: 0 1 2\n"},
       {"rule order of five", "destination selection: gibsonian length\nrule order: 0 1 2 3 0\n"},
       {"rule number above 3", "destination selection: gibsonian length\nrule order: 0 1 2 4\n"},
       {"rule number below -1", "destination selection: gibsonian length\nrule order: 0 -2 1 2\n"},
       {"missing rule order", std::string("destination selection: gibsonian length\n") + FOUR_BLOCKS},
       {"third turn probability missing",
        "destination selection: gibsonian length\nrule order: 0 1 2 3\n"
        "threshold: 1\nturn probability: 1\nthreshold: 2\nturn probability: 1\nthreshold: 3\n"
        "threshold: 4\nturn probability: 1\n"},
       {"file ends after three blocks",
        "destination selection: gibsonian length\nrule order: 0 1 2 3\n"
        "threshold: 1\nturn probability: 1\nthreshold: 2\nturn probability: 1\n"
        "threshold: 3\nturn probability: 1\n"},
       {"blank line between blocks",
        "destination selection: gibsonian length\nrule order: 0 1 2 3\n"
        "threshold: 1\nturn probability: 1\n\nthreshold: 2\nturn probability: 1\n"
        "threshold: 3\nturn probability: 1\nthreshold: 4\nturn probability: 1\n"},
       {"steps beyond the int range", "destination selection: standard\nsteps: 99999999999\nbins: 9\n"},
       {"threshold beyond a float",
        "destination selection: gibsonian length\nrule order: 0 1 2 3\nthreshold: 1e60\nturn probability: 1\n"
        "threshold: 2\nturn probability: 1\nthreshold: 3\nturn probability: 1\nthreshold: 4\n"
        "turn probability: 1\n"},
       {"very long line",
        "destination selection: standard\nsteps: 4" + std::string(100000, '0') + "\nbins: 9\n"},
   };
   for (const Case& c : cases) {
      AgentProgram program = base;
      std::istringstream in(c.text);
      EXPECT_TRUE(program.read(in)) << c.name;
      EXPECT_EQ(program.destinationSelection, c.selection) << c.name;
      EXPECT_EQ(program.steps, c.steps) << c.name;
      EXPECT_EQ(program.viewBins, c.viewBins) << c.name;
      for (int k = 0; k < 4; k++) {
         EXPECT_EQ(program.ruleOrder[k], c.ruleOrder[k]) << c.name << " rule order " << k;
         // The tolerance matters for kept values too: 0.5f + 0.1f * k need not equal the literal
         // in the table to the last bit.
         EXPECT_FLOAT_EQ(program.ruleThreshold[k], c.thresholds[k]) << c.name << " threshold " << k;
         EXPECT_FLOAT_EQ(program.ruleTurnProbability[k], c.probabilities[k]) << c.name << " probability " << k;
      }
   }
   for (const Refused& c : refusedCases) {
      AgentProgram program = base;
      std::istringstream in(c.text);
      EXPECT_FALSE(program.read(in)) << c.name;
      // Catches a read that stores fields while still parsing: in "standard without bins" the
      // steps line is good, yet steps must still be 11 afterwards.
      EXPECT_TRUE(sameProgram(program, base)) << c.name << ": a refused file changed the program";
   }
}

TEST(AgentProgramReader, NewProgramHasDefaultsAndUnusedRules)
{
   AgentProgram p;
   EXPECT_EQ(p.destinationSelection, 1);
   EXPECT_EQ(p.steps, 3);
   EXPECT_EQ(p.viewBins, 7);
   for (int k = 0; k < 4; k++) {
      EXPECT_EQ(p.ruleOrder[k], -1);
      EXPECT_EQ(p.ruleThreshold[k], 0.0f);
      EXPECT_EQ(p.ruleTurnProbability[k], 0.0f);
   }
}

TEST(AgentProgramReader, OpensFilesAndTreatsAMissingOneAsEmpty)
{
   // The process id keeps test runs going on at the same time out of each other's folder.
   const std::filesystem::path folder =
       std::filesystem::temp_directory_path() / ("agent-program-" + std::to_string(::getpid()));
   std::filesystem::create_directories(folder);
   const std::filesystem::path file = folder / "walk.txt";
   {
      // Binary mode writes \r\n unchanged on every platform, and the enclosing block closes the
      // stream so that the bytes are in the file before open reads it.
      std::ofstream out(file, std::ios::binary);
      out << "destination selection: STANDARD\r\nsteps: 6\r\nbins: 1\r\n";
   }
   AgentProgram program;
   EXPECT_TRUE(program.open(pstring(file.string().c_str())));
   EXPECT_EQ(program.destinationSelection, 0x1001);
   EXPECT_EQ(program.steps, 6);
   EXPECT_EQ(program.viewBins, -1);

   // The folder exists and only the file is absent; open must report false and leave the defaults
   // alone.
   AgentProgram untouched;
   EXPECT_FALSE(untouched.open(pstring((folder / "absent.txt").string().c_str())));
   EXPECT_TRUE(sameProgram(untouched, AgentProgram()));
   // Reached even after a failed check above, because EXPECT macros record the failure and carry
   // on.
   std::filesystem::remove_all(folder);
}
