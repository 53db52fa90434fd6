// FTeskuGraphRef: one graph of one studio project, the address most studio and texture calls take.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuGraphRef
{
	/** The studio project's id. */
	FString ProjectId;
	/** The graph's id within the project ("root" for the main graph). */
	FString GraphId;

	FTeskuGraphRef() = default;
	FTeskuGraphRef(FString InProjectId, FString InGraphId)
		: ProjectId(MoveTemp(InProjectId))
		, GraphId(MoveTemp(InGraphId))
	{
	}
	FTeskuGraphRef(const FTeskuGraphRef&) = default;
	FTeskuGraphRef(FTeskuGraphRef&&) = default;
	FTeskuGraphRef& operator=(const FTeskuGraphRef&) = default;
	FTeskuGraphRef& operator=(FTeskuGraphRef&&) = default;

	/** Both ids are known. */
	bool IsSet() const { return !ProjectId.IsEmpty() && !GraphId.IsEmpty(); }

	/** Service ids compare without regard to case. */
	bool operator==(const FTeskuGraphRef& Other) const { return ProjectId == Other.ProjectId && GraphId == Other.GraphId; }
	bool operator!=(const FTeskuGraphRef& Other) const { return !(*this == Other); }
};
