// SPDX-License-Identifier: MIT
// The bindings of the parts, for the module's initialisation.
#pragma once

#include <pybind11/pybind11.h>

#include "python/scanner.h"

namespace quirn::python {

void BindParts(pybind11::module_& m, pybind11::class_<TScanner>& scanner);

}  // namespace quirn::python
