#pragma once

// The USD reader keeps OpenUSD's namespace and scope macros so code written against the real
// library reads the same here.
#define PXR_NS pxr
#define PXR_NAMESPACE_OPEN_SCOPE namespace pxr {
#define PXR_NAMESPACE_CLOSE_SCOPE }
#define PXR_NAMESPACE_USING_DIRECTIVE using namespace pxr;

#define PXR_VERSION 2508

#define USD_API __attribute__((visibility("default")))
