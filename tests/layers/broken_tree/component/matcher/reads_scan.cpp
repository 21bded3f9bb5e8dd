// A matcher file on the tokenizer and the shared types, as allowed, and on the scan, as not.
#include "component/matcher/compiled_pattern.h"
#include "component/quirn_types.h"
#include "component/scan/line_window.h"
#include "component/tokenizer/block_bytes.h"
