#pragma once
// The searcher's version as the user sees it ("2.3.4"): the same value the
// build stamps into the SleeveFind executable.

const char* ProgramVersion();
