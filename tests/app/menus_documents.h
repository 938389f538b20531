#pragma once

class MetaGraph;

// Small documents for the tests and pictures of the menus, the index tree
// and the attribute list, built straight into a model.

// A drawing file set "Plan" of two layers with a line each: "Walls"
// shown, "Doors" hidden.
void addPlanDrawing(MetaGraph& model);
// An empty point map brought to the front; with processed its visibility
// graph counts as made. Its index.
int addPointMap(MetaGraph& model, const char* name, bool processed);
// A data map of the layers "Everything" and "Entrances" with the columns
// "Area", "Depth" and "Gate" (none locked), one line shape and data maps in
// front. Its index.
int addLayeredDataMap(MetaGraph& model, const char* name);
// A drawing, a processed point map, an axial map and a data map of two
// layers; the data map in front, the axial map behind.
void fillSampleDocument(MetaGraph& model);
