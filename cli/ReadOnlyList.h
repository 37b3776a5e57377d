#pragma once

#include "target/ComparisonModel.h"

class DataModule;

// The comparison list as the commands that only read build it (compare, export compare,
// status): on a connection of their own opened read-only, so that they never write the data
// folder and never hold up a writer in another process. The list's helper tables are temp
// tables, outside the file. A download drops the lookup indexes the pairing needs and only a
// writer may make them again, so a missing one is made first under the folder's lock when it
// is free; while another process holds it, the list is read without the index (slower, the same).
namespace ReadOnlyList {

ComparisonModel::RefreshResult build(DataModule &data, const ComparisonCriteria &criteria,
                                     ComparisonModel *model);

} // namespace ReadOnlyList
