/*
 * Defines the records layer's one state object and its directory accessors.
 */
#include "records/records_state.h"

RecordsState Records;

void SetDataDirectory(const std::string& prefix) { Records.DataDirectory = prefix; }
const std::string& DataDirectory() { return Records.DataDirectory; }
