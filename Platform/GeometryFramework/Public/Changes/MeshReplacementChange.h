// FMeshReplacementChange: an undo record holding a whole mesh before and after an edit; the object
// it is stored for swaps the one or the other in.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Change.h"

namespace UE::Geometry { class FDynamicMesh3; }
class FMeshReplacementChange;

/** An object that can take a replaced mesh back (undo) or again (redo). */
class GEOMETRYFRAMEWORK_API IMeshReplacementCommandChangeTarget
{
public:
	virtual ~IMeshReplacementCommandChangeTarget() = default;
	virtual void ApplyChange(const FMeshReplacementChange* Change, bool bRevert) = 0;
};

class GEOMETRYFRAMEWORK_API FMeshReplacementChange : public FCommandChange
{
public:
	using FMeshPtr = TSharedPtr<const UE::Geometry::FDynamicMesh3, ESPMode::ThreadSafe>;

	FMeshReplacementChange() = default;
	FMeshReplacementChange(FMeshPtr InBefore, FMeshPtr InAfter) : Before(MoveTemp(InBefore)), After(MoveTemp(InAfter)) {}

	/** The mesh before the edit when reverting, else the one after. */
	const FMeshPtr& GetMesh(bool bRevert) const { return bRevert ? Before : After; }

	void Apply(UObject* Object) override;
	void Revert(UObject* Object) override;
	FString ToString() const override { return TEXT("Mesh Change"); }

private:
	FMeshPtr Before;
	FMeshPtr After;
};
