/*
 * Turns project JSON into a record and back; reading accepts two spellings of each id and fills in
 * a default name and graph, and writing uses spellings that reading accepts.
 */
#include "Api/TeskuStudioProject.h"

#include <cmath>
#include "Dom/JsonObject.h"
#include "TeskuApiJson.h"

// A missing project id stays empty instead of failing, and callers use that to reject the record.
FTeskuStudioProject FTeskuStudioProject::FromJson(const TSharedPtr<FJsonObject>& Object)
{
	using namespace UE::Tesku::Api;
	FTeskuStudioProject Project;
	Project.ProjectId = StudioText(Object, TEXT("id"));
	if (Project.ProjectId.IsEmpty()) { Project.ProjectId = StudioText(Object, TEXT("project_id")); }
	Project.Name = StudioText(Object, TEXT("name"));
	if (Project.Name.IsEmpty()) { Project.Name = TEXT("Untitled project"); }
	Project.GraphId = StudioText(Object, TEXT("active_graph_id"));
	if (Project.GraphId.IsEmpty()) { Project.GraphId = StudioText(Object, TEXT("graph_id")); }
	if (Project.GraphId.IsEmpty()) { Project.GraphId = TEXT("root"); }

	double Updated = 0.0;
	// Infinities and NaN are skipped, since the cast is undefined for them. A value such as
	// 1700000000.9 is cut to 1700000000.
	if (Object.IsValid() && Object->TryGetNumberField(TEXT("updated_at"), Updated) && std::isfinite(Updated))
	{
		// Held inside int64 so that an absurd value still orders instead of overflowing.
		Project.UpdatedAt = Updated >= 9.2e18 ? MAX_int64 : Updated <= -9.2e18 ? MIN_int64 : (int64)std::trunc(Updated);
	}
	return Project;
}

// The update time is not written, so a record read back from this JSON has lost it.
TSharedRef<FJsonObject> FTeskuStudioProject::ToJson() const
{
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("project_id"), ProjectId);
	Object->SetStringField(TEXT("name"), Name);
	Object->SetStringField(TEXT("graph_id"), GraphId);
	return Object;
}
