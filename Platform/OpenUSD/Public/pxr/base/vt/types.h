/*
 * Gives short names to VtArray instances for scalars, text, vectors, matrices, quaternions and
 * nested values. They are aliases, not new types, so a VtValue holding VtArray<float> answers true
 * to IsHolding<VtFloatArray>(). The bool array sits on std::vector<bool>, which has no data(), so
 * its raw pointer accessors do not compile.
 */
#pragma once

#include "pxr/base/gf/half.h"
#include "pxr/base/gf/matrix4d.h"
#include "pxr/base/gf/quat.h"
#include "pxr/base/gf/vec.h"
#include "pxr/base/tf/token.h"
#include "pxr/base/vt/array.h"
#include "pxr/base/vt/dictionary.h"
#include "pxr/base/vt/value.h"

#include <cstdint>
#include <string>

PXR_NAMESPACE_OPEN_SCOPE

using VtBoolArray = VtArray<bool>;
using VtUCharArray = VtArray<unsigned char>;
using VtIntArray = VtArray<int>;
using VtUIntArray = VtArray<unsigned int>;
using VtInt64Array = VtArray<int64_t>;
using VtUInt64Array = VtArray<uint64_t>;
using VtHalfArray = VtArray<GfHalf>;
using VtFloatArray = VtArray<float>;
using VtDoubleArray = VtArray<double>;
using VtStringArray = VtArray<std::string>;
using VtTokenArray = VtArray<TfToken>;
using VtVec2fArray = VtArray<GfVec2f>;
using VtVec2dArray = VtArray<GfVec2d>;
using VtVec3fArray = VtArray<GfVec3f>;
using VtVec3dArray = VtArray<GfVec3d>;
using VtVec4fArray = VtArray<GfVec4f>;
using VtMatrix4dArray = VtArray<GfMatrix4d>;
using VtQuatfArray = VtArray<GfQuatf>;
using VtValueArray = VtArray<VtValue>;

PXR_NAMESPACE_CLOSE_SCOPE
