// Shared plumbing of the effects: the names they use for the bound rows, the scratch
// destination (image/bgr_rows.h), the worker threads and the instruction level (base/).
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <vector>

#include "image/TBitmap.h"
#include "image/bgr_rows.h"
#include "base/bgr_planes.h"
#include "base/workers.h"
#include "image/rounding.h"

namespace effects {

// The bound rows, the scratch destination and fresh memory belong to the pictures below.
using pixels::Rows;
using pixels::bind;
using pixels::empty;
using pixels::fresh_unfilled_24bit;
using pixels::scratch_bitmap;

// The worker threads and the processor's instruction level live below the picture
// files, which use them too; the effects name them as their own.
using base::for_bands;
using base::on_workers;
using base::run_on_workers;
using base::set_worker_limit;
using base::worker_count;
using base::has_avx512_bytes;
using base::has_ssse3;
using base::limit_vector_level;
using base::vector_level;
namespace planes = base::planes;

}  // namespace effects
