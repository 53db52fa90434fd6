// Forward declarations of the engine's maths types and their double and float names.
#pragma once

#include "HAL/Platform.h"

namespace UE::Math
{
	// Names the maths templates without their bodies, so a header can declare pointers, references
	// and function signatures on them without including each full definition. Code that stores one
	// by value, reads a member or calls a method still needs that type's own header. An alias
	// without a suffix and its 3d, 2d, 4d or 44d partner are the same double type, so overloading
	// a function on both would define it twice. The float names are separate types, and an
	// overload on them is distinct.
	template <typename T> struct TVector;
	template <typename T> struct TVector2;
	template <typename T> struct TVector4;
	template <typename T> struct TRotator;
	template <typename T> struct TQuat;
	template <typename T> struct TMatrix;
	template <typename T> struct TPlane;
	template <typename T> struct TTransform;
	template <typename T> struct TBox;
	template <typename T> struct TBox2;
	template <typename T> struct TSphere;
	// The second parameter sets the type of the extent apart from that of T; the aliases below
	// pass the same type for both.
	template <typename T, typename TExtent> struct TBoxSphereBounds;
}

using FVector = UE::Math::TVector<double>;
using FVector3d = UE::Math::TVector<double>;
using FVector3f = UE::Math::TVector<float>;
using FVector2D = UE::Math::TVector2<double>;
using FVector2d = UE::Math::TVector2<double>;
using FVector2f = UE::Math::TVector2<float>;
using FVector4 = UE::Math::TVector4<double>;
using FVector4d = UE::Math::TVector4<double>;
using FVector4f = UE::Math::TVector4<float>;
using FRotator = UE::Math::TRotator<double>;
using FRotator3d = UE::Math::TRotator<double>;
using FRotator3f = UE::Math::TRotator<float>;
using FQuat = UE::Math::TQuat<double>;
using FQuat4d = UE::Math::TQuat<double>;
using FQuat4f = UE::Math::TQuat<float>;
using FMatrix = UE::Math::TMatrix<double>;
using FMatrix44d = UE::Math::TMatrix<double>;
using FMatrix44f = UE::Math::TMatrix<float>;
using FPlane = UE::Math::TPlane<double>;
using FPlane4d = UE::Math::TPlane<double>;
using FPlane4f = UE::Math::TPlane<float>;
using FTransform = UE::Math::TTransform<double>;
using FTransform3d = UE::Math::TTransform<double>;
using FTransform3f = UE::Math::TTransform<float>;
using FBox = UE::Math::TBox<double>;
using FBox3d = UE::Math::TBox<double>;
using FBox3f = UE::Math::TBox<float>;
using FBox2D = UE::Math::TBox2<double>;
using FBox2d = UE::Math::TBox2<double>;
using FBox2f = UE::Math::TBox2<float>;
using FSphere = UE::Math::TSphere<double>;
using FSphere3d = UE::Math::TSphere<double>;
using FSphere3f = UE::Math::TSphere<float>;
using FBoxSphereBounds = UE::Math::TBoxSphereBounds<double, double>;
using FBoxSphereBounds3d = UE::Math::TBoxSphereBounds<double, double>;
using FBoxSphereBounds3f = UE::Math::TBoxSphereBounds<float, float>;

// These are plain structs at global scope, so they have no float and double variants and must stay
// outside the namespace to match their definitions.
struct FLinearColor;
struct FColor;
struct FIntVector;
struct FIntPoint;
