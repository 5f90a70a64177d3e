#pragma once

#include <memory>

#include "output/batch_run.h"
#include "output/stamp_document.h"

namespace vardelle {

// The batch run's stamper over stamp_document: each thread of the run gets its own independent
// MuPDF context (so the run's jobs never wait on each other's allocations), and every document
// shares `cache`, so a run prepares its seal once for as long as
// the seal and the shaping settings stay the same. `cache` may be null (every document then
// prepares its own seal). `signing`, when given, signs every output (stamp_document). Making a
// thread's context throws Error when MuPDF cannot make it.
StamperFactory document_stamper(std::shared_ptr<SealCache> cache,
                                std::shared_ptr<const SigningIdentity> signing = nullptr);

}  // namespace vardelle
