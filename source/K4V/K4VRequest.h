#pragma once

#include <vantrel/IK4VRequest.h>

#include "Utils/AutoRelease.h"

namespace tavrix2 {
namespace python {

/// Holds one library request for its Python object (`K4VRequest`). Made only over
/// a non-null request, whose reference it adopts; its destruction releases it.
class K4VRequestHelper
{
public:
    /// Adopts the one reference that `request` (not null) carries.
    explicit K4VRequestHelper(IK4VRequest *request);
    ~K4VRequestHelper();
    K4VRequestHelper(const K4VRequestHelper &) = delete;
    K4VRequestHelper &operator=(const K4VRequestHelper &) = delete;

    /// The request without a new reference; valid while the helper lives.
    IK4VRequest *getContainerNoRef() const;
    const char *getRequestID();
    int getChildrenCount();
    /// A new helper over the child request, or null when the library gives none.
    K4VRequestHelper *getChildRequest(int index);

private:
    AutoRelease<IK4VRequest> mRequest;
};

/// The library request of a `K4VRequest` argument, without a new reference. None
/// (null) raises TypeError "The request must be a K4VRequest, not None" before
/// anything reaches the library.
IK4VRequest *requestArgument(K4VRequestHelper *request);

} // namespace python
} // namespace tavrix2
