#include "platform.h"
#include "splitter.h"

// Arguments and environment are not consulted: the program always splits
// 1.srt in the current folder.
int main() { return srtsplit::run(*srtsplit::system_platform()); }
