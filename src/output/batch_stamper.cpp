/*
 * Adapts stamp_document to the batch run: each factory call owns one context, and every stamper
 * call forwards its request with the shared cache and signing identity.
 */
#include "output/batch_stamper.h"

#include <utility>

#include "pdf/mupdf.h"

namespace vardelle {

StamperFactory document_stamper(std::shared_ptr<SealCache> cache,
                                std::shared_ptr<const SigningIdentity> signing) {
  return [cache = std::move(cache), signing = std::move(signing)]() -> StampFunction {
    // Held by shared_ptr so that every copy of the returned stamper uses this same context.
    auto ctx = std::make_shared<mupdf::Context>(mupdf::Context::independent());
    return [ctx, cache, signing](const StampRequest& request, LogSink& log) {
      return stamp_document(*ctx, request.input, request.output, request.settings, request.seal,
                            log, cache.get(), signing.get());
    };
  };
}

}  // namespace vardelle
