// FTeskuStudioProject: one studio project as the service lists it.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGraphRef.h"

class FJsonObject;

struct TESKUCORE_API FTeskuStudioProject
{
	/** The project's id; a record with an empty id stands for no project. */
	FString ProjectId;
	FString Name;
	/** The graph new work goes into (the project's active graph). */
	FString GraphId;
	/** The service's updated_at, fraction dropped; only orders the listing. */
	int64 UpdatedAt = 0;

	/** The project's graph to work in. */
	FTeskuGraphRef Graph() const { return FTeskuGraphRef(ProjectId, GraphId); }

	/** A record from a listing or create answer; missing keys give "Untitled project" and "root". */
	static FTeskuStudioProject FromJson(const TSharedPtr<FJsonObject>& Object);
	/** {"project_id", "name", "graph_id"}. */
	TSharedRef<FJsonObject> ToJson() const;
};
