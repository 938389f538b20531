#pragma once

#include <istream>

#include "foundation/pstring.h"

// The rules by which a walking agent chooses where to look and when to
// turn. A plain record, copied by value into every agent set; agents read
// it through a pointer while they walk.
struct AgentProgram
{
   // Look rules (destinationSelection). Bit TARGETTED marks the families
   // that look again on reaching their target, bit GIBSONIAN the gibsonian
   // family; a code with both OCCLUSION bits is of the occlusion family.
   enum : int {
      SEL_LENGTH = 1,
      SEL_OPTIC_LENGTH = 2,
      SEL_TARGETTED = 0x1000,
      SEL_STANDARD = 0x1001,
      SEL_GIBSONIAN = 0x2000,
      SEL_GIBSONIAN_LENGTH = 0x2001,
      SEL_GIBSONIAN_OPTIC_FLOW = 0x2002,
      SEL_GIBSONIAN_COMPARATIVE_LENGTH = 0x2003,
      SEL_GIBSONIAN_COMPARATIVE_OPTIC_FLOW = 0x2004,
      SEL_OCCLUSION = 0x9000,
      SEL_OCC_ANY = 0x9001,
      SEL_OCC_GROUP_45 = 0x9002,
      SEL_OCC_GROUP_60 = 0x9003,
      SEL_OCC_FURTHEST = 0x9004,
      SEL_OCC_BIN_FAR_DIST = 0x9005,
      SEL_OCC_BIN_ANGLE = 0x9006,
      SEL_OCC_BIN_FAR_DIST_ANGLE = 0x9007,
      SEL_OCC_MEMORY = 0x9008
   };
   // A rule-order entry that names no rule.
   static constexpr int UNUSED_RULE = -1;
   // Lines longer than this are not a program: the reader gives up on them.
   static constexpr size_t MAX_LINE_LENGTH = 4096;

   int destinationSelection = SEL_LENGTH;
   int steps = 3;
   // Half-width of the field of view in bins of 1/32 of a turn; -1 the
   // whole circle.
   int viewBins = 7;
   int ruleOrder[4] = {UNUSED_RULE, UNUSED_RULE, UNUSED_RULE, UNUSED_RULE};
   float ruleThreshold[4] = {0.0f, 0.0f, 0.0f, 0.0f};
   float ruleTurnProbability[4] = {0.0f, 0.0f, 0.0f, 0.0f};

   // Reads an agent program text file. True when the file was understood;
   // the record changes only then, and fields the file does not reach keep
   // their values. A file that cannot be opened reads as an empty one.
   bool open(const pstring& path);
   // The same from a stream, read line by line.
   bool read(std::istream& stream);
};
