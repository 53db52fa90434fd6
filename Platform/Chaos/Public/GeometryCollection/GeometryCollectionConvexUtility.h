// Convex collision of a geometry collection: one hull per bone that carries geometry, made from
// the bone's vertices. Removing overlaps between neighbouring hulls is not modelled: its settings
// are recorded (Testing/ConvexUtilityTesting.h) and the hulls stay as made.
#pragma once

#include "CoreMinimal.h"

struct FGeometryCollection;

enum class EConvexOverlapRemoval : int32
{
	None = 0,
	All = 1,
	OnlyClusters = 2,
	OnlyClustersVsClusters = 3,
};

class CHAOS_API FGeometryCollectionConvexUtility
{
public:
	/** True when the collection holds hull data for its bones. */
	static bool HasConvexHullData(const FGeometryCollection* GeometryCollection);

	/** Replaces the collection's hulls: one per bone with geometry whose points span a volume. */
	static void CreateNonOverlappingConvexHullData(FGeometryCollection* GeometryCollection, double FractionAllowRemove = 0.3,
		double SimplificationDistanceThreshold = 0.0, double CanExceedFraction = 0.5, EConvexOverlapRemoval OverlapRemovalMethod = EConvexOverlapRemoval::All,
		double OverlapRemovalShrinkPercent = 0.0);
};
