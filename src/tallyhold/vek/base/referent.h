#pragma once

#include "vek/base/allocatable.h"
#include "vek/base/shareable.h"

namespace vek::base {

// The base of the library's shared objects: made through an allocator, shared through
// ReferentPtr, and deleted through its allocator by the release that brings its count to 0.
class Referent : public Allocatable, public Shareable {};

}  // namespace vek::base
