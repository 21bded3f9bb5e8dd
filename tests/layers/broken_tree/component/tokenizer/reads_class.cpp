// A tokenizer file that reaches up to the class and over to the matcher.
#include "component/kernels.h"
#include "component/matcher/compiled_pattern.h"
#include "component/quirn.h"
#include "component/tokenizer/tokenizer.h"
