/*
 * Lets callers write prim filters as flag expressions, such as UsdPrimIsActive &&
 * !UsdPrimIsAbstract, and test them with a single masked compare. Each term names a bit and
 * whether it must be set or clear, and && folds the terms into one predicate. The instance proxy
 * switch travels with the predicate but has no part in matching flags; a traversal reads it
 * separately.
 */
#pragma once

#include "pxr/pxr.h"

#include <cstdint>

PXR_NAMESPACE_OPEN_SCOPE

class UsdPrim;

enum Usd_PrimFlag : uint32_t
{
	Usd_PrimActiveFlag = 1u << 0,
	Usd_PrimLoadedFlag = 1u << 1,
	Usd_PrimModelFlag = 1u << 2,
	Usd_PrimGroupFlag = 1u << 3,
	Usd_PrimComponentFlag = 1u << 4,
	Usd_PrimAbstractFlag = 1u << 5,
	Usd_PrimDefinedFlag = 1u << 6,
	Usd_PrimHasDefiningSpecifierFlag = 1u << 7,
	Usd_PrimInstanceFlag = 1u << 8,
	Usd_PrimHasPayloadFlag = 1u << 9,
};

/** One flag test; "!" negates it. */
struct Usd_PrimFlagTerm
{
	uint32_t Flag = 0;
	bool bNegated = false;
	/* Returns a flipped copy, so negating a shared constant such as UsdPrimIsAbstract leaves the
	   constant unchanged. */
	Usd_PrimFlagTerm operator!() const { return Usd_PrimFlagTerm{Flag, !bNegated}; }
};

/**
 * Which prims a traversal visits: a conjunction of flag tests, and whether it descends into
 * instances (visiting their children as instance proxies).
 */
class Usd_PrimFlagsPredicate
{
public:
	Usd_PrimFlagsPredicate() = default;
	Usd_PrimFlagsPredicate(Usd_PrimFlagTerm Term) { AddTerm(Term); }

	static Usd_PrimFlagsPredicate Tautology() { return Usd_PrimFlagsPredicate(); }
	Usd_PrimFlagsPredicate& AddTerm(Usd_PrimFlagTerm Term)
	{
		Mask |= Term.Flag;
		if (Term.bNegated)
		{
			/* The bit stays in Mask but is cleared in Values, which makes Matches demand that the
			   flag is off. */
			Values &= ~Term.Flag;
		}
		else
		{
			Values |= Term.Flag;
		}
		return *this;
	}
	Usd_PrimFlagsPredicate& TraverseInstanceProxies(bool bTraverse)
	{
		bInstanceProxies = bTraverse;
		return *this;
	}
	bool IncludeInstanceProxiesInTraversal() const { return bInstanceProxies; }
	/* For UsdPrimDefaultPredicate, Mask is 0x63 and Values is 0x43. A prim with flags 0x47
	   (active, loaded, model, defined) gives 0x43 and passes, the model bit being ignored; with
	   the abstract bit it gives 0x63 and fails. Without terms both are 0, so any flags pass. */
	bool Matches(uint32_t Flags) const { return (Flags & Mask) == Values; }
	USD_API bool operator()(const UsdPrim& Prim) const;

private:
	uint32_t Mask = 0;
	/* Holds no bit outside Mask; with such a bit Matches could never be true. */
	uint32_t Values = 0;
	bool bInstanceProxies = false;
};

/* Left is taken by value, so extending a shared predicate such as UsdPrimDefaultPredicate works on
   a copy. */
inline Usd_PrimFlagsPredicate operator&&(Usd_PrimFlagsPredicate Left, Usd_PrimFlagTerm Right)
{
	return Left.AddTerm(Right);
}
inline Usd_PrimFlagsPredicate operator&&(Usd_PrimFlagTerm Left, Usd_PrimFlagTerm Right)
{
	return Usd_PrimFlagsPredicate(Left).AddTerm(Right);
}

inline const Usd_PrimFlagTerm UsdPrimIsActive{Usd_PrimActiveFlag};
inline const Usd_PrimFlagTerm UsdPrimIsLoaded{Usd_PrimLoadedFlag};
inline const Usd_PrimFlagTerm UsdPrimIsModel{Usd_PrimModelFlag};
inline const Usd_PrimFlagTerm UsdPrimIsGroup{Usd_PrimGroupFlag};
inline const Usd_PrimFlagTerm UsdPrimIsAbstract{Usd_PrimAbstractFlag};
inline const Usd_PrimFlagTerm UsdPrimIsDefined{Usd_PrimDefinedFlag};
inline const Usd_PrimFlagTerm UsdPrimIsInstance{Usd_PrimInstanceFlag};
inline const Usd_PrimFlagTerm UsdPrimHasDefiningSpecifier{Usd_PrimHasDefiningSpecifierFlag};

/** Active, loaded, defined and not abstract. */
inline const Usd_PrimFlagsPredicate UsdPrimDefaultPredicate =
	UsdPrimIsActive && UsdPrimIsLoaded && UsdPrimIsDefined && !UsdPrimIsAbstract;
/* Also lets through inactive, undefined and abstract prims, but leaves the instance proxy switch
   off. */
inline const Usd_PrimFlagsPredicate UsdPrimAllPrimsPredicate = Usd_PrimFlagsPredicate::Tautology();

/* Changes and returns a copy; the flag tests of the given predicate stay as they were. */
inline Usd_PrimFlagsPredicate UsdTraverseInstanceProxies(Usd_PrimFlagsPredicate Predicate)
{
	return Predicate.TraverseInstanceProxies(true);
}
inline Usd_PrimFlagsPredicate UsdTraverseInstanceProxies()
{
	return UsdTraverseInstanceProxies(UsdPrimDefaultPredicate);
}

PXR_NAMESPACE_CLOSE_SCOPE
